// The log file as set up through useLogging: levels, line format, the rule
// for paths used before, and rotation.
#include "client/VELAECRClient.h"
#include "diagnostics/FrameTrace.h"
#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a fresh directory from mkdtemp. TearDown deletes it with rm -rf, so log files
// never carry over between tests.
class Logging : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velaecr-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const char* name) const { return m_directory + "/" + name; }

    // Members are constructed in declaration order, so this happens before the directory exists
    // and before any useLogging in the test.
    CVELAECRClient m_client; // made first: its construction switches logging off
    std::string m_directory;
};

// Returns the file's lines without newlines. A missing file gives an empty vector, because the
// stream fails at once.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// Matches the text anywhere in any line, so a leading space in the text pins it to the start of
// the message.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Splits "dd/mm/yyyy hh:mm:ss <hex thread id> <text>"; false when the line
// does not have that shape.
bool splitLine(const std::string& line, std::string& threadId, std::string& text) {
    // Each '0' of the shape stands for any digit and every other character must match exactly. The
    // line must be longer than this 20-character prefix so that a thread id can follow.
    const std::string shape = "00/00/0000 00:00:00 ";
    if (line.size() <= shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i])
            return false;
    }
    std::size_t space = line.find(' ', shape.size());
    if (space == std::string::npos)
        return false;
    // For "<prefix>7f3a hello world", threadId is "7f3a" and text is "hello world". An id with
    // uppercase or non-hex characters fails the check.
    threadId = line.substr(shape.size(), space - shape.size());
    text = line.substr(space + 1);
    return !threadId.empty() && threadId.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Returns -1 when the file does not exist, which no size comparison below accepts.
long fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// useLogging writes three header lines (call, FilePath, level). Level 1 drops WriteDetailed, so
// exactly four lines remain, with the marker last.
TEST_F(Logging, LevelOneWritesShortLinesOnlyInTheLineFormat) {
    std::string file = path("short.log");
    ASSERT_EQ(m_client.useLogging(1, file.c_str()), 0);
    EXPECT_EQ(VELALogger::WriteShort("short marker"), 0);
    EXPECT_EQ(VELALogger::WriteDetailed("detailed marker"), 0);

    std::vector<std::string> text = lines(file);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_TRUE(contains(text, " call useLogging() in version: 1.5.20"));
    EXPECT_TRUE(contains(text, " FilePath: " + file));
    EXPECT_TRUE(contains(text, " Logging level: 1"));
    EXPECT_TRUE(contains(text, " short marker"));

    std::string threadId, message;
    // The marker line must carry the calling thread's id in the same form as
    // CurrentThreadIDToString.
    ASSERT_TRUE(splitLine(text[3], threadId, message)) << text[3];
    EXPECT_EQ(threadId, CurrentThreadIDToString());
    EXPECT_EQ(message, "short marker");
}

TEST_F(Logging, LevelTwoWritesBothKindsAndTheCharacterForm) {
    std::string file = path("detailed.log");
    // The character '2' works like level 2, yet the header prints its numeric value, 50.
    ASSERT_EQ(m_client.useLogging('2', file.c_str()), 0);
    VELALogger::WriteShort("short marker");
    VELALogger::WriteDetailed("detailed marker");
    std::vector<std::string> text = lines(file);
    EXPECT_TRUE(contains(text, " Logging level: 50"));
    EXPECT_TRUE(contains(text, " short marker"));
    EXPECT_TRUE(contains(text, " detailed marker"));
}

// Writes succeed (0) with no file at all. Level 0 never creates the file, and a null path is
// refused with 1.
TEST_F(Logging, LevelZeroCreatesNoFile) {
    std::string file = path("off.log");
    EXPECT_EQ(VELALogger::WriteShort("before any set-up"), 0);
    ASSERT_EQ(m_client.useLogging(0, file.c_str()), 0);
    EXPECT_EQ(VELALogger::WriteShort("short marker"), 0);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(m_client.useLogging(1, nullptr), 1);
}

// b.log is current when a.log is named again. Because a.log was used before, only the level
// changes to 2, and the detailed line goes to b.log.
TEST_F(Logging, APathUsedBeforeOnlyChangesTheLevel) {
    std::string first = path("a.log");
    std::string second = path("b.log");
    ASSERT_EQ(m_client.useLogging(1, first.c_str()), 0);
    ASSERT_EQ(m_client.useLogging(1, second.c_str()), 0);
    ASSERT_EQ(m_client.useLogging(2, first.c_str()), 0);
    VELALogger::WriteDetailed("detailed after switching back");
    EXPECT_TRUE(contains(lines(second), "detailed after switching back"));
    EXPECT_FALSE(contains(lines(first), "detailed after switching back"));
}

