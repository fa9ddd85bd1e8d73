#pragma once

// The command line of vela-ecr: connection, output and command options, and
// the command words that follow them.

#include <cstdio>
#include <string>
#include <vector>

namespace velaecr_cli {

// Exit statuses.
enum EExit {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoConnection = 3,
    kExitTimedOut = 4, // also: the outcome of a payment is in doubt
    kExitNothingInDoubt = 5
};

struct Options {
    enum class Transport { None, Tcp, Serial, Auto };
    Transport transport = Transport::None;
    std::string host, port, device;
    unsigned baud = 115200;

    unsigned char language = 0;
    std::string logFile;
    int logLevel = 1;
    bool trace = false;
    double timeoutSeconds = 0;
    bool json = false, quiet = false, verbose = false;
    // The outcome journal: switches the library's outcome guard on.
    std::string journal;

    // Options of the commands.
    long long minor = -1, add = 0, invoice = -1, order = -1;
    unsigned merchant = 0;
    std::string rrn, out;
    int fileType = -1, fileCommand = -1;
    bool print = false;

    // The command and its arguments.
    std::vector<std::string> words;
};

// Parses argv. Returns kGoOn when the program should go on, kShowVersion
// after --version, otherwise the exit status to end with (0 after --help, 2
// after a usage error, which is reported on standard error).
const int kGoOn = -1;
const int kShowVersion = -2;
int parseOptions(int argc, char** argv, Options& options);

// "125.50" or "125" as minor units; false for anything else.
bool parseAmount(const std::string& text, long long& minor);
// A decimal number from 0 to max; false for anything else.
bool parseNumber(const std::string& text, long long max, long long& value);

void printUsage(FILE* out);
void usageError(const std::string& message);

} // namespace velaecr_cli
