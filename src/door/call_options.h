#pragma once

#include <string>

namespace rattlebone {

// What the command line asks of a call beside the configuration path.
struct CallOptions {
    // Replaces configuration line 4 when not empty, so that one configuration
    // file serves every node of a board.
    std::string dropFilePath;
    // Everything sent to the caller goes out as UTF-8 instead of code page 437.
    bool utf8 = false;
    // The caller's line is a raw telnet connection: the door is the telnet
    // server on it.
    bool telnet = false;
};

}  // namespace rattlebone
