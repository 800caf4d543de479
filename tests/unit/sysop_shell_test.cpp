#include "platform/sysop_shell.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/scratch_directory.h"

namespace rattlebone {
namespace {

// A shell that stops a job of its own and exits at once, leaving the stop
// perhaps not yet acted on when the door looks at what the shell has left.
class StoppedJobAtExit : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = dir_ + "/shell";
        std::ofstream(script_) << "#!/bin/sh\nnice -n 19 sleep 62 &\necho $! > " << dir_
                               << "/job\nkill -STOP $!\nexit 0\n";
        ASSERT_EQ(::chmod(script_.c_str(), 0700), 0);
        // On one processor the job waits for the shell and the door to give
        // way before it can act on its stop, as under load.
        ASSERT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    void TearDown() override { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    pid_t job() const {
        int pid = 0;
        std::ifstream(dir_ + "/job") >> pid;
        return static_cast<pid_t>(pid);
    }

    testing::ScratchDirectory scratch_{"rattlebone-shell"};
    std::string dir_ = scratch_.path().string();
    std::string script_;
    cpu_set_t saved_{};
};

TEST_F(StoppedJobAtExit, TheJobIsHungUpEveryRound) {
    SysopShell shell;
    SysopShell::CallWatch call;
    call.gone = [] { return false; };
    call.woken = [] {};
    for (int round = 0; round < 100; ++round) {
        ASSERT_FALSE(shell.run(script_, call).has_value());
        const pid_t pid = job();
        ASSERT_GT(pid, 0);
        // The job is the door's once its shell has gone. Hung up and
        // continued, it ends; left alone, it is found stopped.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        if (WIFSTOPPED(status)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "round " << round << ": the stopped job was left stopped";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "round " << round;
    }
}

}  // namespace
}  // namespace rattlebone
