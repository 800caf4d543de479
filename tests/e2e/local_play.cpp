/*
 * Each key is sent only after the screen that asks for it has shown, and a wait that fails returns
 * from this function alone, so the calling test has to check for fatal failures itself.
 */
#include "local_play.h"

#include <gtest/gtest.h>

#include "call_helpers.h"

namespace rattlebone::testing {

void playLocalOnce(DoorProcess& door, const std::vector<std::string>& arguments) {
    PtyTerminal& term = door.console();
    door.captureStandardError();
    door.start(arguments);
    ASSERT_TRUE(door.waitForConsole("Do you want ANSI? (y/n):")) << term.dump();
    term.send("y\r");
    ASSERT_TRUE(door.waitForConsole(kPressEnter)) << term.dump();
    term.send("\r");
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << term.dump();
    term.send("q\r");
}

}  // namespace rattlebone::testing
