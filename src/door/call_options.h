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
    // A drop file that says the call is local is the sysop's own logon at
    // this terminal, with the local screen and the hot keys. Without it such
    // a call is a caller on standard input and output: boards write "local"
    // for remote callers of doors that run on standard I/O, and no caller
    // may ever reach a sysop's hot key.
    bool localLogon = false;
    // The caller's line is a raw telnet connection: the door is the telnet
    // server on it.
    bool telnet = false;
    // The board's node this call runs on, in place of the drop file's ("":
    // the drop file's, if it names one).
    std::string node;
    // The call log, in place of rattlebone.log in the door's directory.
    std::string logPath;
    // The ledger and the bulletins know the caller by the real name where
    // the drop file has both a real name and an alias (DOOR.SYS, DOOR32.SYS),
    // as a ledger kept from before the alias was used does.
    bool realNames = false;
    // Where the standings' web page goes after every stored play (its JSON
    // file beside it); "" for none.
    std::string webPage;
};

}  // namespace rattlebone
