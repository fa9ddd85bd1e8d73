// vela-terminal: an emulated payment terminal to try the library, or a cash
// register program, against without hardware. See vela-terminal(1).

#include "Scenario.h"
#include "TerminalEmulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kVersion = "1.5.20";

struct Options {
    bool tcp = true;
    int port = 0;
    std::string bind = "127.0.0.1";
    bool quiet = false;
    std::string scriptPath;
    std::string statePath;
    int completeAfterLossMs = 0;
    bool noBatchNumber = false;
    velaterm::AnswerSettings answers;
};

enum EOptionId {
    kTcp = 256,
    kPty,
    kBind,
    kStatuses,
    kDelay,
    kPace,
    kQuiet,
    kDecline,
    kHold,
    kFault,
    kScript,
    kState,
    kCompleteAfterLoss,
    kNoBatchNumber,
    kHelp,
    kVersionId
};

const option kLongOptions[] = {
    {"tcp", optional_argument, nullptr, kTcp},
    {"pty", no_argument, nullptr, kPty},
    {"bind", required_argument, nullptr, kBind},
    {"statuses", required_argument, nullptr, kStatuses},
    {"delay", required_argument, nullptr, kDelay},
    {"pace", required_argument, nullptr, kPace},
    {"quiet", no_argument, nullptr, kQuiet},
    {"decline", required_argument, nullptr, kDecline},
    {"hold", no_argument, nullptr, kHold},
    {"fault", required_argument, nullptr, kFault},
    {"script", required_argument, nullptr, kScript},
    {"state", required_argument, nullptr, kState},
    {"complete-after-loss", required_argument, nullptr, kCompleteAfterLoss},
    {"no-batch-number", no_argument, nullptr, kNoBatchNumber},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersionId},
    {nullptr, 0, nullptr, 0},
};

void usage(FILE* out) {
    std::fputs(
        "Usage: vela-terminal (--tcp [PORT] | --pty) [OPTIONS]\n"
        "An emulated card payment terminal.\n\n"
        "  --tcp [PORT]           listen for one cash register at a time (0 or none: any port)\n"
        "  --bind ADDR            IPv4 address to listen on (127.0.0.1 by default)\n"
        "  --pty                  create a pseudo-terminal and serve it as a serial line\n"
        "  --statuses N           status messages before each final answer (2)\n"
        "  --delay MS             pause before each answer\n"
        "  --pace MS              pause before each message of an answer\n"
        "  --decline CODE[:TEXT]  decline every operation with this response code and text\n"
        "  --hold                 never send the final answer (an abort is honoured)\n"
        "  --fault KIND[:N]       nak, badsum, eot, close or silence for the next N requests (1);\n"
        "                         lost-after-ack, lost-after-status or lost-ack for the next N\n"
        "                         payments: committed to the batch, then the link dropped\n"
        "  --script FILE          answer the requests with the steps of a scenario file\n"
        "  --state FILE           keep the batch in FILE across restarts\n"
        "  --complete-after-loss MS  a payment cut by a lost link enters the batch MS later\n"
        "                         (meanwhile every request is refused as busy, code 1004)\n"
        "  --no-batch-number      answers carry no batch number\n"
        "  --quiet                no event lines\n"
        "  --help, --version\n",
        out);
}

bool toInt(const char* text, int max, int& value) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9 ||
        std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    value = std::atoi(text);
    return value <= max;
}

bool parseDecline(const std::string& text, velaterm::AnswerSettings& a) {
    std::size_t colon = text.find(':');
    a.decline = true;
    a.declineText = colon == std::string::npos ? "DECLINED" : text.substr(colon + 1);
    return toInt(text.substr(0, colon).c_str(), 999999999, a.declineCode);
}

bool parseFault(const std::string& text, velaterm::AnswerSettings& a) {
    std::size_t colon = text.find(':');
    std::string name = text.substr(0, colon);
    int count = 1;
    if (colon != std::string::npos && !toInt(text.c_str() + colon + 1, 1000000, count))
        return false;
    // Faults of payments are armed on the terminal and add up.
    int* lost = name == "lost-after-ack"      ? &a.lostAfterAck
                : name == "lost-after-status" ? &a.lostAfterStatus
                : name == "lost-ack"          ? &a.lostAck
                                              : nullptr;
    if (lost != nullptr) {
        *lost += count;
        return *lost <= 1000000;
    }
    a.fault = name;
    a.faultCount = count;
    return a.fault == "nak" || a.fault == "badsum" || a.fault == "eot" || a.fault == "close" ||
           a.fault == "silence";
}

