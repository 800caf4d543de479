#pragma once

namespace rattlebone {

// What the door can make of the terminal on `descriptor`, from the terminfo
// entry TERM names, found without starting a screen on it or writing
// anything to it.
enum class TerminalType {
    kDrivable,        // a known type that can place the cursor anywhere
    kUnknown,         // no terminfo entry for TERM (or no TERM)
    kCannotPosition,  // a known type without cursor addressing (TERM=dumb)
};
TerminalType terminalTypeOf(int descriptor);

}  // namespace rattlebone
