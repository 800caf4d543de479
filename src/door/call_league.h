#pragma once

#include <optional>
#include <string>

#include "call/call_context.h"
#include "runtime/key_traps.h"
#include "runtime/runtime_services.h"
#include "standings/league_config.h"
#include "standings/standings_page.h"

namespace rattlebone {

// The league a member board's door takes part in (--league LEAGUEFILE):
// the newest league the board has goes on the call's web page, and after a
// call that stored a play the board's standings are queued for the hub
// through the mailer's outbound.
//
// Like the web page, the league is an extra: a league file that cannot be
// read, a key refused, an outbound or a lock held by another, a file that
// cannot be written fail nothing of the call and hold its end up no longer
// than the short wait for the league's lock. Each is told to the sysop
// (see FailureLog::noteExtraFailed) and the call goes on without it.
class CallLeague {
  public:
    // How long the end of a call waits for a send or toss that holds the
    // league's lock.
    static constexpr double kLockSeconds = 3;

    // `file` "" is no league.
    CallLeague(RuntimeServices& runtime, CallContext& call, KeyTraps& keyTraps, std::string file)
        : runtime_(runtime), call_(call), keyTraps_(keyTraps), file_(std::move(file)) {}

    // Reads the league file at the call's start and, when the call keeps a
    // web page, puts the newest league on it. A hub's league file is no
    // member's: the line for the sysop (a malformed command line), else "".
    std::string start(StandingsPage::Target& webPage);

    // Sends the standings after a call that stored a play; what became of
    // them, for the call log: "" for no league or no play stored, else
    // "sent", "busy" (the outbound or the league's lock held by another:
    // the next call sends them) or "failed".
    std::string afterCall(bool playStored);

    // Why --league may not name the hub's league file `file`.
    static std::string hubRefusal(const std::string& file);

  private:
    std::string send();
    void told(const std::string& line);

    RuntimeServices& runtime_;
    CallContext& call_;
    KeyTraps& keyTraps_;
    std::string file_;
    std::optional<LeagueConfig> config_;
};

}  // namespace rattlebone