// 1200 records of 1000 bytes plus line prefixes pass the limit of 1048576 bytes once. The .1 file
// must lie between limit minus 2000 and the limit, so rotation happens before a line would
// overflow it. The fresh file stays below the limit and ends with the last marker.
TEST_F(Logging, FullFileIsRotatedToDotOne) {
    const long kLimit = 1048576;
    std::string file = path("rotating.log");
    ASSERT_EQ(m_client.useLogging(1, file.c_str()), 0);
    std::string record(1000, 'r');
    for (int i = 0; i < 1200; ++i) // about 1.2 MB in total
        VELALogger::WriteShort(record);
    VELALogger::WriteShort("last marker");

    long rotated = fileSize(file + ".1");
    EXPECT_GT(rotated, kLimit - 2000);
    EXPECT_LE(rotated, kLimit);
    EXPECT_LT(fileSize(file), kLimit);
    std::vector<std::string> fresh = lines(file);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(contains({fresh.back()}, "last marker"));
}

// Frame lines appear at level 3 (value or character) only; every other
// level, and every value outside 0..3, writes what it wrote before.
TEST_F(Logging, FrameTraceOnlyAtLevelThree) {
    struct Case {
        unsigned char level;
        bool frames, detailed, shortLines;
    };
    // The order of the cases matters: 4 and '4' come after 0. They must therefore write nothing
    // and leave frame tracing off.
    const Case cases[] = {{3, true, true, true},     {'3', true, true, true},
                          {2, false, true, true},    {1, false, false, true},
                          {0, false, false, false},  {4, false, false, false},
                          {'4', false, false, false}};
    int index = 0;
    for (const Case& c : cases) {
        // Each case writes to its own new file (level0.log to level6.log), so a file shows only
        // that case's lines.
        std::string file = path(("level" + std::to_string(index++) + ".log").c_str());
        ASSERT_EQ(m_client.useLogging(c.level, file.c_str()), 0);
        EXPECT_EQ(VELALogger::IsFrameTraceOn(), c.frames) << int(c.level);
        // This is written as " received 1 byte: 06", but only when frame tracing is on for the
        // current level.
        vela::traceControlByte(vela::ETraceDirection::Received, 0x06);
        VELALogger::WriteDetailed("detailed marker");
        VELALogger::WriteShort("short marker");
        std::vector<std::string> text = lines(file);
        EXPECT_EQ(contains(text, " received 1 byte: 06"), c.frames) << int(c.level);
        EXPECT_EQ(contains(text, " detailed marker"), c.detailed) << int(c.level);
        EXPECT_EQ(contains(text, " short marker"), c.shortLines) << int(c.level);
    }
}

