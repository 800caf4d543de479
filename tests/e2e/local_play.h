#pragma once

// A LOCAL play of the built door, the shortest that stores one.

#include <string>
#include <vector>

#include "support/door_process.h"

namespace rattlebone::testing {

// Starts the door with `arguments` (which end in LOCAL), answers the ANSI
// question, presses ENTER at the title and Q at the first bet, which
// stores the play; standard error is captured. The door is left ending.
void playLocalOnce(DoorProcess& door, const std::vector<std::string>& arguments);

}  // namespace rattlebone::testing
