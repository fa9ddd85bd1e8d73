#pragma once

// The result hook checked the same way for the engine and the facade: a
// code passed to ret() is returned and leaves its kind and number behind.
#include "EngineProbe.h"

#include <gtest/gtest.h>

namespace velatest {

struct RetRecord {
    int code;
    unsigned lastResult; // 9: left as it was (the test starts it at 9)
    unsigned kind;
    unsigned number;
};

// subject is the engine or the facade that probe looks into.
template <typename Subject>
void expectRetRecords(Subject& subject, EngineProbe& probe, const RetRecord& c) {
    probe.m_lastResult = 9;
    EXPECT_EQ(subject.ret(c.code), c.code);
    EXPECT_EQ(probe.m_lastResult, c.lastResult) << c.code;
    EXPECT_EQ(probe.m_errorKind, c.kind) << c.code;
    EXPECT_EQ(probe.m_errorCode, c.number) << c.code;
}

} // namespace velatest
