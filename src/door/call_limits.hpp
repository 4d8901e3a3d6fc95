#pragma once
// The two limits that end a call while the door waits: the caller's inactivity
// and the time. readKey keeps them at a key wait, the event loop in a held send;
// both end the call the same way.

#include <cstdint>
#include <string>
#include <string_view>

namespace zentar::door {

struct Door;

// The inactivity limit: three waiting periods of more than 60 seconds without a
// key, as readKey counts them.
inline constexpr std::int64_t kInactivityMs = 3 * 61 * 1000;

inline constexpr std::string_view kInactivityMessage = "Keyboard input time has expired!";
inline constexpr std::string_view kTimeExpiredMessage = "Sorry, your time has expired!";
// Why the call ended, as the sysop's log says it.
inline constexpr std::string_view kInactivityLimit = "the inactivity limit";
inline constexpr std::string_view kTimeLimit = "the time limit";

// Ends the call for a limit: `message` in yellow on its own line for the caller
// and the console, sent without waiting for the caller's XOFF, a pause of a
// second for both to read it, then support::endProgram(0) for `why`.
[[noreturn]] void endCallWithMessage(Door& door, std::string_view message, std::string why);

}  // namespace zentar::door
