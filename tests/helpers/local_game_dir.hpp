#pragma once
// A fresh data directory holding the sample configuration as zentar.cfg, and the
// options that start `zentar-slots zentar.cfg LOCAL` in it: the local game as a
// sysop starts it, for the end-to-end tests.

#include <filesystem>
#include <string>
#include <string_view>

#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {

struct LocalGameDir {
    LocalGameDir() {
        std::filesystem::copy_file(ZENTAR_SOURCE_DIR "/examples/local.cfg", dir.file("zentar.cfg"));
    }
    PtyOptions options() const {
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "LOCAL"};
        o.workingDirectory = dir.path().string();
        return o;
    }
    std::string path(std::string_view name) const { return dir.file(name).string(); }

    TempDir dir;
};

}  // namespace zentar::helpers
