#pragma once
// The door kit's one record of the caller, the BBS and the connection. The kit
// fills it at start-up (configuration file, drop file or local logon); the game and
// the rest of the kit read it. The initial values are what a local logon leaves.

#include <cstdint>
#include <string>

namespace zentar::door {

struct CallTime {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t hundredths = 0;
};

inline constexpr std::uint16_t kColourVideoSegment = 0xB800;
inline constexpr std::uint16_t kMonochromeVideoSegment = 0xB000;

struct DoorCall {
    std::string userName;      // full name, from the drop file or the local logon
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
    std::uint16_t videoSegment = kColourVideoSegment;
};

}  // namespace zentar::door
