// A C++ cash-register program on the class interface: it makes an instance
// of its own through VELAFactory, connects over TCP, pays and reads the
// result, then frees the instance.
//
//   client_purchase ADDRESS PORT [AMOUNT_IN_KOPECKS]
//
// e.g. against the emulated terminal: vela-terminal --tcp 5000, then
// client_purchase 127.0.0.1 5000 12550
//
// The class interface hands out the terminal's CP1251 texts unconverted;
// Utf8ToCp1251() (from velaecr.h, named the other way round) turns them into
// UTF-8 for the console.
#include "velaecr.h"
#include "velaecr_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kShortText = 128;    // capacity of most text fields
const int kReceiptText = 4096; // capacity of the receipt
const auto kOperationLimit = std::chrono::minutes(2);

// Frees the instance through the factory that made it (the destructor closes
// the connection first).
struct InstanceDeleter {
    void operator()(CVELAClient* client) const { VELAFactory().destroyVELAIns(client); }
};
using Instance = std::unique_ptr<CVELAClient, InstanceDeleter>;

// Reads a text field of capacity C into a buffer of C + 1 bytes (the last
// one stays the terminator) and converts it to UTF-8; "" when it is absent.
std::string text(CVELAClient& client, int (CVELAClient::*read)(char*, int), int capacity) {
    std::vector<char> cp1251(static_cast<std::size_t>(capacity) + 1, '\0');
    if ((client.*read)(cp1251.data(), capacity) != 0)
        return "";
    std::vector<char> utf8(2 * static_cast<std::size_t>(capacity) + 1, '\0');
    Utf8ToCp1251(cp1251.data(), utf8.data());
    return utf8.data();
}

// Waits until the purchase has ended, showing each status message as it
// comes: WaitResult() returns with 2 for every new status message (and after
// a second without news). Returns the last result (0 approved, 1 failed), or
// 2 when it did not end in time.
unsigned char waitForEnd(CVELAClient& client) {
    auto deadline = std::chrono::steady_clock::now() + kOperationLimit;
    std::string shown;
    unsigned char state = 2;
    while (client.WaitResult(1000, state) == 0 && state == 2) {
        if (std::chrono::steady_clock::now() > deadline)
            return 2;
        std::string status = text(client, &CVELAClient::get_LastStatMsgDescription, kShortText);
        if (!status.empty() && status != shown) {
            std::printf("terminal: %s\n", status.c_str());
            shown = status;
        }
    }
    return state;
}

void printResult(CVELAClient& client) {
    unsigned int amount = 0;
    unsigned int responseCode = 0;
    client.get_Amount(amount);
    client.get_ResponseCode(responseCode);
    std::printf("amount      %u\n", amount);
    std::printf("RRN         %s\n", text(client, &CVELAClient::get_RRN, kShortText).c_str());
    std::printf("auth code   %s\n", text(client, &CVELAClient::get_AuthCode, kShortText).c_str());
    std::printf("card        %s\n", text(client, &CVELAClient::get_PAN, kShortText).c_str());
    std::printf("response    %u\n", responseCode);
    std::printf("receipt:\n%s\n", text(client, &CVELAClient::get_Receipt, kReceiptText).c_str());
}

int pay(CVELAClient& client, unsigned int amount) {
    if (int code = client.Purchase(amount, 0, 0)) {
        std::fprintf(stderr, "purchase not started: code %d\n", code);
        return 1;
    }
    unsigned char state = waitForEnd(client);
    if (state == 2) {
        client.Cancel();
        std::fprintf(stderr, "the purchase did not end in time\n");
        return 1;
    }
    if (state != 0) {
        unsigned char kind = 0;
        client.get_LastErrorCode(kind); // read before any result field
        std::string why = text(client, &CVELAClient::get_LastErrorDescription, kShortText);
        std::fprintf(stderr, "purchase failed (kind %u): %s\n", kind, why.c_str());
        return 1;
    }
    printResult(client);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ADDRESS PORT [AMOUNT_IN_KOPECKS]\n", argv[0]);
        return 2;
    }
    unsigned int amount =
        argc > 3 ? static_cast<unsigned int>(std::strtoul(argv[3], nullptr, 10)) : 100;
    Instance client(VELAFactory().createVELAIns());
    if (!client) {
        std::fprintf(stderr, "no instance could be made\n");
        return 1;
    }
    if (int code = client->CommOpenTCP(argv[1], argv[2])) { // blocks until the session is up
        std::fprintf(stderr, "no connection to %s:%s: code %d\n", argv[1], argv[2], code);
        return 1;
    }
    int status = pay(*client, amount);
    client->CommClose();
    return status;
}
