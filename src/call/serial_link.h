#pragma once

#include "call/call_context.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class DoorExit;

// The caller's line: opened once at start-up, watched for the carrier, and
// left with DTR asserted when the door ends.
class SerialLink {
  public:
    static constexpr std::uint8_t kCarrierDetect = 0x80;
    static constexpr std::uint8_t kDtr = 0x01;

    SerialLink(RuntimeServices& runtime, CallContext& call, DoorExit& exit);

    void openLink();
    bool isOpen() const;
    // Returns when the call is local or the carrier is present; otherwise
    // shows the carrier-lost screen and ends the call.
    void checkCarrier();
    void raiseDtr();

    // The open string: port, ":", port speed and line settings.
    std::string openString() const;

    // The caller is gone: the carrier-lost screen, then the end of the call.
    [[noreturn]] void carrierLost();

  private:
    RuntimeServices& runtime_;
    CallContext& call_;
    DoorExit& exit_;
};

}  // namespace rattlebone
