#pragma once

#include <string>

#include "door/bbs_software.h"
#include "line/telnet_role.h"

namespace rattlebone {

// What the command line asks of a call beside the configuration path.
struct CallOptions {
    // Replaces configuration line 4 when not empty, so that one configuration
    // file serves every node of a board.
    std::string dropFilePath;
    // The caller's terminal speaks UTF-8 instead of code page 437: what is
    // sent goes out as UTF-8, and what the caller types is read as UTF-8.
    bool utf8 = false;
    // The door's terminal is the sysop's console: the local screen, the
    // status bar and the hot keys are there, and a drop file that says the
    // call is local is the sysop's own logon. Never inferred: without it a
    // call from a drop file draws and reads nothing of the sysop's (on a
    // Linux board the door's terminal is the caller's, or the board's
    // pipe), and a drop file's local mark is a caller on standard input and
    // output.
    bool console = false;
    // What the caller's line speaks: bytes as they come unless told
    // otherwise (--telnet: the door is the telnet server; --telnet-answer:
    // the board hands the door its own telnet connection).
    TelnetRole telnet = TelnetRole::kNone;
    // --rlogin: the door's standard input and output is a connection from a
    // board's rlogin gateway, which names the caller (no drop file is
    // read); only the boards listed in `boardsPath` (--boards) may connect.
    bool rlogin = false;
    std::string boardsPath;
    // The board that wrote the drop file: which of its lines name the
    // caller, and in what unit it writes the time left.
    BbsSoftware bbs = BbsSoftware::kGeneric;
    // The board's node this call runs on, in place of the drop file's ("":
    // the drop file's, if it names one).
    std::string node;
    // The call log, in place of rattlebone.log in the door's directory.
    std::string logPath;
    // The ledger and the bulletins know the caller by the real name where
    // the drop file holds one beside the board's name for the caller
    // (DOOR.SYS line 10, DOOR32.SYS line 6), as a ledger kept from before
    // the alias was used does.
    bool realNames = false;
    // A LOCAL game played for practice: the sysop's record is read, never
    // written, no play is refused for today's count, and no bulletin or web
    // page is made (see PlayerLedger::practise).
    bool practice = false;
    // --login: the caller logs in as a player of the door's own (see
    // CallerLogin) instead of being the one a drop file names; only with
    // --telnet, where no board is in front.
    bool login = false;
    // Where the standings' web page goes after every stored play (its JSON
    // file beside it); "" for none.
    std::string webPage;
    // A member board's league file (--league): the web page carries the
    // league, and every call that stores a play sends the board's
    // standings to the league's hub; "" for none.
    std::string leagueFile;
};

}  // namespace rattlebone
