/*
 * Lets the caller into a play when the ledger's check-in accepts them, and otherwise shows the
 * refusal, pauses and closes the door.
 */
#include "game/admission.h"

#include "ledger/player_ledger.h"
#include "runtime/key_traps.h"
#include "terminal/closing_sequence.h"
#include "terminal/terminal.h"

namespace rattlebone {

void Admission::checkIn() {
    // The colour prints from here on are bright.
    terminal_.brightOn = true;
    if (!ledger_.checkIn()) refuse();
}

void Admission::refuse() {
    terminal_.clearScreen();
    terminal_.print("I'm sorry, you have used all of your plays today. Try again tomorrow.", 12);
    terminal_.printLine();
    traps_.busyPause(kRefusalPauseSteps);
    // Must be set before closeDoor, as control does not come back from it.
    call_.endCause = "no plays left";
    closing_.closeDoor();
}

}  // namespace rattlebone
