#pragma once
// Running code that may end the program. endProgram and a run-time error end it by
// throwing support::ProgramEnd; these run a piece of code, catch that, and say how
// it ended, so that every test asks the same question the same way.

#include <gtest/gtest.h>

#include <optional>

#include "support/program_end.hpp"

namespace zentar::helpers {

// How `action` ended the program; nothing when it returned.
template <class Action>
std::optional<support::ProgramEnd> endingOf(Action&& action) {
    try {
        action();
    } catch (const support::ProgramEnd& end) {
        return end;
    }
    return std::nullopt;
}

// True when `action` returned, false when the program ended inside it.
template <class Action>
bool returns(Action&& action) {
    return !endingOf(action).has_value();
}

// The exit code `action` ended the program with; -1 when it returned.
template <class Action>
int exitCodeOf(Action&& action) {
    const std::optional<support::ProgramEnd> end = endingOf(action);
    return end ? end->exitCode : -1;
}

// The run-time error `action` ended the program with; 0 when it returned or
// ended the program some other way.
template <class Action>
int runTimeErrorOf(Action&& action) {
    const std::optional<support::ProgramEnd> end = endingOf(action);
    return end ? end->runTimeError : 0;
}

// Expects `action` to end the program with exit code 0 and no run-time error.
template <class Action>
void expectEnd(Action&& action) {
    const std::optional<support::ProgramEnd> end = endingOf(action);
    if (!end) {
        ADD_FAILURE() << "the program did not end";
        return;
    }
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_EQ(end->runTimeError, 0);
}

}  // namespace zentar::helpers
