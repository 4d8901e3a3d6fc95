#pragma once
// The door kit's one record of the caller, the BBS and the connection. The kit
// fills it at start-up (configuration file, drop file or local logon); the game and
// the rest of the kit read it. The initial values are what a local logon leaves.

#include <cstdint>
#include <optional>
#include <string>

namespace zentar::door {

struct CallTime {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t hundredths = 0;
};

// The caller's line as DOOR32.SYS describes it. BBSes fill these lines
// unreliably, so the start-up uses them only when the command line names no line.
struct HandedOverLine {
    std::int32_t commType = 0;  // 0 local, 1 serial, 2 telnet (a socket)
    std::int32_t handle = -1;   // the socket's descriptor number (line 2)
    std::int32_t speed = 0;     // the speed of a remote call, never 0
};

struct DoorCall {
    std::string userName;  // the name in use: real name or handle (NameChoice)
    // The caller's handle (alias), where the drop file has one (DOOR32.SYS line 7,
    // DOOR.SYS line 36, CHAIN.TXT line 2); empty otherwise. The start-up makes it
    // userName when the handle is the name in use.
    std::string userHandle;
    // The BBS's node the caller is on, where the drop file says (DOOR32.SYS line
    // 11, DOOR.SYS line 4) and it is a number above 0; 0 when it does not. It
    // names the console socket in a directory of them (--console=DIR/).
    std::int32_t nodeNumber = 0;
    std::string firstName;     // userName up to its first blank
    std::string programTitle;  // set by the game; centred on the status line
    std::string userLocation;  // city, where the drop file has one
    std::string userPhone;     // phone number, where the drop file has one
    bool ansiEnabled = true;   // the caller's terminal takes ANSI sequences
    std::int16_t securityLevel = 0;
    std::int32_t baudRate = 0;           // 0 = local call: output goes to the console only
    std::int16_t timeLimitMinutes = 60;  // minutes allowed, counted from callStart
    std::string bbsName;                 // configuration line 3
    std::string sysopName;               // configuration line 4
    std::int32_t lockedSpeed = 0;        // configuration line 5; 0 = port speed not locked
    std::string dropFilePath;            // configuration line 2, ending in a backslash
    std::int16_t commPort = 0;           // 1 to 4 open a port; anything else: no port
    CallTime callStart;                  // time of day at the end of start-up
    // Set by the DOOR32.SYS reader only; the other drop files name a COM port.
    std::optional<HandedOverLine> handedOverLine;

    // A caller on a line (a baud rate from the drop file); false for a local call.
    bool isRemote() const { return baudRate != 0; }
};

}  // namespace zentar::door
