// The facade's result recording, guard, task starts and control calls.
#include "ClientResults.h"
#include "FacadeTestClient.h"
#include "RetChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using velatest::errorKind;
using velatest::lastResult;

TEST(FacadeRet, RecordsKindNumberAndLastCode) {
    // The expected record for each code: 2 and 5 get kinds 1 and 2; 1, 8, 15, 16, 18 and 302 get
    // kind 4 with their own code as the number; 3, 4, 6, 7, 9 to 14 and 17 share kind 3 and number
    // 3.
    const velatest::RetRecord cases[] = {
        {0, 9, 0, 0},   {1, 9, 4, 1},     {2, 1, 1, 1},
        {3, 9, 3, 3},   {4, 9, 3, 3},     {5, 1, 2, 2},
        {6, 9, 3, 3},   {7, 9, 3, 3},     {8, 9, 4, 8},
        {9, 9, 3, 3},   {10, 9, 3, 3},    {11, 9, 3, 3},
        {12, 9, 3, 3},  {13, 9, 3, 3},    {14, 9, 3, 3},
        {15, 9, 4, 15}, {16, 9, 4, 16},   {17, 9, 3, 3},
        {18, 9, 4, 18}, {302, 9, 4, 302}, {-4, 9, 4, 0xFFFFFFFCu},
    };
    for (const velatest::RetRecord& c : cases) {
        FacadeTestClient client;
        velatest::expectRetRecords(client, client.probe, c);
        // The last code is the call's code cast to unsigned, so -4 is kept as 0xFFFFFFFC.
        EXPECT_EQ(client.probe.m_lastCode, static_cast<unsigned>(c.code)) << c.code;
    }
}

// With no transport, each operation is refused with 5, recording last result 1, error kind 2 and
// number 2; CheckTerminal answers 0 instead.
TEST(FacadeGuard, WithoutConnectionEveryOperationFailsWithFive) {
    FacadeTestClient client;
    EXPECT_EQ(client.Purchase(100, 0, 0), 5);
    EXPECT_EQ(lastResult(client), 1);
    EXPECT_EQ(errorKind(client), 2);
    EXPECT_EQ(client.probe.m_errorCode, 2u);
    EXPECT_EQ(client.Confirm(), 5);
    EXPECT_EQ(client.Ping(), 5);
    EXPECT_EQ(client.Cancel(), 5);
    EXPECT_EQ(client.SetLine(1, 1, "x", 0), 5);
    EXPECT_EQ(client.CheckTerminal(), 0);
}

TEST(FacadeGuard, OpenButNotInitialisedOrClosedFailsWithFive) {
    FacadeTestClient client;
    // An open transport alone does not pass the guard; Ping passes only once pretendConnected has
    // also set the initialised flag and an idle worker.
    client.attachOpenTransport();
    EXPECT_EQ(client.Ping(), 5);

    client.pretendConnected();
    ASSERT_EQ(client.Ping(), 0);
    client.resetTask(0);
    EXPECT_EQ(client.CommClose(), 0); // closes the transport
    EXPECT_EQ(client.Ping(), 5);
    unsigned amount = 0;
    EXPECT_EQ(client.get_Amount(amount), 8);
}

TEST(FacadeTasks, StartRecordsRunningAndARefusalKeepsIt) {
    FacadeTestClient client;
    client.pretendConnected();
    ASSERT_EQ(client.Ping(), 0);
    EXPECT_EQ(lastResult(client), 2);
    EXPECT_EQ(client.getTask(), EThreadTask_Ping);

    // Another start is refused with 7 and must not make the running task look
    // finished to a caller that polls the last result.
    EXPECT_EQ(client.Confirm(), 7);
    EXPECT_EQ(client.Purchase(1, 0, 0), 7);
    // The refusal records kind 3 and last code 7 but keeps last result 2 and the running Ping.
    EXPECT_EQ(lastResult(client), 2);
    EXPECT_EQ(errorKind(client), 3);
    EXPECT_EQ(client.probe.m_lastCode, 7u);
    EXPECT_EQ(client.getTask(), EThreadTask_Ping);

    // resetTask plays the worker ending with code 0, which lets the next start through.
    client.resetTask(0);
    EXPECT_EQ(lastResult(client), 0);
    EXPECT_EQ(client.Confirm(), 0);
    EXPECT_EQ(client.getTask(), EThreadTask_Confirm);
}

