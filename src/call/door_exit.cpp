#include "call/door_exit.h"

#include "call/serial_link.h"
#include "platform/door_failure.h"

namespace rattlebone {

void DoorExit::exitDoor(ExitStatus status) {
    runtime_.files().closeAll();
    runtime_.serial().close();
    try {
        link_.raiseDtr();
    } catch (const DoorFailure&) {
        // The call is ending anyway; a port that cannot be written keeps
        // whatever DTR it had.
    }
    runtime_.present();
    throw CallEnded{status};
}

}  // namespace rattlebone
