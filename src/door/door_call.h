#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "call/exit_status.h"
#include "door/call_league.h"
#include "door/call_log.h"
#include "door/call_options.h"
#include "door/call_parts.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

// One call of the door: owns the call's parts and runs the fixed start-up
// sequence over them through the game to one of the ways a call ends.
class DoorCall {
  public:
    explicit DoorCall(RuntimeServices& runtime, CallOptions options = {});

    // True when the command line asks for a game at the sysop's own
    // terminal ("LOCAL" in any letter case).
    static bool isLocalCommandLine(std::string_view commandLine);

    // Runs the call to its end and returns the status for the BBS.
    ExitStatus run();

    // What the sysop is to be told on standard error once the call has
    // ended and the terminal is given back (see CallContext::endNotes).
    const std::vector<std::string>& endNotes() const { return parts_.context.endNotes; }

    // For a game at the sysop's own terminal that reached the ledger, one
    // line for the sysop's standard output once the screen is closed:
    // "SYSOP: account 1650, 1 of 3 plays today" ("SYSOP: account 1650, a
    // practice game, nothing stored" for --practice). "" for any other call
    // (a remote call's standard output may be the caller's line).
    const std::string& localSummary() const { return localSummary_; }

  private:
    void runDoor();
    void configuredSteps();
    // A call the drop file says is local, without --console: the caller on
    // the door's standard input and output.
    void takeCallerOnStandardStreams();
    // --login: the caller on the door's standard input and output, named
    // by the login (CallerLogin) instead of a drop file.
    void takeLoginCaller();
    // --console, but the caller's line is the door's own terminal: the call
    // ends before either side is drawn (status 64).
    [[noreturn]] void consoleTakenByCaller();
    // Refuses outputs that would land on a file the door keeps (see
    // OutputPaths): an option that names one ends the call (status 64).
    void checkOutputs(const std::string& configPath);
    // Reads the league file of --league; a hub's ends the call (status 64).
    void startLeague();
    // The call log's start line, once: written when the outputs are found
    // sound, or at the end of a call that ended before.
    void logStart();
    // Opens the caller's line; a failure names the line, or the drop-file
    // kind of the configuration when it is none the door reads.
    void openLink(const std::string& configPath);
    // A drop file's local call, taken as the sysop's logon, needs the
    // local screen: without one the call ends as a LOCAL game would.
    [[noreturn]] void localLogonWithoutTerminal();
    // Asks the caller, unless the line has told already (ansiKnown_).
    void askAnsi();
    void onSignal(int signal);
    // Stores a play the call ended in the middle of; what kept it from
    // being stored, for the call log, or "".
    std::string storeBegunPlay();
    // The call log's end line and the LOCAL summary, once the call has
    // ended (every end comes through run()).
    void callEnded(ExitStatus status, const std::string& why = {}, const std::string& league = {});
    CallLog::Standing standing() const;

    RuntimeServices& runtime_;
    CallOptions options_;
    CallParts parts_;
    CallLog log_;
    CallLeague league_;
    bool started_ = false;  // past the empty command line: the call is logged
    bool admitted_ = false;
    bool ansiKnown_ = false;  // the rlogin handshake names an ANSI terminal
    bool logStarted_ = false;
    bool logRefused_ = false;  // --log names a file the door keeps
    double accountAtCheckIn_ = 0;
    std::string localSummary_;
};

}  // namespace rattlebone