TEST(FacadeTasks, CancelIsSetWhateverTheWorkerDoes) {
    FacadeTestClient client;
    client.pretendConnected();
    EXPECT_EQ(client.Cancel(), 0); // idle: reads running until the worker acts
    EXPECT_EQ(lastResult(client), 2);
    EXPECT_EQ(client.getTask(), EThreadTask_Cancel);
    // Cancel is accepted both when idle and over a running Ping, and becomes the task in both
    // cases.
    client.resetTask(0);
    ASSERT_EQ(client.Ping(), 0);
    EXPECT_EQ(client.Cancel(), 0);
    EXPECT_EQ(client.getTask(), EThreadTask_Cancel);
}

TEST(FacadeTasks, FailedTaskCodeReachesLastCodeWhenPolled) {
    FacadeTestClient client;
    client.pretendConnected();
    ASSERT_EQ(client.Ping(), 0);
    // The worker ends with 302, which stays out of the last code until lastResult polls it, so the
    // UseMac success in between first shows 0.
    client.resetTask(302);
    client.UseMac(0, nullptr); // a later success clears the last code
    EXPECT_EQ(client.probe.m_lastCode, 0u);
    EXPECT_EQ(lastResult(client), 1);
    EXPECT_EQ(client.probe.m_lastCode, 302u);
}

TEST(FacadeConnection, InitialisationWithoutWorkerEndsInsteadOfWaiting) {
    FacadeTestClient client;
    client.pretendConnected();
    // With no worker thread, initialisation answers 6 with a failed result at once and returns the
    // task to idle.
    EXPECT_EQ(client.initialize(), 6);
    EXPECT_EQ(lastResult(client), 1);
    EXPECT_EQ(client.getTask(), EThreadTask_Idle);
}

TEST(FacadeConnection, OpenFailuresAndClose) {
    FacadeTestClient client;
    // The path /dev/IOS and loopback port 1 both fail with 2 and kind 1; each close answers 0,
    // even the second, and resets the kind to 0.
    EXPECT_EQ(client.CommOpen("/dev/IOS", 115200), 2);
    EXPECT_EQ(lastResult(client), 1);
    EXPECT_EQ(errorKind(client), 1);
    EXPECT_EQ(client.CommOpenTCP("127.0.0.1", "1"), 2);
    EXPECT_EQ(client.CommClose(), 0);
    EXPECT_EQ(client.CommClose(), 0);
    EXPECT_EQ(errorKind(client), 0);
    EXPECT_EQ(client.Purchase(100, 0, 0), 5);
}

TEST(FacadeVersion, SizeRules) {
    FacadeTestClient client;
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    // 1.5.20 is six characters: capacity 5 answers 1 and writes nothing, 6 gives the text without
    // a terminator, and a larger buffer is zero-filled to its end.
    EXPECT_EQ(client.get_LibraryVersion(buffer, 5), 1);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(client.get_LibraryVersion(buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 7), "1.5.20x"); // no terminator at size 6
    EXPECT_EQ(client.get_LibraryVersion(buffer, 128), 0);
    EXPECT_EQ(std::string(buffer, 128), "1.5.20" + std::string(122, '\0'));
}

TEST(FacadeDescription, TextsCutAndUnknownCodes) {
    FacadeTestClient client;
    struct Case {
        int code;
        int size;
        std::string text;
    };
    // Codes 40, 17 and -1 have no text here. A text longer than the size is cut to it with no
    // terminator, so size 4 gives No e; the rest of the size is zeroed, and the byte after it
    // stays 'x'.
    const Case cases[] = {{40, 64, "Unknown error"},        {17, 64, "Unknown error"},
                          {-1, 64, "Unknown error"},        {7, 64, "Another task is running"},
                          {12, 64, "Timeout recive error"}, {0, 4, "No e"}};
    for (const Case& c : cases) {
        char buffer[65];
        std::memset(buffer, 'x', sizeof buffer);
        client.getECRCDescription(c.code, buffer, c.size);
        std::string zeros(static_cast<std::size_t>(c.size) - c.text.size(), '\0');
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.size)), c.text + zeros) << c.code;
        EXPECT_EQ(buffer[c.size], 'x') << c.code;
    }
}

} // namespace
