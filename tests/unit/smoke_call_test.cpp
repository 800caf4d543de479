#include <gtest/gtest.h>

#include "door/door_call.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

TEST(LocalCall, AnswersAnsiQuestionAndCloses) {
    ScriptedRuntime rt("LOCAL");
    // ANSI yes, ENTER at the title, quit at the first bet.
    rt.typeLocal("y\r\rq\r");
    bool sawBoard = false;
    rt.whenScreenShows("Rattlebonejamboree 1.5 by Morvantelish", [&] { sawBoard = true; });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_TRUE(sawBoard);  // the ANSI board
    EXPECT_TRUE(rt.screenContains("Closing Rattlebone"));
    EXPECT_TRUE(rt.screenContains("Now Returning to BBS"));
}

}  // namespace
}  // namespace rattlebone::testing
