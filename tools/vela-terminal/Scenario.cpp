/*
 * Plans the emulated terminal's reply to each request. parseScript turns a text script into
 * blocks, one per request, split by "next" lines. AnswerPlanner::reply uses the next block while
 * any remain, then spends the configured fault count. After that it falls back to the batch's
 * usual answer, reshaped by the decline and hold settings. Every reply then passes through paced,
 * which adds the configured delays.
 */
#include "Scenario.h"

#include "ByteText.h"
#include "TerminalTags.h"

#include <cstdlib>
#include <sstream>

namespace velaterm {
namespace {

using velaemu::Reply;
using velaemu::Step;

// 24 hours is 86,400,000 ms, within int range.
const int kHoldMs = 24 * 3600 * 1000; // until the cash register aborts
const int kAckWaitMs = 6000;          // for the ACK that a lose-ack step ignores
const std::uint32_t kDeclinedAddResult = 2;

// At most nine digits, so atoi stays within int.
bool toNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(text.c_str());
    return true;
}

// Returns everything after the leading spaces up to the end of the line, or empty when nothing is
// left.
std::string restOf(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

bool isFaultName(const std::string& name) {
    return name == "nak" || name == "badsum" || name == "eot" || name == "close" ||
           name == "silence";
}

// One line of a script into a step; false when it is not understood.
bool parseStep(const std::string& word, std::istringstream& in, ScriptStep& step) {
    std::string argument;
    if (word == "status") {
        step.kind = ScriptStep::Kind::Status;
        step.text = restOf(in);
        return !step.text.empty();
    }
    if (word == "delay") {
        step.kind = ScriptStep::Kind::Delay;
        in >> argument;
        return toNumber(argument, step.number) && restOf(in).empty();
    }
    if (word == "decline") {
        step.kind = ScriptStep::Kind::Decline;
        in >> argument;
        step.text = restOf(in);
        return toNumber(argument, step.number);
    }
    if (word == "fault") {
        step.kind = ScriptStep::Kind::Fault;
        in >> step.text;
        // A refused frame happens before any answer, so it has no place here.
        return isFaultName(step.text) && step.text != "nak" && restOf(in).empty();
    }
    if (word == "commit" || word == "lose-ack") {
        step.kind = word == "commit" ? ScriptStep::Kind::Commit : ScriptStep::Kind::LoseAck;
        return restOf(in).empty();
    }
    step.kind = word == "approve" ? ScriptStep::Kind::Approve : ScriptStep::Kind::Hold;
    return (word == "approve" || word == "hold") && restOf(in).empty();
}

// The final answer so far goes out without waiting for its ACK, and the
// connection closes once the cash register has had it.
void loseAck(Reply& reply) {
    // Searches backwards through the reply built so far for its last STX-led frame; if there is
    // none, only the close step is added. lose-ack therefore has to come after the step that makes
    // the final answer.
    for (auto step = reply.rbegin(); step != reply.rend(); ++step)
        if (step->kind == Step::Frame && step->lead == velaemu::kSTX) {
            step->noAckWait();
            break;
        }
    reply.push_back(Step::closeAfterPeerByte(kAckWaitMs));
}

// Status steps of an answer, and its remaining steps.
void splitStatuses(const Reply& answer, Reply& statuses, Reply& rest) {
    // Only the status frames at the very start go to statuses. Once rest holds a step, later
    // status frames go to rest too.
    for (const Step& step : answer) {
        if (rest.empty() && step.kind == Step::Frame && step.lead == velaemu::kStatusLead)
            statuses.push_back(step);
        else
            rest.push_back(step);
    }
}

} // namespace

// Transliterated where CP1251 has a close form; an unconvertible or broken
// character becomes '?'.
std::string toCp1251(const std::string& utf8) {
    return velatext::recode(utf8, "UTF-8", "CP1251//TRANSLIT", '?');
}

// Blank and '#' lines are skipped but still counted for the error's line number. A "next" with
// nothing before it pushes an empty block, so that request gets an empty reply. On an error,
// blocks keeps the blocks pushed so far.
bool parseScript(const std::string& content, std::deque<ScriptBlock>& blocks, std::string& error) {
    std::istringstream lines(content);
    std::string line;
    ScriptBlock block;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        if (word == "next") {
            blocks.push_back(block);
            block.clear();
            continue;
        }
        ScriptStep step;
        if (!parseStep(word, in, step)) {
            error = "line " + std::to_string(number) + ": not understood: " + line;
            return false;
        }
        block.push_back(step);
    }
    if (!block.empty())
        blocks.push_back(block);
    return true;
}

