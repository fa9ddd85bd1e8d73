#pragma once

// How many CP1251 bytes each text result may hold. The public header names
// the least buffer size of each result, 2 x C + 1 for a capacity C, so both
// adapters take their capacities from those sizes and cannot drift apart.
#include "velaecr.h"

namespace {

constexpr int capacityFor(int bufferSize) {
    return (bufferSize - 1) / 2;
}

constexpr int kShortText = capacityFor(VELA_TEXT_SIZE);
constexpr int kReceiptText = capacityFor(VELA_RECEIPT_SIZE);
constexpr int kAddDataText = capacityFor(VELA_ADD_DATA_SIZE);
constexpr int kTerminalInfoText = capacityFor(VELA_TERMINAL_INFO_SIZE);
constexpr int kScenarioDataText = capacityFor(VELA_SCENARIO_DATA_SIZE);
constexpr int kCryptedDataText = capacityFor(VELA_CRYPTED_DATA_SIZE);
constexpr int kExtraCardText = capacityFor(VELA_EXTRA_CARD_DATA_SIZE);
constexpr int kDataFileText = capacityFor(VELA_DATA_FILE_SIZE);
// The binary data file is raw bytes: its size is its capacity.
constexpr int kDataFileBytes = VELA_DATA_FILE_BINARY_SIZE;

} // namespace
