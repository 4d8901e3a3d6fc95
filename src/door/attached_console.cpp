#include "door/attached_console.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "door/event_loop.hpp"
#include "platform/cp437.hpp"
#include "platform/process.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

namespace {

// The attached terminal is shown the 80 x 25 console; the attach client places
// it on a terminal of any size.
constexpr platform::TerminalSize kAttachedSize{platform::kScreenColumns, platform::kScreenRows};
// The door's answers on its console socket (a refusal, a status line) never
// wait: the door waits only in its loop. A fresh connection has room for a
// line; a listing client that has let its socket fill is let go.
constexpr int kAnswerWriteMs = 0;

void refuse(platform::ConsoleConnection& connection, std::string_view line) {
    connection.write(line, kAnswerWriteMs);
}

void attach(Door& door, std::unique_ptr<platform::ConsoleConnection> taken) {
    AttachedConsole& attached = *door.attached;
    attached.connection = std::move(taken);
    platform::ConsoleConnection* connection = attached.connection.get();
    attached.view.emplace(
        door.console.video,
        [connection](const char* data, std::size_t size) {
            return connection->writeSome(data, size);
        },
        kAttachedSize, connection->descriptor());
    door.view = &*attached.view;
    door.console.window.onBell = [&attached] {
        if (attached.view) attached.view->bell();
    };
    door.keyboard.setAttachedInput(connection);
}

// Keeps at most `limit` connections, the newest.
void keepNewest(std::vector<std::unique_ptr<platform::ConsoleConnection>>& list,
                std::size_t limit) {
    if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<long>(limit));
}

// Takes the first byte of each pending connection that has sent one.
void servePending(Door& door) {
    AttachedConsole& attached = *door.attached;
    std::vector<std::unique_ptr<platform::ConsoleConnection>> waiting;
    for (auto& connection : attached.pending) {
        char request = 0;
        if (connection->readAvailable(&request, 1) == 0) {
            if (!connection->closed()) waiting.push_back(std::move(connection));
            continue;
        }
        if (request == kAttachRequest) {
            if (attached.connection != nullptr) {
                refuse(*connection, kConsoleTakenLine);
            } else {
                attach(door, std::move(connection));
            }
        } else if (request == kStatusRequest) {
            // Told the status below, as a new watcher.
            attached.statusSent.clear();
            attached.watchers.push_back(std::move(connection));
            keepNewest(attached.watchers, kMaxStatusWatchers);
        }
    }
    attached.pending = std::move(waiting);
}

void tellWatchers(Door& door) {
    AttachedConsole& attached = *door.attached;
    if (attached.watchers.empty()) return;
    std::string line = encodeDoorStatus(doorStatus(door));
    if (line == attached.statusSent) return;
    std::erase_if(attached.watchers,
                  [&line](const auto& watcher) { return !watcher->write(line, kAnswerWriteMs); });
    attached.statusSent = std::move(line);
}

}  // namespace

bool isConsoleDirectory(const std::string& path) {
    std::error_code error;
    return path.ends_with('/') || std::filesystem::is_directory(path, error);
}

std::string nodeSocketPath(const std::string& directory, long node) {
    std::string path = directory;
    if (!path.ends_with('/')) path += '/';
    return path + "node" + std::to_string(node) + ".sock";
}

void listenForConsole(Door& door) {
    const std::string& wanted = door.commandLine.console;
    if (wanted.empty() || door.attached != nullptr) return;
    const long node =
        door.call.nodeNumber > 0 ? door.call.nodeNumber : static_cast<long>(::getpid());
    std::string path = wanted;
    platform::Status status;
    if (isConsoleDirectory(wanted)) {
        status = platform::prepareConsoleDirectory(wanted);
        path = nodeSocketPath(wanted, node);
    }
    if (status.ok()) {
        door.ownedAttached = std::make_unique<AttachedConsole>(path, node);
        status = door.ownedAttached->socket.status();
        if (status.ok()) {
            door.attached = door.ownedAttached.get();
            return;
        }
        door.ownedAttached.reset();
    }
    consoleLine(door, std::string("■ No console at "_cp437) + path + ": " + status.message() +
                          "; the door runs without one.");
}

