#include "door/attach_client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/attached_console.hpp"
#include "platform/clock.hpp"
#include "platform/console_socket.hpp"
#include "platform/console_terminal.hpp"
#include "platform/console_view.hpp"
#include "platform/cp437.hpp"
#include "platform/directory_watch.hpp"
#include "platform/screen_mirror.hpp"
#include "platform/video_memory.hpp"
#include "platform/wait.hpp"
#include "platform/wakeup.hpp"
#include "support/file_access.hpp"

namespace zentar::door {

namespace {

// Nothing is timed in a session; a wait only needs some bound. The list looks
// at its directory again at this pace too, in case it cannot be watched.
constexpr int kWaitMs = 60'000;
// A socket that refuses connections is left by a door that was killed, unless
// it is this new: a door binds its socket a moment before it listens.
constexpr int kStaleAfterSeconds = 2;
constexpr int kRetryMs = 1000;
// How long --list waits for the doors to answer.
constexpr int kListAnswerMs = 1000;
// A door's refusal is one short line of text, sent before anything else.
constexpr std::size_t kRefusalBytes = 200;
// Every write of the client (to the sysop's terminal, to a door) waits at most
// this long in all for room: the client is a process of its own, with no door
// loop to wait in, and a peer that takes nothing for this long is given up.
constexpr int kClientWriteMs = 5000;

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";

// How a session on one door ended.
enum class SessionEnd {
    detached,      // the sysop typed Ctrl-]
    doorClosed,    // the door ended, or refused the connection
    terminalGone,  // the sysop's terminal hung up, or a stop signal came
};

struct SessionResult {
    SessionEnd end = SessionEnd::doorClosed;
    // The line the door refused the connection with; empty when it did not.
    std::string refusal;
};

// The sysop's terminal and the wait, for the client's whole run.
struct Sysop {
    platform::ConsoleTerminal terminal{0, 1};
    platform::SignalWakeup wakeup;
    platform::SystemClock clock;
    platform::PollWaiter waiter{clock};

    bool gone() const {
        return terminal.hungUp() || (wakeup.installed() && wakeup.stopSignal() != 0);
    }
    platform::WaitResult wait(platform::WaitSources sources, int timeoutMs) {
        sources.console = terminal.inputDescriptor();
        sources.wakeup = wakeup.installed() ? wakeup.descriptor() : -1;
        const platform::WaitResult result = waiter.wait(sources, timeoutMs);
        if (result.wakeup) wakeup.drain();
        return result;
    }
    bool resized() { return wakeup.installed() && wakeup.takeResized(); }
};

// Raw mode on the alternate screen while it lives; the terminal as it was after.
class ScreenTaken {
  public:
    explicit ScreenTaken(Sysop& sysop) : sysop_(sysop) {
        ok_ = sysop.terminal.enterRawMode();
        if (!ok_) return;
        // Left again on every ending, a crash signal's too.
        sysop.terminal.writeOnRestore(kAlternateScreenOff);
        sysop.terminal.write(kAlternateScreenOn, kClientWriteMs);
    }
    ~ScreenTaken() {
        if (ok_) sysop_.terminal.restore(kClientWriteMs);
    }
    ScreenTaken(const ScreenTaken&) = delete;
    ScreenTaken& operator=(const ScreenTaken&) = delete;
    bool ok() const { return ok_; }

