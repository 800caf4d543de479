#pragma once

#include <string>

#include "call/call_context.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;

// The sysop's two-row status bar on local rows 24 and 25 (bright white on
// blue), which the caller never sees, with its minutes-left clock. Its
// one-row form, for a terminal of 24 rows, is kept beside it on the console
// (ConsoleModel::setShortBar), with the same facts and the same clock.
class StatusBar {
  public:
    StatusBar(RuntimeServices& runtime, CallContext& call, Terminal& terminal);

    // Clears the whole local screen and draws the bar.
    void drawStatusBar();
    // Draws the bar again over a window whose rows 1 to 23 are kept as they
    // are (a screen put back after the sysop's shell): the cursor stays
    // where it was, and the caller's line after the bar goes on from there.
    void redrawOverWindow();
    void refreshClock();
    // The same refresh for a prompt that waits: the console's colour, in
    // which the prompt echoes what is typed, stays as it was.
    void refreshClockKeepingColour();
    // Seconds from now until the minutes-left text changes (at the first
    // whole second of a new minute left); RuntimeServices::kForever before
    // the bar is drawn.
    double secondsUntilClockChanges();

    // The minutes-left text for the current moment.
    std::string minutesLeftText();

    // The one-row bar's 80 characters: the name (its padding left out, cut
    // where it would reach the rest), the title where there is room for it,
    // then at the right the speed, the minutes left and the hot keys.
    static std::string shortBarText(const std::string& name, const std::string& title,
                                    const std::string& speed, const std::string& minutes);

  private:
    void printMinutes(const std::string& text);
    // Rows 24 and 25, leaving the window at rows 1 to 23.
    void paintBar();
    void sendBlankLine();
    // The one-row bar as the two rows now stand.
    void setShortBar();

    RuntimeServices& runtime_;
    CallContext& call_;
    Terminal& terminal_;
    std::string shownMinutesLeft_;
    bool drawn_ = false;
};

}  // namespace rattlebone
