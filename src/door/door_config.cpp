#include "door/door_config.hpp"
#include "platform/ascii.hpp"

#include "door/drop_files_text.hpp"
#include "platform/cp437.hpp"
#include "support/text_helpers.hpp"

namespace zentar::door {

using namespace zentar::platform::literals;

using drop_files_detail::ReadWording;

// Rows that stop early take the defaults of BbsType: standard wording and no handle. WWIV has a
// handle but does not show it by default; DOOR32 does both.
const std::vector<BbsType> kBbsTypes = {
    {"GAP", "DOOR.SYS", &readDoorSys, ReadWording::couldNotRead, true},
    {"PCB", "PCBOARD.SYS", &readPcboardSys},
    {"SF", "SFDOORS.DAT", &readSfdoorsDat},
    {"RBBS", "DORINFO1.DEF", &readDorinfoDef, ReadWording::noMark},
    {"WC", "CALLINFO.BBS", &readCallinfoBbs},
    {"HALVIK", "HALVIK.SYS", &readHalvikSys},
    {"WWIV", "CHAIN.TXT", &readChainTxt, ReadWording::standard, true},
    {"DOOR32", "DOOR32.SYS", &readDoor32Sys, ReadWording::standard, true, true},
};

const BbsType* findBbsType(std::string_view line1) {
    // Just the input is upper-cased, so the keywords in the table must be in capitals to match.
    // Nothing is trimmed: "gap" finds GAP, "gap " finds nothing.
    const std::string upper = platform::upperAscii(line1);
    for (const BbsType& type : kBbsTypes) {
        if (type.keyword == upper) return &type;
    }
    return nullptr;
}

std::string firstName(std::string_view userName) {
    // Without a blank, find gives npos and substr takes the whole name. "Zorro Vega" gives 5 and
    // so "Zorro"; a name that starts with a blank gives an empty string.
    return std::string(userName.substr(0, userName.find(' ')));
}

std::string lockedSpeedLine(std::int32_t lockedSpeed) {
    return std::string("■ Serial port locked at: "_cp437) + std::to_string(lockedSpeed);
}

namespace {

// A name of blanks (or the NUL bytes some BBSes pad with) only is no name.
bool isBlankName(std::string_view name) {
    // The explicit length 2 keeps the NUL in the set; without it the view would end there and hold
    // the blank alone. An empty name counts as blank too.
    return name.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

DoorConfigResult failedWith(std::string message) {
    DoorConfigResult result;
    result.outcome = DoorConfigResult::Outcome::failed;
    result.failure = StartupError{std::move(message)};
    return result;
}

}  // namespace

DoorConfigResult readDoorConfig(const std::vector<std::string>& words, const DoorConfigFiles& files,
                                DoorCall& call, std::string_view dropPath, NameChoice names) {
    if (words.empty()) {
        return failedWith(
            std::string("■ ERROR: Config file name not specified on command line!"_cp437));
    }
    const std::string& configName = words[0];
    const FileRead file = files.readConfigFile(configName);
    // A file that opened but failed while being read passes this test and is caught below, with
    // the other message.
    if (file.status == FileRead::Status::notFound || file.status == FileRead::Status::cannotOpen) {
        return failedWith(std::string("■ ERROR: Unable to open file '"_cp437) + configName + "'!");
    }
    TextFieldReader lines(file.bytes);
    const std::string bbsType = lines.text();
    // A copy, so that fields the configuration does not set keep their values and a failure can
    // return without undoing anything.
    DoorCall configured = call;
    configured.dropFilePath = lines.text();
    configured.bbsName = lines.text();
    configured.sysopName = lines.text();
    // The speed must stand on line 5 itself: a blank line 5 is "not locked", not
    // whatever number the game's lines below it hold.
    configured.lockedSpeed = lines.numberOnThisLine();
    if (file.status != FileRead::Status::ok || lines.failed()) {
        return failedWith(std::string("■ Error in configuration file '"_cp437) + configName + "'!");
    }

    // One configuration file for every node: each node's own drop file named on
    // its command line.
    std::string dropFileNamed;
    if (!dropPath.empty()) {
        const std::string path(dropPath);
        // The function may be unset, and calling an empty std::function throws. Without it, a
        // --drop path is taken as a file.
        if (files.isDirectory && files.isDirectory(path)) {
            configured.dropFilePath = path;
        } else {
            // Either separator ends the directory: /bbs/node3/door32.sys splits into /bbs/node3/
            // and door32.sys, while a bare door32.sys gets "." as its directory.
            const std::size_t slash = path.find_last_of("/\\");
            configured.dropFilePath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            dropFileNamed = slash == std::string::npos ? path : path.substr(slash + 1);
        }
    }

    DoorConfigResult result;
    if (words.size() >= 2 && platform::upperAscii(words[1]) == "LOCAL") {
        call = std::move(configured);
        result.outcome = DoorConfigResult::Outcome::localLogonWanted;
        return result;
    }

    // The test for empty must come first, since back() on an empty string is undefined.
    if (configured.dropFilePath.empty() || configured.dropFilePath.back() != '\\') {
        configured.dropFilePath += '\\';
    }
    const BbsType* type = findBbsType(bbsType);
    if (type == nullptr) {
        return failedWith(std::string("■ Error in configuration--invalid BBS type '"_cp437) +
                          platform::upperAscii(bbsType) + "'!");
    }
    // dropFileNamed is empty when --drop was absent, named a directory or ended in a separator;
    // there is then no name to compare.
    if (!dropFileNamed.empty() &&
        platform::upperAscii(dropFileNamed) != platform::upperAscii(type->dropFile)) {
        // Nothing there at all: most likely a node directory not made yet, which
        // is what the sysop needs to hear, not which file the type reads.
        if (files.dropFiles.read(std::string(dropPath), 0, 0).status == FileRead::Status::notFound)
            return failedWith(std::string("■ ERROR: --drop names "_cp437) + std::string(dropPath) +
                              ", but there is no such directory!");
        return failedWith(std::string("■ ERROR: --drop names "_cp437) + dropFileNamed +
                          ", but BBS type " + std::string(type->keyword) + " reads " +
                          std::string(type->dropFile) + "!");
    }
    if (names == NameChoice::handle && !type->hasHandle) {
        return failedWith(std::string("■ ERROR: --names=handle, but "_cp437) +
                          std::string(type->dropFile) + " has no handle!");
    }
    call = std::move(configured);
    const DoorCall beforeReader = call;
    if (auto failure = type->reader(call, files.dropFiles)) {
        result.outcome = DoorConfigResult::Outcome::failed;
        result.failure = std::move(failure);
        return result;
    }
    const bool handleWanted =
        names == NameChoice::handle || (names == NameChoice::boardDefault && type->handleByDefault);
    // Runs before the blank-name test below, so a drop file with a handle but no real name still
    // passes when the handle is wanted.
    if (handleWanted && !isBlankName(call.userHandle)) call.userName = call.userHandle;
    // A drop file that names no caller (empty, or not a drop file at all) is not
    // a call: every such caller would share one nameless player record.
    if (isBlankName(call.userName)) {
        // Drops what the reader stored; dropFilePath survives for the message.
        call = beforeReader;
        result.outcome = DoorConfigResult::Outcome::failed;
        result.failure =
            drop_files_detail::readError(call.dropFilePath, type->dropFile, type->wording);
        return result;
    }
    result.outcome = DoorConfigResult::Outcome::dropFileRead;
    if (call.lockedSpeed != 0) result.lockedSpeedLine = lockedSpeedLine(call.lockedSpeed);
    return result;
}

}  // namespace zentar::door
