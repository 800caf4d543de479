#include "call/serial_link.h"

#include "call/door_exit.h"

namespace rattlebone {

SerialLink::SerialLink(RuntimeServices& runtime, CallContext& call, DoorExit& exit)
    : runtime_(runtime), call_(call), exit_(exit) {}

std::string SerialLink::openString() const {
    return call_.comPort + ":" + call_.portSpeed + call_.lineSettings;
}

void SerialLink::openLink() {
    runtime_.serial().setTelnet(call_.telnet);
    runtime_.serial().open(openString());
    call_.lineKind = runtime_.serial().kind();
}

bool SerialLink::isOpen() const {
    return runtime_.serial().isOpen();
}

void SerialLink::checkCarrier() {
    if (call_.local) return;
    // A port with no UART register numbers (an RBBS port other than COM1
    // and COM2): port 0 is no register and is never read, so the line
    // itself is asked whether the caller has hung up.
    if (call_.modemStatusPort == 0) {
        if (runtime_.serial().isOpen() && runtime_.serial().lineDropped()) carrierLost();
        return;
    }
    if (runtime_.ioPorts().in(call_.modemStatusPort) >= kCarrierDetect) return;
    carrierLost();
}

void SerialLink::carrierLost() {
    ConsoleModel& console = runtime_.console();
    console.setWindow(1, 25);
    console.clearWindow();
    int column = (51 - static_cast<int>(call_.bbsName.size())) / 2;
    for (int i = 0; i < 4; ++i) console.newLine();
    console.setColour(12, 0);
    console.tabTo(column);
    console.printLine("Carrier Dropped - Returning to " + call_.bbsName);
    runtime_.files().closeAll();
    runtime_.serial().close();
    exit_.exitDoor(ExitStatus::kCarrierLost);
}

void SerialLink::raiseDtr() {
    if (call_.modemControlPort == 0) return;
    std::uint8_t control = runtime_.ioPorts().in(call_.modemControlPort);
    runtime_.ioPorts().out(call_.modemControlPort, control | kDtr);
}

}  // namespace rattlebone
