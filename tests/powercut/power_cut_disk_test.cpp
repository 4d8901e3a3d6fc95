// What the power-cut layer lets survive: a file's writes since its last sync
// dropped, kept, or kept in part by whole sectors; a name not yet synced into its
// directory, or a removal not yet synced, either way; nothing once synced.

#include "powercut/power_cut_disk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "helpers/temp_dir.hpp"

namespace zentar::powercut {
namespace {

// What a cut may leave of `name` after `act` ran on the directory through the
// layer: each possible content, "-" for no file.
std::set<std::string> outcomesOf(const std::function<void(const std::string&)>& act,
                                 const std::string& initial, const std::string& name) {
    helpers::TempDir dir, cut;
    if (!initial.empty()) dir.write(name, initial);
    PowerCutDisk disk(dir.path());
    {
        platform::ScopedSystemCalls install(disk);
        act(dir / name);
    }
    DiskModel model(disk.initial());
    for (const DiskEvent& event : disk.events())
        model.apply(event);
    std::set<std::string> outcomes;
    EveryChoice every;
    do {
        model.cutPower(cut.path(), every);
        outcomes.insert(cut.exists(name) ? cut.read(name) : "-");
    } while (every.next());
    return outcomes;
}

int openFile(const std::string& path, int flags) {
    return platform::systemCalls().open(path.c_str(), flags | O_RDWR | O_CLOEXEC, 0644);
}

void writeAt(int fd, off_t at, const std::string& bytes) {
    platform::systemCalls().lseek(fd, at, SEEK_SET);
    ASSERT_EQ(platform::systemCalls().write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
}

void syncDirectoryOf(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    const int fd = platform::systemCalls().open(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
    platform::systemCalls().fsync(fd);
    platform::systemCalls().close(fd);
}

const std::string kOld = std::string(512, 'a') + std::string(512, 'b');
const std::string kNew = std::string(512, 'A') + std::string(512, 'B');

// The file overwritten with kNew, synced when `sync`.
std::function<void(const std::string&)> overwrite(bool sync) {
    return [sync](const std::string& p) {
        const int fd = openFile(p, 0);
        writeAt(fd, 0, kNew);
        if (sync) platform::systemCalls().fdatasync(fd);
        platform::systemCalls().close(fd);
    };
}

// The file created holding "new", synced, and its directory too when `directory`.
std::function<void(const std::string&)> create(bool directory) {
    return [directory](const std::string& p) {
        const int fd = openFile(p, O_CREAT);
        writeAt(fd, 0, "new");
        platform::systemCalls().fdatasync(fd);
        platform::systemCalls().close(fd);
        if (directory) syncDirectoryOf(p);
    };
}

TEST(PowerCutDisk, WhatACutMayLeave) {
    struct Case {
        const char* what;
        std::string initial;
        std::function<void(const std::string&)> act;
        std::set<std::string> outcomes;
    } cases[] = {
        {"an overwrite of two sectors, not synced: old, new or torn",
         kOld,
         overwrite(false),
         {kOld, kNew, kNew.substr(0, 512) + kOld.substr(512),
          kOld.substr(0, 512) + kNew.substr(512)}},
        {"the same, synced", kOld, overwrite(true), {kNew}},
        {"an append, not synced: any length it had, bytes never written as zeros",
         "xy",
         [](const std::string& p) {
             const int fd = openFile(p, 0);
             writeAt(fd, 2, "z");
             platform::systemCalls().close(fd);
         },
         {"xy", "xyz", std::string("xy\0", 3)}},
        {"a new file synced, its directory not: there or not", "", create(false), {"-", "new"}},
        {"the same with its directory synced", "", create(true), {"new"}},
        {"a removal, its directory not synced: gone or back",
         "old",
         [](const std::string& p) { platform::systemCalls().unlink(p.c_str()); },
         {"-", "old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomesOf(c.act, c.initial, "F.DAT"), c.outcomes);
    }
}

}  // namespace
}  // namespace zentar::powercut
