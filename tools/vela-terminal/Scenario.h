#pragma once

// What vela-terminal answers: the usual answers changed by the command line
// (decline, hold, faults, delay) and scenario steps read from a script file,
// all from the emulated terminal's batch.

#include "DefaultAnswers.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velaterm {

// One step of a scripted answer.
struct ScriptStep {
    enum class Kind { Status, Delay, Approve, Decline, Hold, Fault, Commit, LoseAck };
    Kind kind = Kind::Status;
    std::string text; // status or decline text (UTF-8), fault name
    int number = 0;   // delay in ms, decline code
};

// The answer to one request: its steps in order.
using ScriptBlock = std::vector<ScriptStep>;

// Reads a scenario. False, with the line number and the reason in error, when
// a line is not understood.
bool parseScript(const std::string& content, std::deque<ScriptBlock>& blocks, std::string& error);

// What the command line asks for.
struct AnswerSettings {
    int statuses = 2;
    int delayMs = 0;
    int paceMs = 0;
    bool decline = false;
    int declineCode = 0;
    std::string declineText; // UTF-8
    bool hold = false;
    std::string fault;  // nak, badsum, eot, close, silence; empty: none
    int faultCount = 0; // requests still to be answered with the fault
    // Money-moving requests to be committed and then cut: the link dropped
    // right after the ACK, after the status messages, or after the final
    // answer without regard to its ACK.
    int lostAfterAck = 0;
    int lostAfterStatus = 0;
    int lostAck = 0;
};

// Chooses the reply to each request: the next scenario block while there is
// one, otherwise the usual answer changed as the settings say. Runs on the
// emulator's thread only.
class AnswerPlanner {
public:
    AnswerPlanner(const AnswerSettings& settings, std::deque<ScriptBlock> script,
                  std::shared_ptr<velaemu::TerminalBatch> batch);
    velaemu::Reply reply(const velaemu::Request& request);

private:
    velaemu::Reply scripted(const velaemu::Request& request, const ScriptBlock& block);
    velaemu::Reply usual(const velaemu::Request& request);
    velaemu::Reply faulty(const velaemu::Request& request, const std::string& fault);
    velaemu::Reply paced(const velaemu::Reply& answer) const;

    AnswerSettings m_settings;
    std::deque<ScriptBlock> m_script;
    velaemu::DefaultAnswers m_answers;
};

// The final message of a declined request (no final type: empty reply).
velaemu::Reply declinedFinal(const velaemu::Request& request, int code, const std::string& text);

// UTF-8 text in the terminal's code page (CP1251); characters without a
// CP1251 form become '?'.
std::string toCp1251(const std::string& utf8);

} // namespace velaterm
