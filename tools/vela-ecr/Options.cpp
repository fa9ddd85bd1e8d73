/*
 * Turns argv into an Options record with getopt_long. parseOptions offers each option id first to
 * takeGeneral (connection, logging, output). If takeGeneral does not claim it, the id goes to
 * takeCommandOption (values the commands read). Numbers pass parseNumber, which takes plain digits
 * up to a bound; money passes parseAmount, which yields minor units. The words left after the
 * options become the command and its arguments. A bad value ends parsing at once with a message on
 * standard error and status 2.
 */
#include "Options.h"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace velaecr_cli {
namespace {

// Ids start at 256, above any byte value, so none can equal the 'v' of -v or the '?' and ':' that
// getopt_long returns on errors.
enum EOptionId {
    kTcp = 256,
    kSerial,
    kAuto,
    kLang,
    kLog,
    kLogLevel,
    kTrace,
    kTimeout,
    kJson,
    kQuiet,
    kHelp,
    kVersion,
    kAdd,
    kMerchant,
    kMinor,
    kRrn,
    kInvoice,
    kOrder,
    kPrint,
    kOut,
    kType,
    kCommand,
    kJournal
};

// --verbose returns 'v', so it shares a case with -v. Because --auto is optional_argument,
// getopt_long takes its value only when attached, as --auto=BAUD.
const option kLongOptions[] = {
    {"tcp", required_argument, nullptr, kTcp},
    {"serial", required_argument, nullptr, kSerial},
    {"auto", optional_argument, nullptr, kAuto},
    {"lang", required_argument, nullptr, kLang},
    {"log", required_argument, nullptr, kLog},
    {"log-level", required_argument, nullptr, kLogLevel},
    {"trace", no_argument, nullptr, kTrace},
    {"timeout", required_argument, nullptr, kTimeout},
    {"json", no_argument, nullptr, kJson},
    {"quiet", no_argument, nullptr, kQuiet},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"add", required_argument, nullptr, kAdd},
    {"merchant", required_argument, nullptr, kMerchant},
    {"minor", required_argument, nullptr, kMinor},
    {"rrn", required_argument, nullptr, kRrn},
    {"invoice", required_argument, nullptr, kInvoice},
    {"order", required_argument, nullptr, kOrder},
    {"print", no_argument, nullptr, kPrint},
    {"out", required_argument, nullptr, kOut},
    {"type", required_argument, nullptr, kType},
    {"command", required_argument, nullptr, kCommand},
    {"journal", required_argument, nullptr, kJournal},
    {nullptr, 0, nullptr, 0},
};

// Also the bound for --minor, --invoice and --order; parseAmount caps the whole units at
// kMaxAmount / 100 = 21474836.
const long long kMaxAmount = 2147483647; // amounts come back as int

// Accepts 1200 to 115200: "9600" is taken, while "230400" and "600" fail. baud is written only on
// success.
bool parseBaud(const std::string& text, unsigned& baud) {
    long long value = 0;
    if (!parseNumber(text, 115200, value) || value < 1200)
        return false;
    baud = static_cast<unsigned>(value);
    return true;
}

bool parseTcp(const std::string& text, Options& options) {
    std::size_t colon = text.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || colon == 0 ||
        !parseNumber(text.substr(colon + 1), 65535, port) || port == 0)
        return false;
    options.transport = Options::Transport::Tcp;
    options.host = text.substr(0, colon);
    options.port = text.substr(colon + 1);
    return true;
}

// Splits at the last '@': "/dev/ttyUSB0@9600" gives that device and baud 9600. Without '@', the
// whole text is the device and baud keeps its value. transport and device are written before the
// checks, and a false return ends parsing anyway.
bool parseSerial(const std::string& text, Options& options) {
    std::size_t at = text.rfind('@');
    options.transport = Options::Transport::Serial;
    options.device = text.substr(0, at);
    if (at != std::string::npos && !parseBaud(text.substr(at + 1), options.baud))
        return false;
    return !options.device.empty();
}

bool parseLanguage(const std::string& text, unsigned char& language) {
    const char* const names[] = {"en", "uk", "ru"};
    for (unsigned char i = 0; i < 3; ++i)
        if (text == names[i]) {
            language = i;
            return true;
        }
    return false;
}