// A request type with no final type (0) gets an empty reply.
Reply declinedFinal(const velaemu::Request& request, int code, const std::string& text) {
    std::uint32_t type = velaemu::finalTypeFor(request.msgType());
    if (type == 0)
        return Reply();
    velaemu::LeMessage final;
    final.num(velaemu::tag::MsgType, type)
        .num(velaemu::tag::ResponseCode, static_cast<std::uint32_t>(code))
        .text(velaemu::tag::ResponseText, toCp1251(text))
        .num(velaemu::tag::AddResult, kDeclinedAddResult);
    return Reply{Step::frame(final)};
}

AnswerPlanner::AnswerPlanner(const AnswerSettings& settings, std::deque<ScriptBlock> script,
                             std::shared_ptr<velaemu::TerminalBatch> batch)
    : m_settings(settings), m_script(std::move(script)), m_answers(std::move(batch)) {
    m_answers.setStatusCount(settings.statuses);
}

// Fault "nak" never takes this path, and its count is not spent here.
Reply AnswerPlanner::reply(const velaemu::Request& request) {
    if (!m_script.empty()) {
        ScriptBlock block = m_script.front();
        m_script.pop_front();
        return paced(scripted(request, block));
    }
    if (m_settings.faultCount > 0 && m_settings.fault != "nak") {
        --m_settings.faultCount;
        return paced(faulty(request, m_settings.fault));
    }
    return paced(usual(request));
}

// Status messages are numbered 1, 2, and so on within the block. Approve keeps the batch's answer
// without its leading status frames, so only scripted statuses are shown. LoseAck changes the
// reply already built and adds no part.
Reply AnswerPlanner::scripted(const velaemu::Request& request, const ScriptBlock& block) {
    Reply reply;
    int statusIndex = 0;
    for (const ScriptStep& step : block) {
        Reply part;
        switch (step.kind) {
        case ScriptStep::Kind::Status:
            part.push_back(Step::status(velaemu::LeMessage()
                                            .num(velaemu::tag::MsgType, velaemu::msg::Status)
                                            .num(velaemu::tag::StatMsgCode, ++statusIndex)
                                            .text(velaemu::tag::StatMsgText, toCp1251(step.text))));
            break;
        case ScriptStep::Kind::Delay:
            part.push_back(Step::delay(step.number));
            break;
        case ScriptStep::Kind::Approve: {
            Reply statuses;
            splitStatuses(m_answers.answer(request), statuses, part);
            break;
        }
        case ScriptStep::Kind::Decline:
            part = declinedFinal(request, step.number, step.text);
            break;
        case ScriptStep::Kind::Hold:
            part.push_back(Step::delay(kHoldMs));
            break;
        case ScriptStep::Kind::Fault:
            part = faulty(request, step.text);
            break;
        case ScriptStep::Kind::Commit:
            part.push_back(Step::commit());
            break;
        case ScriptStep::Kind::LoseAck:
            loseAck(reply);
            break;
        }
        reply.insert(reply.end(), part.begin(), part.end());
    }
    return reply;
}

// With decline or hold set, the leading statuses stay and the rest gives way to a 24-hour delay or
// a declined final answer; hold wins when both are set. An answer with nothing after its statuses
// is returned as it is.
Reply AnswerPlanner::usual(const velaemu::Request& request) {
    Reply answer = m_answers.answer(request);
    if (!m_settings.decline && !m_settings.hold)
        return answer;
    Reply statuses, rest;
    splitStatuses(answer, statuses, rest);
    if (rest.empty())
        return answer; // nothing final to change (a correction, a file block)
    Reply final = m_settings.hold
                      ? Reply{Step::delay(kHoldMs)}
                      : declinedFinal(request, m_settings.declineCode, m_settings.declineText);
    statuses.insert(statuses.end(), final.begin(), final.end());
    return statuses;
}

// "silence" gives an empty reply, so nothing is sent. Any name other than close, silence and eot
// is handled as badsum.
Reply AnswerPlanner::faulty(const velaemu::Request& request, const std::string& fault) {
    if (fault == "close")
        return Reply{Step::close()};
    if (fault == "silence")
        return Reply();
    if (fault == "eot")
        return Reply{Step::bytes({velaemu::kEOT})};
    Reply answer = m_answers.answer(request); // badsum: every copy of every frame
    for (Step& step : answer)
        if (step.kind == Step::Frame)
            step.badChecksum(3);
    return answer;
}

// delayMs goes once before a non-empty answer, and paceMs before each frame or raw step. For
// example, delay 200 and pace 50 turn [status, final] into [200, 50, status, 50, final].
Reply AnswerPlanner::paced(const Reply& answer) const {
    Reply reply;
    if (!answer.empty() && m_settings.delayMs > 0)
        reply.push_back(Step::delay(m_settings.delayMs));
    for (const Step& step : answer) {
        bool message = step.kind == Step::Frame || step.kind == Step::Raw;
        if (m_settings.paceMs > 0 && message)
            reply.push_back(Step::delay(m_settings.paceMs));
        reply.push_back(step);
    }
    return reply;
}

} // namespace velaterm
