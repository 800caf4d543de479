/*
 * Prints two farewell lines, then hands the status to the exit.
 */
#include "terminal/closing_sequence.h"

#include "call/door_exit.h"
#include "terminal/terminal.h"

namespace rattlebone {

void ClosingSequence::closeDoor(ExitStatus status) {
    terminal_.print("Closing ", 11);
    terminal_.print(programName_, 14);
    terminal_.printLine();
    terminal_.print("Now Returning to BBS", 10);
    terminal_.printLine();
    // Must come last and never return, since closeDoor is declared [[noreturn]].
    exit_.exitDoor(status);
}

}  // namespace rattlebone
