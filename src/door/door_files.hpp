#pragma once
// The files of the start-up on disk: the configuration file by the name typed on
// the command line and the drop files in their directory, both through the
// platform's file layer, so a name matches whatever its letter case on disk and a
// failure carries its DOS error number.

#include "door/door_config.hpp"

namespace zentar::door {

DoorConfigFiles diskDoorConfigFiles();

}  // namespace zentar::door
