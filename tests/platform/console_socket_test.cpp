// The Unix socket of an attachable console: its file's mode, what is found at
// the path beforehand, the peer's user id, and the file gone afterwards.

#include "platform/console_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "helpers/temp_dir.hpp"

namespace zentar::platform {
namespace {

using helpers::TempDir;

// A socket file at `path` that nobody listens on.
void leaveStaleSocket(const std::string& path) {
    // bind() creates the file and closing the descriptor does not remove it. As listen() is never
    // called, a connection to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(ConsoleSocket, ListensInMode0600AndTheFileGoesWithIt) {
    TempDir dir;
    const std::string path = dir.file("c.sock").string();
    {
        // The inner block ends the socket's life before the check that its file is gone.
        ConsoleSocket socket(path);
        ASSERT_TRUE(socket.status().ok()) << socket.status().message();
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // A made-up value, so the later comparison shows that accept() filled it in.
        uid_t uid = 12345;
        // Also shows that accept() returns at once when no client is queued.
        EXPECT_FALSE(socket.accept(uid)) << "nobody asked yet";

        // The kernel completes a connection into the listener's queue, so one thread can connect
        // first and accept afterwards.
        const int client = connectConsoleSocket(path);
        ASSERT_GE(client, 0);
        const std::optional<int> fd = socket.accept(uid);
        ASSERT_TRUE(fd);
        EXPECT_EQ(uid, ::geteuid());
        ConsoleConnection connection(*fd, uid);
        char buffer[16];
        // A count of 0 stands both for nothing sent yet and for end of file; closed() tells the
        // two apart, as the second such read below shows.
        EXPECT_EQ(connection.readAvailable(buffer, sizeof buffer), 0u) << "nothing sent yet";
        EXPECT_FALSE(connection.closed());
        ASSERT_EQ(::write(client, "keys", 4), 4);
        EXPECT_EQ(connection.readAvailable(buffer, sizeof buffer), 4u);
        EXPECT_EQ(std::string(buffer, 4), "keys");
        EXPECT_TRUE(connection.write("screen", 0));
        // Six bytes, the length of "screen".
        EXPECT_EQ(::read(client, buffer, sizeof buffer), 6);
        ::close(client);
        EXPECT_EQ(connection.readAvailable(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(connection.closed()) << "the peer's end of file";
        EXPECT_FALSE(connection.write("more", 0));
        // Once the peer is gone there is no descriptor left to wait on.
        EXPECT_EQ(connection.descriptor(), -1);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each case prepares the path, opens a socket there and checks the outcome, then checks what is
// left after that socket has gone.
TEST(ConsoleSocket, WhatIsAtThePathAlready) {
    struct Case {
        const char* name;
        int setUp;  // 0 nothing, 1 a stale socket, 2 a live door, 3 a plain file
        bool listening;
        bool retryMayHelp;  // the path is another live door's, which may end
    };
    const Case cases[] = {
        {"nothing", 0, true, false},
        {"a stale socket is replaced", 1, true, false},
        {"a live door keeps it", 2, false, true},
        {"another file is left alone", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("c.sock").string();
        // Lives outside the inner block, so the first door is still listening when the file is
        // checked at the end.
        std::optional<ConsoleSocket> live;
        if (c.setUp == 1) leaveStaleSocket(path);
        if (c.setUp == 2) live.emplace(path);
        if (c.setUp == 3) dir.write("c.sock", "notes");
        {
            ConsoleSocket socket(path);
            EXPECT_EQ(socket.status().ok(), c.listening) << socket.status().message();
            // Only the path held by a live door can come free without anyone touching the file, so
            // only that refusal invites another try.
            EXPECT_EQ(socket.status().retryMayHelp(), c.retryMayHelp);
            EXPECT_EQ(socket.status().message().empty(), c.listening) << "a refusal says why";
            EXPECT_EQ(socket.descriptor() >= 0, c.listening);
        }
        if (c.setUp == 3) {
            EXPECT_EQ(dir.read("c.sock"), "notes");
        }
        // In cases 0 and 1 the file was the socket's own and goes with it; in 2 and 3 the socket
        // was refused and the earlier file must remain.
        EXPECT_EQ(std::filesystem::exists(path), c.setUp >= 2) << "only its own file is removed";
    }
}

TEST(ConsoleSocket, AFileMadeAnewAtThePathIsNotRemoved) {
    TempDir dir;
    const std::string path = dir.file("c.sock").string();
    {
        ConsoleSocket socket(path);
        ASSERT_TRUE(socket.status().ok());
        // The name now belongs to a different file, so the destructor has to notice that what is
        // at the path is no longer what it made.
        std::filesystem::remove(path);
        dir.write("c.sock", "someone else's");
    }
    EXPECT_EQ(dir.read("c.sock"), "someone else's");
}

TEST(ConsoleSocket, APathThatCannotBeASocket) {
    TempDir dir;
    // An empty path, a name of 120 characters, longer than the 108 bytes Linux gives sun_path, and
    // a directory that does not exist.
    for (const std::string& path : {std::string(), dir.file(std::string(120, 'x')).string(),
                                    std::string("/nonexistent/c.sock")}) {
        ConsoleSocket socket(path);
        EXPECT_FALSE(socket.status().ok()) << path;
        EXPECT_FALSE(socket.status().message().empty());
        // The connecting side must refuse the same paths.
        EXPECT_LT(connectConsoleSocket(path), 0);
    }
}

// A list of doors tells a socket whose door is gone from one that answers, and
// removes the gone door's socket once it is too old to be a door still starting.
TEST(ConsoleSocket, ASocketNobodyListensOnIsToldApartAndRemovedOnceOld) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    const std::string gone = dir.file("gone.sock").string();
    leaveStaleSocket(gone);
    // Both results start at values the call has to change: the descriptor to -1, the flag to true.
    int fd = 123;
    bool nobodyListens = false;
    EXPECT_FALSE(connectToDoor(gone, fd, &nobodyListens).ok());
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(nobodyListens);
    // The socket was made a moment ago, far below the limit of 3600, so it stays and the result is
    // true. A limit of 0 lets any age go: the file is removed and the result is false, as it is
    // when nothing is there.
    EXPECT_TRUE(removeStaleDoorSocket(gone, 3600)) << "too new to tell";
    EXPECT_TRUE(std::filesystem::exists(gone));
    EXPECT_FALSE(removeStaleDoorSocket(gone, 0));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_FALSE(removeStaleDoorSocket(gone, 0)) << "nothing left at the path";

    const std::string live = dir.file("live.sock").string();
    ConsoleSocket socket(live);
    ASSERT_TRUE(socket.status().ok()) << socket.status().message();
    // Set to true first, so that a successful connection is seen to clear it.
    nobodyListens = true;
    ASSERT_TRUE(connectToDoor(live, fd, &nobodyListens).ok());
    EXPECT_FALSE(nobodyListens);
    ConsoleConnection answered(fd);
    EXPECT_FALSE(removeStaleDoorSocket(dir.file("missing.sock").string(), 0));
    // A path that is not a socket is never removed.
    const std::string file = dir.file("plain").string();
    dir.write("plain", "x");
    EXPECT_FALSE(removeStaleDoorSocket(file, 0));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ConsoleSocket, OnlyTheDoorsOwnUserAndRootMayAttach) {
    EXPECT_TRUE(peerMayAttach(::geteuid()));
    EXPECT_TRUE(peerMayAttach(0));
    // The user id must differ from the one running the test: 65534 usually does, and 65533 takes
    // its place when the test itself runs as 65534.
    EXPECT_FALSE(peerMayAttach(::geteuid() == 65534 ? 65533 : 65534));
}

}  // namespace
}  // namespace zentar::platform

namespace zentar::platform {
namespace {

// Which console paths are trusted: a directory only the owner can change (or
// a sticky one), no link and no other user's file at the path.
TEST(ConsoleSocket, APathIsTrustedOnlyWhereNobodyElseCouldHavePutAnything) {
    using std::filesystem::perms;
    // Each case sets the directory's mode and may put a link at the path. The verdict of
    // trustedConsolePath() is checked first, then that ConsoleSocket comes to the same one.
    struct Case {
        const char* name;
        perms directoryMode;
        bool linkAtPath;
        const char* refusal;  // empty: trusted
    };
    const Case cases[] = {
        {"the owner's own directory", perms::owner_all, false, ""},
        {"a sticky directory open to all", perms::all | perms::sticky_bit, false, ""},
        {"a directory open to all", perms::all, false, "others can write in the directory"},
        {"a directory its group can write", perms::owner_all | perms::group_all, false,
         "others can write in the directory"},
        {"a link at the path", perms::owner_all, true, "a link is at the path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        helpers::TempDir dir;
        const std::string path = dir / "c.sock";
        // The link's target does not exist, so a check that followed links would take the path for
        // a free one.
        if (c.linkAtPath) std::filesystem::create_symlink(dir / "elsewhere.sock", path);
        // Set explicitly, since the mode of a newly made directory depends on the umask, and a
        // chmod does not.
        std::filesystem::permissions(dir.path(), c.directoryMode);
        const Status trusted = trustedConsolePath(path);
        // An empty refusal is found in any message, so for the accepted cases the next check
        // decides.
        EXPECT_NE(trusted.message().find(c.refusal), std::string::npos) << trusted.message();
        EXPECT_EQ(trusted.ok(), *c.refusal == '\0') << trusted.message();
        ConsoleSocket socket(path);
        EXPECT_EQ(socket.status().ok(), trusted.ok()) << socket.status().message();
        // is_symlink() looks at the link itself, not its target. In the cases without a link it
        // only shows that none has appeared.
        EXPECT_EQ(std::filesystem::is_symlink(path), c.linkAtPath) << "a link is never replaced";
    }
}

}  // namespace
}  // namespace zentar::platform
