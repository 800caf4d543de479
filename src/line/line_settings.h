#pragma once

namespace rattlebone {

// What an open string asks of the line, after the port name.
struct LineSettings {
    long speed = 0;              // bits per second; 0 keeps the line's present speed
    char parity = 'N';           // 'N', 'E' or 'O'
    int dataBits = 8;            // 7 or 8
    int stopBits = 1;            // 1 or 2
    bool clearToSend = false;    // CS: hardware flow control on a line with modem signals
    bool dataSetReady = false;   // DS: accepted, no effect
    bool carrierDetect = false;  // CD: accepted, no effect
};

}  // namespace rattlebone
