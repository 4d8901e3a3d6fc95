#pragma once
// The drop-file readers: one per BBS type, each filling the caller's fields of
// DoorCall from the file its BBS writes into `call.dropFilePath`.
//
// REQUIRES (every reader): `call.dropFilePath` ends in a backslash, as the
// configuration step leaves it. The file is reached through `files`.
//
// A reader either stores every field of its format and returns no error, or
// returns the message that ends the start-up and leaves `call` exactly as it was.
// The fields a reader can store: userName (the real name), userHandle,
// nodeNumber, userLocation, userPhone, ansiEnabled, securityLevel, baudRate,
// timeLimitMinutes, commPort; a field its format does not have keeps its value.
// The node is read leniently: a line that is not a number is node 0. A text file
// that ends early is no failure (missing text lines read as empty, missing
// numbers as 0); a number that is not a whole number, a disk error, and a binary
// record shorter than its size are.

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

// DOOR.SYS (BBS type GAP); also line 4, the node, and line 36, the alias of the
// long (52-line) form.
[[nodiscard]] std::optional<StartupError> readDoorSys(DoorCall& call, const DropFileSource& files);
// PCBOARD.SYS and the caller's record of USERS (BBS type PCB). Without USERS
// (a Linux BBS writes none) the caller comes from PCBOARD.SYS alone, with an
// empty location and phone and security level 0.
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
// CHAIN.TXT (BBS type WWIV); also line 2, the handle.
[[nodiscard]] std::optional<StartupError> readChainTxt(DoorCall& call, const DropFileSource& files);

// DOOR32.SYS (BBS type DOOR32), the one format that says how the caller is
// reached: line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the handle,
// line 3 the speed, line 6 the real name (userName), line 7 the handle
// (userHandle), line 8 the security level, line 9 the minutes left
// (timeLimitMinutes), line 10 the emulation (0 ASCII; 1 ANSI and 2 to 4, which
// fall back to ANSI, set ansiEnabled), line 11 the node. Lines 4 and 5 (BBS
// software, user record) are not used. Comm type 0 is a local call (baudRate 0);
// any other is remote at the speed of line 3, or at kDoor32RemoteSpeed when that
// is 0 or less. commPort is 0 and handedOverLine holds lines 1 to 3 for the
// start-up to choose the line.
[[nodiscard]] std::optional<StartupError> readDoor32Sys(DoorCall& call,
                                                        const DropFileSource& files);
inline constexpr std::int32_t kDoor32RemoteSpeed = 38400;

// Removes the padding of a fixed-width PCB text field from the start and then the
// end of `text`, in place; a text of padding only becomes empty. Padding is the
// blank (32) and also the NUL byte (0), which some BBSes pad these fields with;
// both inside the text are kept.
void trimBlanks(std::string& text);

// Size of the PCBOARD.SYS record and of one USERS record.
inline constexpr std::size_t kPcboardSysSize = 128;
inline constexpr std::size_t kUsersRecordSize = 400;

}  // namespace zentar::door
