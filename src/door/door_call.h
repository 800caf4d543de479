#pragma once

#include <string_view>

#include "call/call_context.h"
#include "call/door_exit.h"
#include "call/exit_status.h"
#include "call/serial_link.h"
#include "door/call_options.h"
#include "door/door_config.h"
#include "game/craps_game.h"
#include "game/dice_view.h"
#include "game/instructions_page.h"
#include "game/player_ledger.h"
#include "game/title_screen.h"
#include "platform/key_traps.h"
#include "platform/runtime_services.h"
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

// One call of the door: owns the call's whole state and runs the fixed
// start-up sequence through the game to one of the ways a call ends.
class DoorCall {
  public:
    explicit DoorCall(RuntimeServices& runtime, CallOptions options = {});

    // True when the command line asks for a game at the sysop's own
    // terminal ("LOCAL" in any letter case).
    static bool isLocalCommandLine(std::string_view commandLine);

    // Runs the call to its end and returns the status for the BBS.
    ExitStatus run();

    void askAnsi();

    CallContext& context() { return call_; }
    Terminal& terminal() { return terminal_; }
    LineEditor& editor() { return editor_; }
    CallerKeys& callerKeys() { return callerKeys_; }
    TimeKeeper& timeKeeper() { return timeKeeper_; }
    StatusBar& statusBar() { return statusBar_; }
    ErrorTrap& errorTrap() { return errorTrap_; }
    KeyTraps& keyTraps() { return traps_; }
    const DoorConfig& config() const { return config_; }
    PlayerLedger& ledger() { return ledger_; }
    DiceView& diceView() { return diceView_; }
    InstructionsPage& instructions() { return instructions_; }
    TitleScreen& title() { return title_; }
    CrapsGame& game() { return game_; }

  private:
    void runDoor();
    void configuredSteps();
    // A call the drop file says is local, without --local-logon: the caller
    // on the door's standard input and output.
    void takeCallerOnStandardStreams();
    void onSignal(int signal);

    RuntimeServices& runtime_;
    CallOptions options_;
    KeyTraps traps_;
    CallContext call_;
    DoorConfig config_;
    DoorExit exit_;
    SerialLink link_;
    StatusBar statusBar_;
    TimeKeeper timeKeeper_;
    CallSupervisor supervisor_;
    Terminal terminal_;
    // The caller's keys, decoded once for the whole call and read by line
    // input and the chat alike.
    CallerKeys callerKeys_;
    LineEditor editor_;
    ClosingSequence closing_;
    ErrorTrap errorTrap_;
    SysopKeys sysopKeys_;
    // The game, built from the objects above.
    PlayerLedger ledger_;
    DiceView diceView_;
    InstructionsPage instructions_;
    TitleScreen title_;
    CrapsGame game_;
};

}  // namespace rattlebone