DoorStatus doorStatus(Door& door) {
    DoorStatus status;
    status.node = door.attached != nullptr ? door.attached->node : 0;
    status.caller = platform::cp437ToUtf8(door.call.userName);
    status.minutesOn = minutesOnline(door);
    status.minutesLeft = minutesLeft(door);
    status.balance = door.activity.balance;
    status.doing = door.chatActive ? "chat" : door.activity.doing;
    status.sysopAttached = consoleAttached(door);
    return status;
}

// A connection that has closed but is not yet detached counts as not attached, although its
// pointer is still set.
bool consoleAttached(const Door& door) {
    return door.attached != nullptr && door.attached->connection != nullptr &&
           !door.attached->connection->closed();
}

void detachConsole(Door& door) {
    if (door.attached == nullptr || door.attached->connection == nullptr) return;
    AttachedConsole& attached = *door.attached;
    door.keyboard.setAttachedInput(nullptr);
    // The door's view is cleared only if it is this one.
    if (door.view == &*attached.view) door.view = nullptr;
    door.console.window.onBell = nullptr;
    // The view goes first because its callback keeps a raw pointer to the connection.
    attached.view.reset();
    attached.connection.reset();
}

bool serviceAttachedConsole(Door& door, bool listenerReady) {
    if (door.attached == nullptr) return false;
    AttachedConsole& attached = *door.attached;
    const bool gone = attached.connection != nullptr && attached.connection->closed();
    if (gone) detachConsole(door);
    uid_t uid = 0;
    while (listenerReady) {
        const std::optional<int> fd = attached.socket.accept(uid);
        if (!fd) break;
        auto connection = std::make_unique<platform::ConsoleConnection>(*fd, uid);
        if (!platform::peerMayAttach(uid)) {
            refuse(*connection, kConsoleRefusedLine);
        } else {
            attached.pending.push_back(std::move(connection));
            keepNewest(attached.pending, kMaxPendingConnections);
        }
    }
    const bool wasAttached = attached.connection != nullptr;
    if (!attached.pending.empty()) servePending(door);
    const bool taken = !wasAttached && attached.connection != nullptr;
    tellWatchers(door);
    attached.pendingDescriptors.clear();
    for (const auto& connection : attached.pending)
        attached.pendingDescriptors.push_back(connection->descriptor());
    return gone || taken;
}

void runOnAttachedConsole(Door& door, const std::string& program) {
    AttachedConsole& attached = *door.attached;
    attached.view->refresh();
    attached.view->restore();               // the cursor shown and the colours reset for the shell
    door.loop.drainView(kLineDrainWaitMs);  // the door's screen before the shell's
    platform::PseudoTerminalChild child(program, kAttachedSize);
    const int peer = attached.connection->descriptor();
    bool stillThere = true;
    for (;;) {
        if (door.loop.stopSignalled()) {
            door.loop.endChild(child);
            break;
        }
        const std::int64_t now = door.loop.steadyMilliseconds();
        const platform::WaitResult ready =
            door.loop.waitWhileShellRuns(child.watches(peer), child.waitLimitMs(now));
        const auto relayed = child.relay(peer, ready.more, door.loop.steadyMilliseconds());
        if (relayed == platform::PseudoTerminalChild::Relay::running) continue;
        stillThere = relayed != platform::PseudoTerminalChild::Relay::peerGone;
        if (!stillThere) door.loop.endChild(child);
        break;
    }
    if (!stillThere || attached.connection->closed()) {
        detachConsole(door);
        return;
    }
    attached.view->invalidate();
}

}  // namespace zentar::door
