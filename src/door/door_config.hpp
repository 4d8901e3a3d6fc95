#pragma once
// The configuration step of the door's start-up: from the command line and the
// door configuration file to either a local logon or a caller read from the BBS's
// drop file. Nothing here touches the console; the start-up shows what it returns
// (a failure with two bells and a line end, then the end of the program).
//
// The door configuration file, lines 1 to 5 (the game's lines follow):
//   1  BBS type: GAP, PCB, SF, RBBS, WC, HALVIK, WWIV or DOOR32, any letter case
//   2  directory of the drop file (a backslash is added when it does not end in one)
//   3  the BBS's name          4  the sysop's name
//   5  locked port speed, a whole number; 0 when the port speed is not locked

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_call.hpp"
#include "door/drop_files.hpp"
#include "door/drop_files_messages.hpp"
#include "door/drop_files_source.hpp"

namespace zentar::door {

// Which of the drop file's names is the caller's name in the game (the player
// record, the standings, the status line, the sysop check against line 4).
// boardDefault is the handle for DOOR32.SYS, whose BBSes show callers by handle,
// and the real name for the older drop files, as their formats define the name.
// A handle that is empty or blank gives the real name.
enum class NameChoice { boardDefault, real, handle };

// The files the configuration step reads.
struct DoorConfigFiles {
    // Reads the door configuration file `name`, exactly as typed on the command
    // line, whole (up to kMaxTextFileBytes). notFound and cannotOpen both mean it
    // could not be opened.
    std::function<FileRead(const std::string& name)> readConfigFile;
    // The drop-file directory, for the reader the BBS type chooses.
    DropFileSource dropFiles;
    // `name` (matched in any letter case) is an existing directory.
    std::function<bool(const std::string& name)> isDirectory;
};

struct DoorConfigResult {
    enum class Outcome {
        localLogonWanted,  // LOCAL was asked for: the start-up prompts for the name
        dropFileRead,      // the caller's fields are filled from the drop file
        failed,            // `failure` says why; the start-up ends the program
    };
    Outcome outcome = Outcome::failed;
    std::optional<StartupError> failure;
    // dropFileRead with a locked port speed: the line the start-up writes on the
    // console ("■ Serial port locked at: 19200"); empty otherwise.
    std::string lockedSpeedLine;
};

// Reads the configuration into `call`. `words` are the command line's positional
// words (the program name and the --options of the line and ports left out):
// word 1 names the configuration file, word 2 LOCAL (any letter case) asks for a
// local logon.
//
// Lines 1 to 4 are taken whole (up to 255 characters, nothing trimmed); line 5 is
// a number token on that line, anything after it ignored; a missing line is empty,
// or 0 for line 5. On localLogonWanted `call` holds lines 2 to 5 as read (no
// backslash added, no BBS type tested, no drop file read); on dropFileRead it holds
// them, dropFilePath ending in a backslash, and the fields of the drop file. A
// failure before the drop file leaves `call` as it was; a drop-file reader's
// failure leaves lines 2 to 5 stored. A drop file read whole whose caller's name
// comes out empty (or blanks only) is a failure too, with the reader's own
// message for a file it cannot read; lines 2 to 5 stay stored, the drop file's
// fields do not. firstName is left to the caller (it follows the local logon's
// name too).
//
// `dropPath` (--drop), when not empty, replaces line 2: a directory is the drop
// file's directory; anything else is the drop file itself, whose directory is
// the one it is in and whose name must be the BBS type's drop file (in any
// letter case), or the start-up fails saying which file the type reads; when
// nothing at all is there, it fails saying there is no such directory.
//
// `names` chooses the name in use (NameChoice): userName is then the handle or
// the real name. NameChoice::handle for a BBS type whose drop file has no
// handle is a failure ("■ ERROR: --names=handle, but SFDOORS.DAT has no
// handle!"), found before the drop file is read.
DoorConfigResult readDoorConfig(const std::vector<std::string>& words, const DoorConfigFiles& files,
                                DoorCall& call, std::string_view dropPath = {},
                                NameChoice names = NameChoice::boardDefault);

// The BBS types in the order they are matched, and the reader of each.
using DropFileReader = std::optional<StartupError> (*)(DoorCall&, const DropFileSource&);
struct BbsType {
    std::string_view keyword;   // as line 1 reads after upper-casing, matched whole
    std::string_view dropFile;  // the file the reader looks for first
    DropFileReader reader;
    // How the reader words a file it cannot read, for the failures found after
    // it (a drop file with no caller's name in it).
    drop_files_detail::ReadWording wording = drop_files_detail::ReadWording::standard;
    bool hasHandle = false;        // the drop file gives the caller's handle too
    bool handleByDefault = false;  // and the BBSes that write it show callers by it
};
extern const std::vector<BbsType> kBbsTypes;

// The reader of BBS type `line1` (upper-cased here, then matched whole and exactly);
// nullptr when it names none.
const BbsType* findBbsType(std::string_view line1);

// `userName` up to, not including, its first blank; all of it when it has none.
std::string firstName(std::string_view userName);

// "■ Serial port locked at: {speed}", the speed in decimal.
std::string lockedSpeedLine(std::int32_t lockedSpeed);

}  // namespace zentar::door