// Keeps the permission and special bits. It returns 0 when stat fails, which no expected mode
// equals.
mode_t modeOf(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A log file the library creates, also the fresh one after a rotation, is
// closed to other users; a file that existed keeps its mode.
TEST_F(Logging, NewFileIsClosedToOthersExistingKeepsItsMode) {
    // With umask 022, a plain 0666 create would give 0644, so 0640 can only come from the
    // library's own mode.
    mode_t previous = umask(022);
    std::string created = path("created.log");
    ASSERT_EQ(m_client.useLogging(1, created.c_str()), 0);
    EXPECT_EQ(modeOf(created), 0640u);

    std::string existing = path("existing.log");
    // The file exists with mode 0644 before useLogging, which must leave that mode as it is.
    std::ofstream(existing) << "kept\n";
    ASSERT_EQ(chmod(existing.c_str(), 0644), 0);
    ASSERT_EQ(m_client.useLogging(1, existing.c_str()), 0);
    EXPECT_EQ(modeOf(existing), 0644u);

    std::string rotating = path("rotating-mode.log");
    ASSERT_EQ(m_client.useLogging(1, rotating.c_str()), 0);
    // 1100 records of 1000 bytes exceed 1048576 bytes once. Both the rotated .1 file and the fresh
    // file must be 0640.
    std::string record(1000, 'r');
    for (int i = 0; i < 1100; ++i)
        VELALogger::WriteShort(record);
    EXPECT_EQ(modeOf(rotating + ".1"), 0640u);
    EXPECT_EQ(modeOf(rotating), 0640u);
    umask(previous);
}

// Two instance logs on two files: a line written in an instance's scope
// goes to its file only, a line of no instance to both, and each file keeps
// its own level (frame trace in one, calls only in the other).
TEST_F(Logging, InstanceLinesStayInTheirFileAndLinesOfNoInstanceReachEvery) {
    CInstanceLog first, second;
    std::string firstFile = path("first.log");
    std::string secondFile = path("second.log");
    first.configure(firstFile, info);    // level 3: frames too
    second.configure(secondFile, error); // level 1: short lines only
    {
        // Within the scope, writes and the frame-trace check use first's file and level. Leaving
        // the block ends that.
        CLogScope scope(&first);
        EXPECT_TRUE(VELALogger::IsFrameTraceOn());
        VELALogger::WriteShort("first's line");
        vela::traceControlByte(vela::ETraceDirection::Sent, 0x06);
    }
    {
        CLogScope scope(&second);
        EXPECT_FALSE(VELALogger::IsFrameTraceOn());
        VELALogger::WriteShort("second's line");
        VELALogger::WriteDetailed("second's detail");
        vela::traceControlByte(vela::ETraceDirection::Sent, 0x15);
        // Nested inside second's scope, a null scope makes the next line belong to no instance,
        // even though another scope is still open.
        CLogScope none(nullptr);
        VELALogger::WriteShort("line of no instance");
    }
    std::vector<std::string> one = lines(firstFile), two = lines(secondFile);
    EXPECT_TRUE(contains(one, " first's line"));
    EXPECT_TRUE(contains(one, " sent 1 byte: 06"));
    EXPECT_FALSE(contains(one, "second's"));
    EXPECT_TRUE(contains(two, " second's line"));
    EXPECT_FALSE(contains(two, "second's detail"));
    EXPECT_FALSE(contains(two, "sent 1 byte"));
    EXPECT_FALSE(contains(two, "first's"));
    // The last line of each file must be the shared line, carrying no "[name] " prefix.
    for (const std::vector<std::string>& text : {one, two}) {
        ASSERT_FALSE(text.empty());
        std::string threadId, message;
        ASSERT_TRUE(splitLine(text.back(), threadId, message)) << text.back();
        EXPECT_EQ(message, "line of no instance"); // no instance name either
    }
}

// Instances on one file share it: from the second one on, their lines name
// their instance (also after the others have left), and the file stays open
// until the last one leaves.
TEST_F(Logging, InstancesSharingAFileNameTheirLines) {
    std::string shared = path("shared.log");
    auto first = std::make_unique<CInstanceLog>();
    first->setName("10.0.0.1:2000");
    // While first is the only instance on the file, its line carries no name.
    first->configure(shared, error);
    {
        CLogScope scope(first.get());
        VELALogger::WriteShort("alone");
    }
    CInstanceLog second;
    second.setName("/dev/ttyUSB0");
    // Once a second instance uses the same path, every line from either instance starts with
    // "[name] ".
    second.configure(shared, error);
    {
        CLogScope scope(first.get());
        VELALogger::WriteShort("from the first");
    }
    {
        CLogScope scope(&second);
        VELALogger::WriteShort("from the second");
        // first is destroyed inside second's scope. The file stays open for second, and the name
        // prefix is kept.
        first.reset();
        VELALogger::WriteShort("after the first left");
    }
    std::vector<std::string> text = lines(shared);
    // Exactly four lines, so configure writes no header lines of its own.
    ASSERT_EQ(text.size(), 4u);
    const char* expected[] = {"alone", "[10.0.0.1:2000] from the first",
                              "[/dev/ttyUSB0] from the second",
                              "[/dev/ttyUSB0] after the first left"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string threadId, message;
        ASSERT_TRUE(splitLine(text[i], threadId, message)) << text[i];
        EXPECT_EQ(message, expected[i]);
    }
}

// byte2hex fills two uppercase digits and leaves out[2] at the zero set by the initializer. hexify
// joins bytes as uppercase pairs, and GetNumFilledZero pads to two digits.
TEST(TextHelpers, NumbersAndHex) {
    EXPECT_EQ(ToString(-5), "-5");
    char out[3] = {};
    byte2hex(0xAB, out);
    EXPECT_STREQ(out, "AB");
    const unsigned char bytes[] = {0x00, 0x7F, 0xFF};
    EXPECT_EQ(hexify(bytes, 3), "007FFF");
    EXPECT_EQ(GetNumFilledZero(7), "07");
}

} // namespace

namespace {
// Before any log file is set up, and with only a level and no path, nothing
// reaches the console: the library never prints on its own.
TEST(LoggingOff, NothingIsPrintedWithoutALogFile) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, VELALogger::WriteShort("short before setup"));
    // This sets a level with an empty path. The writes after it still return 0, and both captured
    // streams must stay empty.
    gvLoggingInit("", error);
    EXPECT_EQ(0, VELALogger::WriteShort("short with a level only"));
    EXPECT_EQ(0, VELALogger::WriteDetailed("detailed with a level only"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}
} // namespace