  private:
    Sysop& sysop_;
    bool ok_ = false;
};

// One session on the door connected at `fd` (owned from here on).
SessionResult runSession(Sysop& sysop, platform::ConsoleConnection& door) {
    door.write(std::string_view(&kAttachRequest, 1), kClientWriteMs);
    platform::VideoMemory video;
    platform::ScreenMirror mirror(video);
    platform::ConsoleView view(video, sysop.terminal.outputDescriptor());
    // What a program on the console wrote last is shown before the screen after it.
    mirror.beforeClear = [&view] { view.refresh(); };
    std::string firstBytes;
    SessionResult result;
    char buffer[4096];
    while (!door.closed()) {
        if (sysop.gone()) {
            result.end = SessionEnd::terminalGone;
            break;
        }
        platform::WaitSources sources;
        sources.line = door.descriptor();
        sysop.wait(sources, kWaitMs);
        if (sysop.resized()) {
            if (const auto size = sysop.terminal.size()) view.setSize(*size);
            view.refresh();
        }
        if (const std::size_t n = sysop.terminal.readAvailable(buffer, sizeof buffer); n > 0) {
            const std::string_view keys(buffer, n);
            const std::size_t detach = keys.find(kDetachKey);
            door.write(keys.substr(0, detach), kClientWriteMs);
            if (detach != std::string_view::npos) {
                result.end = SessionEnd::detached;
                break;
            }
        }
        while (const std::size_t n = door.readAvailable(buffer, sizeof buffer)) {
            if (firstBytes.size() < kRefusalBytes) {
                firstBytes.append(buffer, std::min(n, kRefusalBytes - firstBytes.size()));
            }
            mirror.feed(std::string_view(buffer, n));
        }
        for (int bells = mirror.takeBells(); bells > 0; --bells)
            view.bell();
        view.refresh();
    }
    if (result.end == SessionEnd::doorClosed && !firstBytes.empty() &&
        firstBytes.size() < kRefusalBytes && firstBytes.find('\x1b') == std::string::npos) {
        result.refusal = platform::cp437ToUtf8(platform::utf8ToCp437(firstBytes));
        while (!result.refusal.empty() &&
               static_cast<unsigned char>(result.refusal.back()) < 0x20) {
            result.refusal.pop_back();
        }
    }
    return result;
}

// A text from a door, made safe to show: every character a CP437 glyph.
std::string shownText(std::string_view text) {
    std::string cp437 = platform::utf8ToCp437(text);
    for (char& c : cp437) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return platform::cp437ToUtf8(cp437);
}

// `text` cut or padded with blanks to `width` characters.
std::string fitted(std::string_view text, std::size_t width, bool right = false) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        platform::decodeUtf8(text, at);
        if (characters == width) break;
        out.append(text.substr(i, at - i));
        ++characters;
        i = at;
    }
    const std::string pad(width - characters, ' ');
    return right ? pad + out : out + pad;
}

// A door of the list: its socket, the connection that tells its status, and
// the status last told.
struct ListedDoor {
    std::string path;
    std::unique_ptr<platform::ConsoleConnection> connection;
    std::string partial;  // a line still arriving
    std::optional<DoorStatus> status;
};

long nodeOfSocketName(std::string_view name) {
    if (!name.starts_with("node") || !name.ends_with(".sock")) return -1;
    const std::string_view digits = name.substr(4, name.size() - 9);
    long node = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return -1;
    return node;
}

class DoorList {
  public:
    explicit DoorList(std::string directory) : directory_(std::move(directory)) {}