// The whole text must be read by strtod and lie above 0 and below 86400. The empty check matters
// because strtod leaves end on the terminator of an empty string. "nan" and "inf" parse but fail
// the range test.
bool parseTimeout(const std::string& text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && seconds > 0 && seconds < 86400;
}

// The connection, logging and output options. False: not one of them.
bool takeGeneral(int id, const std::string& arg, Options& o, bool& ok) {
    // The return says whether the id is a general option; ok says whether its value was good.
    // Options without a value leave ok true.
    ok = true;
    switch (id) {
    case kTcp:
        ok = parseTcp(arg, o);
        break;
    case kSerial:
        ok = parseSerial(arg, o);
        break;
    case kAuto:
        o.transport = Options::Transport::Auto;
        // optarg, not arg, tells the forms apart: bare --auto keeps the baud, while --auto= hands
        // parseBaud an empty string, which fails.
        ok = optarg == nullptr || parseBaud(arg, o.baud);
        break;
    case kLang:
        ok = parseLanguage(arg, o.language);
        break;
    case kLog:
        o.logFile = arg;
        ok = !arg.empty();
        break;
    case kLogLevel: {
        long long level = 0;
        ok = parseNumber(arg, 3, level);
        o.logLevel = static_cast<int>(level);
        break;
    }
    case kTrace:
        o.trace = true;
        break;
    case kTimeout:
        ok = parseTimeout(arg, o.timeoutSeconds);
        break;
    case kJson:
        o.json = true;
        break;
    case kQuiet:
        o.quiet = true;
        break;
    case 'v':
        o.verbose = true;
        break;
    case kJournal:
        o.journal = arg;
        ok = !arg.empty();
        break;
    default:
        return false;
    }
    return true;
}

// Returns whether the value is valid. --add goes through parseAmount, so "1.5" stores 150.
// --minor, --invoice and --order take raw numbers up to kMaxAmount. --merchant, --type and
// --command take 0 to 255.
bool takeCommandOption(int id, const std::string& arg, Options& o) {
    long long value = 0;
    switch (id) {
    case kAdd:
        return parseAmount(arg, o.add);
    case kMerchant:
        if (!parseNumber(arg, 255, value))
            return false;
        o.merchant = static_cast<unsigned>(value);
        return true;
    case kMinor:
        return parseNumber(arg, kMaxAmount, o.minor);
    case kRrn:
        o.rrn = arg;
        return !arg.empty();
    case kInvoice:
        return parseNumber(arg, kMaxAmount, o.invoice);
    case kOrder:
        return parseNumber(arg, kMaxAmount, o.order);
    case kPrint:
        o.print = true;
        return true;
    case kOut:
        o.out = arg;
        return !arg.empty();
    case kType:
        if (!parseNumber(arg, 255, value))
            return false;
        o.fileType = static_cast<int>(value);
        return true;
    case kCommand:
        if (!parseNumber(arg, 255, value))
            return false;
        o.fileCommand = static_cast<int>(value);
        return true;
    }
    return false;
}

} // namespace

// Only digits count, so "-1" and "1e3" fail and "007" gives 7. At most twelve digits keep atoll
// far from overflow. value is written before the comparison with max, so it holds the number even
// when false is returned.
bool parseNumber(const std::string& text, long long max, long long& value) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoll(text.c_str());
    return value <= max;
}

// Splits at the first dot: "125" gives 12500, "125.5" gives 12550 (one digit means tenths), and
// "125.05" gives 12505. "125.", ".5", "1.2.3" and three cent digits fail. "21474836.47" gives the
// largest value, 2147483647; "21474836.48" passes the digit checks but fails the final bound.
bool parseAmount(const std::string& text, long long& minor) {
    std::size_t dot = text.find('.');
    std::string units = text.substr(0, dot);
    std::string cents = dot == std::string::npos ? "" : text.substr(dot + 1);
    long long whole = 0, fraction = 0;
    if (!parseNumber(units, kMaxAmount / 100, whole))
        return false;
    if (dot != std::string::npos &&
        (cents.empty() || cents.size() > 2 || !parseNumber(cents, 99, fraction)))
        return false;
    if (cents.size() == 1)
        fraction *= 10;
    minor = whole * 100 + fraction;
    return minor <= kMaxAmount;
}