// One option; false when its value is not acceptable.
bool takeOption(int id, const char* arg, int argc, char** argv, Options& o) {
    switch (id) {
    case kTcp:
        o.tcp = true;
        if (arg == nullptr && optind < argc && argv[optind][0] != '-')
            arg = argv[optind++]; // "--tcp 5000" as well as "--tcp=5000"
        return arg == nullptr || toInt(arg, 65535, o.port);
    case kPty:
        o.tcp = false;
        return true;
    case kBind:
        o.bind = arg;
        return true;
    case kStatuses:
        return toInt(arg, 1000, o.answers.statuses);
    case kDelay:
        return toInt(arg, 86400000, o.answers.delayMs);
    case kPace:
        return toInt(arg, 86400000, o.answers.paceMs);
    case kQuiet:
        o.quiet = true;
        return true;
    case kDecline:
        return parseDecline(arg, o.answers);
    case kHold:
        o.answers.hold = true;
        return true;
    case kFault:
        return parseFault(arg, o.answers);
    case kScript:
        o.scriptPath = arg;
        return true;
    case kState:
        o.statePath = arg;
        return !o.statePath.empty();
    case kCompleteAfterLoss:
        return toInt(arg, 86400000, o.completeAfterLossMs);
    case kNoBatchNumber:
        o.noBatchNumber = true;
        return true;
    }
    return false;
}

// Returns -1 to go on, else the exit status.
int parse(int argc, char** argv, Options& options) {
    opterr = 0;
    int id = 0;
    while ((id = getopt_long(argc, argv, "", kLongOptions, nullptr)) != -1) {
        if (id == kHelp) {
            usage(stdout);
            return 0;
        }
        if (id == kVersionId) {
            std::printf("vela-terminal (velaecr) %s\n", kVersion);
            return 0;
        }
        if (id == '?' || !takeOption(id, optarg, argc, argv, options)) {
            std::fprintf(stderr, "vela-terminal: bad option or value: %s\n", argv[optind - 1]);
            usage(stderr);
            return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "vela-terminal: unexpected argument: %s\n", argv[optind]);
        usage(stderr);
        return 2;
    }
    return -1;
}

bool loadScript(const std::string& path, std::deque<velaterm::ScriptBlock>& blocks) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vela-terminal: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string error;
    if (!velaterm::parseScript(content.str(), blocks, error)) {
        std::fprintf(stderr, "vela-terminal: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The batch and the faults of payments, as the options say; false when the
// state file cannot be used.
bool setUpBatch(velaemu::TerminalEmulator& terminal, const Options& options) {
    std::string error;
    if (!options.statePath.empty() && !terminal.setStatePath(options.statePath, &error)) {
        std::fprintf(stderr, "vela-terminal: cannot use the state file: %s\n", error.c_str());
        return false;
    }
    terminal.setBatchNumberOmitted(options.noBatchNumber);
    terminal.setCompleteAfterLossMs(options.completeAfterLossMs);
    const velaterm::AnswerSettings& a = options.answers;
    for (int i = 0; i < a.lostAfterAck; ++i)
        terminal.commitAndDropNext(velaemu::LossPoint::AfterAck);
    for (int i = 0; i < a.lostAfterStatus; ++i)
        terminal.commitAndDropNext(velaemu::LossPoint::AfterStatus);
    for (int i = 0; i < a.lostAck; ++i)
        terminal.loseAckOfNextAnswer();
    return true;
}

// Starts serving as the options say and prints where; false on failure.
bool start(velaemu::TerminalEmulator& terminal, const Options& options) {
    if (options.tcp) {
        std::uint16_t port =
            terminal.startTcp(static_cast<std::uint16_t>(options.port), options.bind);
        if (port == 0) {
            std::fprintf(stderr, "vela-terminal: cannot listen on %s:%d\n", options.bind.c_str(),
                         options.port);
            return false;
        }
        std::printf("listening on %s:%u\n", options.bind.c_str(), port);
    } else {
        std::string path = terminal.startPty();
        if (path.empty()) {
            std::fprintf(stderr, "vela-terminal: cannot create a pseudo-terminal\n");
            return false;
        }
        std::printf("serial device: %s\n", path.c_str());
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int status = parse(argc, argv, options);
    if (status >= 0)
        return status;
    std::deque<velaterm::ScriptBlock> script;
    if (!options.scriptPath.empty() && !loadScript(options.scriptPath, script))
        return 2;
    velaemu::TerminalEmulator terminal;
    if (!options.quiet)
        terminal.setObserver([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    terminal.setStatusCount(options.answers.statuses);
    if (options.answers.fault == "nak") // every attempt of each of the next N requests
        terminal.nakNextFrames(options.answers.faultCount * 3);
    if (!setUpBatch(terminal, options))
        return 2;
    auto planner = std::make_shared<velaterm::AnswerPlanner>(options.answers, std::move(script),
                                                             terminal.sharedBatch());
    terminal.setResponder([planner](const velaemu::Request& request, velaemu::Reply& reply) {
        reply = planner->reply(request);
        return true;
    });
    // The stop signals are blocked before the emulator starts its threads and
    // then taken with sigwait, so none can slip past the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!start(terminal, options))
        return 1;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    terminal.stop();
    return 0;
}
