#include <gtest/gtest.h>

#include "door/door_call.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

TEST(LocalCall, AnswersAnsiQuestionAndCloses) {
    ScriptedRuntime rt("LOCAL");
    // ANSI yes, ENTER at the title, quit at the first bet.
    rt.typeLocal("y\r\rq\r");
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_TRUE(call.context().ansi);
    EXPECT_TRUE(rt.screenContains("Closing Rattlebone"));
    EXPECT_TRUE(rt.screenContains("Now Returning to BBS"));
}

}  // namespace
}  // namespace rattlebone::testing
