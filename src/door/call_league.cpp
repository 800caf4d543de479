#include "door/call_league.h"

#include <exception>

#include "call/failure_log.h"
#include "platform/door_failure.h"
#include "standings/league_send.h"
#include "standings/league_state.h"

namespace rattlebone {
namespace {

constexpr const char* kNextCall = "the next call that stores a play sends the standings";

}  // namespace

void CallLeague::told(const std::string& line) {
    FailureLog::noteExtraFailed(runtime_, call_, line);
}

std::string CallLeague::start(StandingsPage::Target& webPage) {
    if (file_.empty()) return {};
    FileService& files = runtime_.files();
    try {
        config_ = LeagueConfig::read(files, file_);
    } catch (const DoorFailure& failure) {
        told(failure.sysopLine() + "; the calls go on without the league");
        return {};
    }
    if (config_->isHub()) {
        config_.reset();
        return hubRefusal(file_);
    }
    if (webPage.file.empty()) return {};
    webPage.leaguePlaces = config_->top;
    try {
        webPage.league = LeagueState(files, runtime_.clock(), *config_).newestLeague();
    } catch (const DoorFailure& failure) {
        told(failure.sysopLine() + "; the web page goes without the league");
    }
    return {};
}

std::string CallLeague::hubRefusal(const std::string& file) {
    return "--league " + file +
           " is the hub's league file (role hub): the door sends a member board's standings; "
           "give --league the member's league file, or leave it out at the hub";
}

std::string CallLeague::afterCall(bool playStored) {
    if (file_.empty() || !playStored) return {};
    // A league file that could not be read was told at the start.
    if (!config_) return "failed";
    // The call is over: a signal now waits for the send to finish whole
    // rather than leave half an attach behind.
    KeyTraps::SignalHold hold(keyTraps_);
    try {
        return send();
    } catch (const DoorFailure& failure) {
        told(failure.sysopLine() +
             "; the play is stored, its standings not sent to the league's hub");
    } catch (const std::exception& error) {
        // The league is an extra: not even a fault of its own ends the call
        // otherwise than it would have ended.
        told(std::string("internal error in the league's send: ") + error.what() +
             "; the play is stored, its standings not sent to the league's hub");
    }
    return "failed";
}

std::string CallLeague::send() {
    const LeagueConfig& config = *config_;
    LeagueSend sender(runtime_.files(), runtime_.clock(), config);
    if (!sender.state().lock(kLockSeconds)) {
        told("the league's lock " + runtime_.files().shownPath(sender.state().lockFile()) +
             " stayed held for " + std::to_string(static_cast<int>(kLockSeconds)) +
             " s by a send or toss: the play is stored, and " + kNextCall);
        return "busy";
    }
    for (const LeagueSend::Sent& sent : sender.sendStandings()) {
        if (!sent.busy) continue;
        told("the outbound for the league's hub " + config.hub.address.text() +
             " is busy (its mailer is in a session, or a .bsy flag was left behind): the play "
             "is stored, and " +
             kNextCall);
        return "busy";
    }
    return "sent";
}

}  // namespace rattlebone
