#pragma once
// The drop-file readers: one per BBS type, each filling the caller's fields of
// DoorCall from the file its BBS writes into `call.dropFilePath`.
//
// REQUIRES (every reader): `call.dropFilePath` ends in a backslash, as the
// configuration step leaves it. The file is reached through `files`.
//
// A reader either stores every field of its format and returns no error, or
// returns the message that ends the start-up and leaves `call` exactly as it was.
// The fields a reader can store: userName, userLocation, userPhone, ansiEnabled,
// securityLevel, baudRate, timeLimitMinutes, commPort; a field its format does not
// have keeps its value. A text file that ends early is no failure (missing text
// lines read as empty, missing numbers as 0); a number that is not a whole number,
// a disk error, and a binary record shorter than its size are.

#include <optional>
#include <string>

#include "door/door_call.hpp"
#include "door/drop_files_source.hpp"

namespace zentar::door {

// Why the start-up cannot go on: the console message, without the two bells and
// the line end that the start-up puts around it.
struct StartupError {
    std::string message;
    bool operator==(const StartupError&) const = default;
};

// DOOR.SYS (BBS type GAP).
[[nodiscard]] std::optional<StartupError> readDoorSys(DoorCall& call, const DropFileSource& files);
// PCBOARD.SYS and the caller's record of USERS (BBS type PCB).
[[nodiscard]] std::optional<StartupError> readPcboardSys(DoorCall& call,
                                                         const DropFileSource& files);
// SFDOORS.DAT (BBS type SF).
[[nodiscard]] std::optional<StartupError> readSfdoorsDat(DoorCall& call,
                                                         const DropFileSource& files);
// DORINFO1.DEF (BBS type RBBS).
[[nodiscard]] std::optional<StartupError> readDorinfoDef(DoorCall& call,
                                                         const DropFileSource& files);
// CALLINFO.BBS (BBS type WC).
[[nodiscard]] std::optional<StartupError> readCallinfoBbs(DoorCall& call,
                                                          const DropFileSource& files);
// HALVIK.SYS (BBS type HALVIK).
[[nodiscard]] std::optional<StartupError> readHalvikSys(DoorCall& call,
                                                        const DropFileSource& files);
// CHAIN.TXT (BBS type WWIV).
[[nodiscard]] std::optional<StartupError> readChainTxt(DoorCall& call, const DropFileSource& files);

// Removes the padding of a fixed-width PCB text field from the start and then the
// end of `text`, in place; a text of padding only becomes empty. Padding is the
// blank (32) and also the NUL byte (0), which some BBSes pad these fields with;
// both inside the text are kept.
void trimBlanks(std::string& text);

// Size of the PCBOARD.SYS record and of one USERS record.
inline constexpr std::size_t kPcboardSysSize = 128;
inline constexpr std::size_t kUsersRecordSize = 400;

}  // namespace zentar::door
