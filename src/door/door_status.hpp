#pragma once
// One line about a running door, for a sysop who looks over every node at once
// (`--attach DIR`): sent by the door on its console socket to a client that
// asks for it, and again whenever it changes; read back by the attach client.
//
// The line is fields of NAME=VALUE separated by tabs, ended by a line feed:
//   node=3  caller=Ann Lee  on=12  left=48  balance=1500  doing=machine  sysop=0
// A value holds no tab, line end or other control code (the door replaces them
// by blanks); balance is left out where the game has none. A client reads only
// the names it knows, so a door may add more.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentar::door {

// What a caller is doing, as the game tells the door: the door kit shows it and
// knows nothing more of it.
struct CallerActivity {
    std::string doing;                    // "menu", "machine", "scores"...; empty: starting
    std::optional<std::int64_t> balance;  // the caller's balance, where the game keeps one
};

struct DoorStatus {
    long node = 0;       // the number in the socket's name
    std::string caller;  // the caller's name, in UTF-8
    int minutesOn = 0;
    int minutesLeft = 0;
    std::optional<std::int64_t> balance;
    std::string doing;  // "chat" while a chat runs, else the game's activity
    bool sysopAttached = false;
    friend bool operator==(const DoorStatus&, const DoorStatus&) = default;
};

// The longest line a client reads; a longer one is no status.
inline constexpr std::size_t kMaxStatusLine = 512;

// The line for `status`, line feed included.
std::string encodeDoorStatus(const DoorStatus& status);

// The status of a line (its line feed left out); empty when it is no status line
// (no node, a number that is no number, too long).
std::optional<DoorStatus> decodeDoorStatus(std::string_view line);

}  // namespace zentar::door
