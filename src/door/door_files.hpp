#pragma once
// The files of the start-up on disk: the configuration file by the name typed on
// the command line and the drop files in their directory, both through the
// platform's file layer, so a name matches whatever its letter case on disk and a
// failure carries its DOS error number.

#include "door/door_config.hpp"

namespace zentar::door {

DoorConfigFiles diskDoorConfigFiles();

// Reads the file `name` whole (up to kMaxTextFileBytes), opened for reading
// without denying anyone, the name matched in any letter case.
FileRead readDiskFile(const std::string& name);

}  // namespace zentar::door