    // Connects to every door in the directory not yet in the list and asks for
    // its status; removes stale sockets. False when the directory cannot be read.
    bool scan() {
        retrySoon_ = false;
        std::error_code error;
        std::filesystem::directory_iterator entries(directory_, error);
        if (error) {
            error_ = error.message();
            return false;
        }
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (nodeOfSocketName(name) < 0) continue;
            const std::string path = entry.path().string();
            if (std::any_of(doors_.begin(), doors_.end(),
                            [&](const ListedDoor& d) { return d.path == path; })) {
                continue;
            }
            int fd = -1;
            bool nobodyListens = false;
            if (const platform::Status status = platform::connectToDoor(path, fd, &nobodyListens);
                !status.ok()) {
                if (nobodyListens) {
                    retrySoon_ |= platform::removeStaleDoorSocket(path, kStaleAfterSeconds);
                } else if (std::find(refused_.begin(), refused_.end(), status.message()) ==
                           refused_.end()) {
                    refused_.push_back(status.message());
                }
                continue;
            }
            ListedDoor door;
            door.path = path;
            door.connection = std::make_unique<platform::ConsoleConnection>(fd);
            door.connection->write(std::string_view(&kStatusRequest, 1), kClientWriteMs);
            doors_.push_back(std::move(door));
        }
        return true;
    }

    // Reads what the doors told; a door that went away leaves the list (and its
    // socket, when a kill left it behind). True when anything changed.
    bool read() {
        bool changed = false;
        char buffer[kMaxStatusLine];
        for (ListedDoor& door : doors_) {
            while (const std::size_t n = door.connection->readAvailable(buffer, sizeof buffer)) {
                door.partial.append(buffer, n);
                std::size_t end;
                while ((end = door.partial.find('\n')) != std::string::npos) {
                    if (auto status = decodeDoorStatus(door.partial.substr(0, end))) {
                        changed |= door.status != status;
                        door.status = std::move(status);
                    }
                    door.partial.erase(0, end + 1);
                }
                if (door.partial.size() > kMaxStatusLine) door.partial.clear();
            }
        }
        const auto gone = [](const ListedDoor& d) { return d.connection->closed(); };
        for (const ListedDoor& door : doors_) {
            if (gone(door)) {
                changed = true;
                int fd = -1;
                bool nobodyListens = false;
                if (platform::connectToDoor(door.path, fd, &nobodyListens).ok()) {
                    platform::ConsoleConnection answered(fd);  // closed again at once
                } else if (nobodyListens) {
                    retrySoon_ |= platform::removeStaleDoorSocket(door.path, kStaleAfterSeconds);
                }
            }
        }
        std::erase_if(doors_, gone);
        std::sort(doors_.begin(), doors_.end(), [](const ListedDoor& a, const ListedDoor& b) {
            return nodeOfSocketName(std::filesystem::path(a.path).filename().string()) <
                   nodeOfSocketName(std::filesystem::path(b.path).filename().string());
        });
        return changed;
    }

    bool allAnswered() const {
        return std::all_of(doors_.begin(), doors_.end(),
                           [](const ListedDoor& d) { return d.status.has_value(); });
    }

    // The descriptors to wait on.
    const std::vector<int>& descriptors() {
        descriptors_.clear();
        for (const ListedDoor& door : doors_)
            descriptors_.push_back(door.connection->descriptor());
        return descriptors_;
    }

    std::vector<ListedDoor>& doors() { return doors_; }
    const std::vector<std::string>& refused() const { return refused_; }
    const std::string& error() const { return error_; }
    const std::string& directory() const { return directory_; }
    bool retrySoon() const { return retrySoon_; }

  private:
    std::string directory_;
    std::vector<ListedDoor> doors_;
    std::vector<std::string> refused_;
    std::vector<int> descriptors_;
    std::string error_;
    bool retrySoon_ = false;
};

std::string listedLine(const ListedDoor& door) {
    if (door.status) return doorListLine(*door.status);
    const long node = nodeOfSocketName(std::filesystem::path(door.path).filename().string());
    return fitted(std::to_string(node), 4, true) + "  (not answering)";
}

int listOnce(const std::string& directory) {
    DoorList list(directory);
    if (!list.scan()) {
        support::writeLineToStandardError("Cannot list the doors in " + directory + ": " +
                                          list.error());
        return 1;
    }
    platform::SystemClock clock;
    platform::PollWaiter waiter(clock);
    const std::int64_t deadline = clock.steadyMilliseconds() + kListAnswerMs;
    list.read();
    while (!list.allAnswered() || list.retrySoon()) {
        const std::int64_t left = deadline - clock.steadyMilliseconds();
        if (left <= 0) break;
        platform::WaitSources sources;
        sources.clients = list.descriptors();
        waiter.wait(sources, static_cast<int>(std::min<std::int64_t>(left, 100)));
        list.read();
        if (list.retrySoon()) list.scan();
    }
    for (const std::string& why : list.refused())
        support::writeLineToStandardError(why);
    std::string out;
    for (const ListedDoor& door : list.doors())
        out += listedLine(door) + "\n";
    support::writeToStandardOutput(out);
    return 0;
}

// The interactive list on the sysop's terminal.
class ListScreen {
  public:
    ListScreen(Sysop& sysop, DoorList& list) : sysop_(sysop), list_(list) {}

