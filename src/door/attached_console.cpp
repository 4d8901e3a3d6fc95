#include "door/attached_console.hpp"

#include <cerrno>

#include "door/event_loop.hpp"
#include "platform/process.hpp"

namespace zentar::door {

namespace {

// The attached terminal is shown the 80 x 25 console; a larger one has room to
// spare, as a local terminal does.
constexpr platform::TerminalSize kAttachedSize{platform::kScreenColumns, platform::kScreenRows};

void refuse(int fd, uid_t uid, std::string_view line) {
    platform::ConsoleConnection refused(fd, uid);
    refused.write(line, 1000);
}

void attach(Door& door, int fd, uid_t uid) {
    AttachedConsole& attached = *door.attached;
    attached.connection = std::make_unique<platform::ConsoleConnection>(fd, uid);
    platform::ConsoleConnection* connection = attached.connection.get();
    attached.view.emplace(
        door.console.video,
        [connection](const char* data, std::size_t size) -> long {
            if (connection->write(std::string_view(data, size))) return static_cast<long>(size);
            errno = EPIPE;
            return -1;
        },
        kAttachedSize);
    door.view = &*attached.view;
    door.console.window.onBell = [&attached] {
        if (attached.view) attached.view->bell();
    };
    door.keyboard.setAttachedInput(connection);
}

}  // namespace

bool consoleAttached(const Door& door) {
    return door.attached != nullptr && door.attached->connection != nullptr &&
           !door.attached->connection->closed();
}

void detachConsole(Door& door) {
    if (door.attached == nullptr || door.attached->connection == nullptr) return;
    AttachedConsole& attached = *door.attached;
    door.keyboard.setAttachedInput(nullptr);
    if (door.view == &*attached.view) door.view = nullptr;
    door.console.window.onBell = nullptr;
    attached.view.reset();
    attached.connection.reset();
}

bool serviceAttachedConsole(Door& door, bool listenerReady) {
    if (door.attached == nullptr) return false;
    AttachedConsole& attached = *door.attached;
    const bool gone = attached.connection != nullptr && attached.connection->closed();
    if (gone) detachConsole(door);
    if (!listenerReady) return gone;
    uid_t uid = 0;
    while (const std::optional<int> fd = attached.socket.accept(uid)) {
        if (!platform::peerMayAttach(uid)) {
            refuse(*fd, uid, kConsoleRefusedLine);
        } else if (attached.connection != nullptr) {
            refuse(*fd, uid, kConsoleTakenLine);
        } else {
            attach(door, *fd, uid);
        }
    }
    return gone;
}

void runOnAttachedConsole(Door& door, const std::string& program) {
    AttachedConsole& attached = *door.attached;
    attached.view->refresh();
    attached.view->restore();  // the cursor shown and the colours reset for the shell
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
