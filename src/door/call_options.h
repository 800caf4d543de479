#pragma once

#include <string>

namespace rattlebone {

// What the command line asks of a call beside the configuration path.
struct CallOptions {
    // Replaces configuration line 4 when not empty, so that one configuration
    // file serves every node of a board.
    std::string dropFilePath;
    // The caller's terminal speaks UTF-8 instead of code page 437: what is
    // sent goes out as UTF-8, and what the caller types is read as UTF-8.
    bool utf8 = false;
};

}  // namespace rattlebone
