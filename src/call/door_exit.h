#pragma once

#include "call/call_ended.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class SerialLink;

// The last step of every call: close every file (the caller's line
// included), raise DTR, and end the call by unwinding to main.
class DoorExit {
  public:
    DoorExit(RuntimeServices& runtime, SerialLink& link) : runtime_(runtime), link_(link) {}

    [[noreturn]] void exitDoor(ExitStatus status);

  private:
    RuntimeServices& runtime_;
    SerialLink& link_;
};

}  // namespace rattlebone
