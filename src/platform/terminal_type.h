#pragma once

namespace rattlebone {

// True when the terminal on `descriptor` has a terminfo entry (from TERM),
// found without starting a screen on it or writing anything to it.
bool terminalTypeKnown(int descriptor);

}  // namespace rattlebone
