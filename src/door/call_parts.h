#pragma once

#include "call/call_context.h"
#include "call/door_config.h"
#include "call/door_exit.h"
#include "call/serial_link.h"
#include "door/call_options.h"
#include "game/admission.h"
#include "game/caller_login.h"
#include "game/craps_game.h"
#include "game/dice_view.h"
#include "game/instructions_page.h"
#include "game/title_screen.h"
#include "ledger/player_ledger.h"
#include "runtime/key_traps.h"
#include "runtime/runtime_services.h"
#include "standings/bulletin_publisher.h"
#include "standings/standings_page.h"
#include "supervision/call_supervisor.h"
#include "supervision/error_trap.h"
#include "supervision/sysop_keys.h"
#include "supervision/time_keeper.h"
#include "terminal/caller_keys.h"
#include "terminal/closing_sequence.h"
#include "terminal/line_editor.h"
#include "terminal/status_bar.h"
#include "terminal/terminal.h"

namespace rattlebone {

// Every part of one call, each built once and wired to the parts it works
// with. The parts refer to each other, so they are declared (and built) in
// an order where each one is constructed after what it uses at once; a part
// may hold a reference to one declared later (the exit to the link, the
// status bar to the terminal) as long as it does not use it while being
// built. Fixed in place: the parts hold references into the struct.
struct CallParts {
    explicit CallParts(RuntimeServices& runtime, const CallOptions& options = {});
    CallParts(const CallParts&) = delete;
    CallParts& operator=(const CallParts&) = delete;

    KeyTraps keyTraps;
    CallContext context;
    // Filled at start-up; the ledger reads its bulletin file names from here.
    DoorConfig config;
    // The web page of the standings (--web) and the board's name on it.
    StandingsPage::Target webPage;
    DoorExit doorExit;
    SerialLink link;
    StatusBar statusBar;
    TimeKeeper timeKeeper;
    CallSupervisor supervisor;
    Terminal terminal;
    // The caller's keys, decoded once for the whole call and read by line
    // input and the chat alike.
    CallerKeys callerKeys;
    LineEditor editor;
    ClosingSequence closing;
    // The login of a --login call.
    CallerLogin login;
    ErrorTrap errorTrap;
    SysopKeys sysopKeys;
    // The game.
    BulletinPublisher bulletins;
    PlayerLedger ledger;
    Admission admission;
    DiceView diceView;
    InstructionsPage instructions;
    TitleScreen title;
    CrapsGame game;
};

}  // namespace rattlebone