    void draw() {
        const auto size = sysop_.terminal.size().value_or(platform::TerminalSize{80, 25});
        const auto width = static_cast<std::size_t>(std::max(1, size.columns - 1));
        std::string out = "\x1b[0m\x1b[H\x1b[2J";
        int row = 1;
        const auto line = [&](std::string_view text, bool highlighted = false) {
            if (row > size.rows) return;
            out += "\x1b[" + std::to_string(row) + "H";
            if (highlighted) out += "\x1b[7m";
            out += fitted(text, width);
            if (highlighted) out += "\x1b[0m";
            ++row;
        };
        line("Doors with a console in " + shownText(list_.directory()));
        line("");
        line("Node  Caller                On      Left     Balance  Doing       Sysop");
        auto& doors = list_.doors();
        if (doors.empty()) line("  (no door is running)");
        selected_ = std::min(selected_, doors.empty() ? 0 : doors.size() - 1);
        for (std::size_t i = 0; i < doors.size(); ++i)
            line(listedLine(doors[i]), i == selected_);
        line("");
        for (const std::string& why : list_.refused())
            line(shownText(why));
        if (!message_.empty()) line(shownText(message_));
        line("Up and Down, or a node number, then Enter: attach. Q: quit.");
        line("Node: " + typed_);
        out += "\x1b[?25h";
        sysop_.terminal.write(out, kClientWriteMs);
    }

    // Runs until the sysop quits or the terminal goes; the exit code.
    int run() {
        platform::DirectoryWatch watch(list_.directory());
        bool dirty = true;
        char buffer[256];
        for (;;) {
            if (dirty) draw();
            dirty = false;
            if (sysop_.gone()) return 0;
            std::vector<int> clients = list_.descriptors();
            if (watch.descriptor() >= 0) clients.push_back(watch.descriptor());
            platform::WaitSources sources;
            sources.clients = clients;
            const platform::WaitResult result =
                sysop_.wait(sources, list_.retrySoon() ? kRetryMs : kWaitMs);
            if (sysop_.resized()) dirty = true;
            if (watch.takeChanges() || result.timedOut || list_.retrySoon()) {
                list_.scan();
                dirty = true;
            }
            dirty |= list_.read();
            const std::size_t n = sysop_.terminal.readAvailable(buffer, sizeof buffer);
            if (n == 0) continue;
            dirty = true;
            if (!takeKeys(std::string_view(buffer, n))) return 0;
        }
    }

  private:
    // Acts on the keys typed, in order; false when the sysop leaves the list
    // (Q, ESC alone, Ctrl-C) or the terminal went away in a door's console.
    bool takeKeys(std::string_view keys) {
        if (keys == "\x1b") return false;
        while (!keys.empty()) {
            const auto arrow = [&keys](char letter) {
                for (const std::string_view prefix : {"\x1b[", "\x1bO"}) {
                    if (keys.size() >= 3 && keys.starts_with(prefix) && keys[2] == letter) {
                        keys.remove_prefix(3);
                        return true;
                    }
                }
                return false;
            };
            if (arrow('A')) {
                if (selected_ > 0) --selected_;
                typed_.clear();
                continue;
            }
            if (arrow('B')) {
                if (selected_ + 1 < list_.doors().size()) ++selected_;
                typed_.clear();
                continue;
            }
            const char c = keys.front();
            keys.remove_prefix(1);
            if (c == 'q' || c == 'Q' || c == '\x03') return false;
            if (c >= '0' && c <= '9' && typed_.size() < 9) typed_ += c;
            if ((c == '\b' || c == 0x7F) && !typed_.empty()) typed_.pop_back();
            // What was typed after Enter was meant for the list, not the door.
            if (c == '\r' || c == '\n') return enter();
        }
        return true;
    }