void usageError(const std::string& message) {
    std::fprintf(stderr, "vela-ecr: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'vela-ecr --help' for more information.\n");
}

// opterr = 0 keeps getopt_long quiet, so errors are reported only through usageError. --help and
// --version return at once, and options after them are not parsed.
int parseOptions(int argc, char** argv, Options& options) {
    opterr = 0;
    int id = 0;
    // In its GNU default, getopt_long moves non-option words behind the options. Command words
    // written among the options are therefore still all found from optind on.
    while ((id = getopt_long(argc, argv, "v", kLongOptions, nullptr)) != -1) {
        std::string arg = optarg != nullptr ? optarg : "";
        if (id == kHelp) {
            printUsage(stdout);
            return kExitOk;
        }
        if (id == kVersion)
            return kShowVersion;
        bool ok = true;
        if (id == '?' || id == ':') {
            usageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
            return kExitUsage;
        }
        if (!takeGeneral(id, arg, options, ok))
            ok = takeCommandOption(id, arg, options);
        if (!ok) {
            usageError(std::string("invalid value for ") + argv[optind - 1] + ": '" + arg + "'");
            return kExitUsage;
        }
    }
    // "vela-ecr --tcp h:1 purchase 125.50" leaves words as {"purchase", "125.50"}.
    for (int i = optind; i < argc; ++i)
        options.words.push_back(argv[i]);
    if (options.words.empty()) {
        usageError("no command given");
        return kExitUsage;
    }
    return -1;
}

void printUsage(FILE* out) {
    std::fputs("Usage: vela-ecr CONNECTION [OPTIONS] COMMAND [ARGUMENTS]\n"
               "Drives a card payment terminal from the command line.\n\n"
               "Connection (one of):\n"
               "  --tcp HOST:PORT          the terminal at an IPv4 address and port\n"
               "  --serial DEV[@BAUD]      a serial device (115200 baud by default)\n"
               "  --auto[=BAUD]            the first serial device whose terminal answers\n\n"
               "Options:\n"
               "  --lang en|uk|ru          language of the library's error texts\n"
               "  --log FILE               write the library's log to FILE\n"
               "  --log-level 0-3          log level (1 by default; 3 traces every frame)\n"
               "  --trace                  frame trace (level 3) to standard error\n"
               "  --timeout S              after S seconds cancel and wait for the terminal\n"
               "  --json                   one JSON object instead of name value lines\n"
               "  --quiet                  no output; only the exit status\n"
               "  -v, --verbose            each status message of the terminal as it arrives\n"
               "  --journal FILE           outcome journal: payments whose answer is lost\n"
               "                           can be settled later with 'resolve'\n"
               "  --help, --version\n\n"
               "Commands:\n"
               "  ping | info | check-connection\n"
               "  purchase AMOUNT|--minor N [--add A] [--merchant N]\n"
               "  refund AMOUNT|--minor N --rrn R [--add A] [--merchant N]\n"
               "  void INVOICE [--merchant N]\n"
               "  completion AMOUNT|--minor N --rrn R --invoice N [--merchant N]\n"
               "  confirm | cancel\n"
               "  settlement | totals [--print] | journal | last-settlement   [--merchant N]\n"
               "  receipt [--invoice N]\n"
               "  txn count | txn get --order N | txn get --invoice N\n"
               "  datafile --out FILE\n"
               "  send-file PATH --type T --command C\n"
               "  list-ports               serial devices of this host (none is opened)\n"
               "  decode HEX...            a frame or body from a trace line, offline\n"
               "  resolve --journal FILE   what became of the payment in doubt, from the\n"
               "                           terminal's batch\n\n"
               "AMOUNT: 125.50 or 125 (major units). Exit status: 0 success, 1 declined or\n"
               "failed, 2 usage, 3 no connection, 4 timed out and cancelled, or the\n"
               "payment's outcome in doubt; resolve: 0 approved, 1 not charged, 4 still in\n"
               "doubt, 5 nothing in doubt.\n",
               out);
}

} // namespace velaecr_cli