  private:
    // Attaches to the door chosen; false when the terminal went away meanwhile.
    bool enter() {
        auto& doors = list_.doors();
        std::size_t chosen = selected_;
        if (!typed_.empty()) {
            const long node = std::stol(typed_);
            typed_.clear();
            const auto at = std::find_if(doors.begin(), doors.end(), [node](const ListedDoor& d) {
                return d.status && d.status->node == node;
            });
            if (at == doors.end()) {
                message_ = "No door on node " + std::to_string(node) + ".";
                return true;
            }
            chosen = static_cast<std::size_t>(at - doors.begin());
        }
        if (chosen >= doors.size()) return true;
        selected_ = chosen;
        const std::string path = doors[chosen].path;
        int fd = -1;
        if (const platform::Status status = platform::connectToDoor(path, fd); !status.ok()) {
            message_ = status.message();
            return true;
        }
        platform::ConsoleConnection door(fd);
        const SessionResult result = runSession(sysop_, door);
        message_ = result.refusal;
        return result.end != SessionEnd::terminalGone;
    }

    Sysop& sysop_;
    DoorList& list_;
    std::size_t selected_ = 0;
    std::string typed_;
    std::string message_;
};

int browse(const std::string& directory) {
    Sysop sysop;
    if (!sysop.terminal.isTerminal()) {
        support::writeLineToStandardError(
            "--attach needs a terminal to be the door's console (--list prints the doors).");
        return 1;
    }
    DoorList list(directory);
    if (!list.scan()) {
        support::writeLineToStandardError("Cannot list the doors in " + directory + ": " +
                                          list.error());
        return 1;
    }
    ScreenTaken screen(sysop);
    if (!screen.ok()) {
        support::writeLineToStandardError("Cannot put the terminal in raw mode.");
        return 1;
    }
    list.read();
    ListScreen listScreen(sysop, list);
    return listScreen.run();
}

}  // namespace

std::optional<AttachCommand> attachRequest(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view word = argv[1];
    AttachCommand command;
    int next = 2;
    if (word.starts_with("--attach=")) {
        command.path = std::string(word.substr(9));
    } else if (word == "--attach") {
        if (argc >= 3) command.path = argv[next++];
    } else {
        return std::nullopt;
    }
    command.listOnly = next < argc && std::string_view(argv[next]) == "--list";
    return command;
}

std::string doorListLine(const DoorStatus& status) {
    const std::string balance = status.balance ? std::to_string(*status.balance) : "-";
    return fitted(std::to_string(status.node), 4, true) + "  " +
           fitted(shownText(status.caller), 20) + "  " +
           fitted(std::to_string(status.minutesOn), 3, true) + " min  " +
           fitted(std::to_string(status.minutesLeft), 3, true) + " left  " +
           fitted(balance, 8, true) + "  " + fitted(shownText(status.doing), 10) + "  " +
           (status.sysopAttached ? "attached" : "-");
}

// Attaches to the one door at `path`.
int attachConsole(const std::string& path) {
    Sysop sysop;
    if (!sysop.terminal.isTerminal()) {
        support::writeLineToStandardError("--attach needs a terminal to be the door's console.");
        return 1;
    }
    int fd = -1;
    if (const platform::Status status = platform::connectToDoor(path, fd); !status.ok()) {
        support::writeLineToStandardError(status.message());
        return 1;
    }
    platform::ConsoleConnection door(fd);
    SessionResult result;
    {
        ScreenTaken screen(sysop);
        if (!screen.ok()) {
            support::writeLineToStandardError("Cannot put the terminal in raw mode.");
            return 1;
        }
        result = runSession(sysop, door);
    }
    if (result.end == SessionEnd::detached) {
        sysop.terminal.write("Detached from the door's console.\r\n", kClientWriteMs);
    } else if (!result.refusal.empty()) {
        sysop.terminal.write(result.refusal + "\r\n", kClientWriteMs);
    } else {
        sysop.terminal.write("The door's console was closed.\r\n", kClientWriteMs);
    }
    return 0;
}

int runAttachCommand(const AttachCommand& command) {
    if (command.listOnly) return listOnce(command.path);
    if (isConsoleDirectory(command.path)) return browse(command.path);
    return attachConsole(command.path);
}

}  // namespace zentar::door
