#pragma once

#include <functional>
#include <string>

#include "call/call_context.h"
#include "call/door_exit.h"
#include "ledger/players_file.h"
#include "runtime/key_traps.h"
#include "runtime/runtime_services.h"
#include "terminal/caller_keys.h"
#include "terminal/line_editor.h"
#include "terminal/output_supervisor.h"
#include "terminal/terminal.h"

namespace rattlebone {

// The login of a caller with no board in front (`--telnet --login`): asks
// for a player name and a password or PIN, registers a new name (the
// password asked twice), and names the call's caller after it. The
// players are kept in PlayersFile.
//
// Three wrong answers (a wrong password, or a registration's two passwords
// that differ) end the call; after each the door waits 1, 2, then 4
// seconds. A name locked by its wrong answers (PlayersFile) or by the sysop
// is refused. Each prompt ends the call as an inactivity end when nothing is
// typed in kPromptSeconds, and a login takes kPrompts prompts at most.
// Nothing typed as a password is shown on either screen, and the editor's
// copy is wiped once it is checked.
class CallerLogin {
  public:
    static constexpr int kWrongAnswers = 3;
    static constexpr double kPromptSeconds = 60;
    static constexpr int kPrompts = 12;
    static constexpr std::size_t kShortestPassword = 4;
    static constexpr int kNameLength = 30;

    // Takes one line for the call log ("login caller=... "), never a password.
    using Log = std::function<void(const std::string& line)>;

    CallerLogin(RuntimeServices& runtime, CallContext& call, KeyTraps& traps, Terminal& terminal,
                LineEditor& editor, CallerKeys& callerKeys, OutputSupervisor& supervisor,
                DoorExit& exit)
        : runtime_(runtime),
          call_(call),
          traps_(traps),
          terminal_(terminal),
          editor_(editor),
          callerKeys_(callerKeys),
          supervisor_(supervisor),
          exit_(exit) {}

    Log log;

    // Returns with the caller logged in, the call's caller named; ends the
    // call otherwise.
    void logIn();

  private:
    std::string askName();
    // Reads a password into the editor's line, shown nowhere.
    void askSecret(const std::string& prompt);
    // True once the caller has given the name's password.
    bool checkPassword(const std::string& name, const std::string& hash);
    // True once the name is registered; false to ask for a name again.
    bool registerName(const std::string& name);
    // A wrong answer: counted, waited for, and the call's end at the last.
    void wrongAnswer(const std::string& why);
    [[noreturn]] void refuse(const std::string& name, const std::string& why,
                             const std::string& told);
    [[noreturn]] void end(const std::string& cause, ExitStatus status = ExitStatus::kOrderly);
    void pause(double seconds);
    void say(const std::string& text, int colour = 11);
    void countPrompt();
    std::int64_t now();
    PlayersFile players();
    void write(const std::string& line);

    RuntimeServices& runtime_;
    CallContext& call_;
    KeyTraps& traps_;
    Terminal& terminal_;
    LineEditor& editor_;
    CallerKeys& callerKeys_;
    OutputSupervisor& supervisor_;
    DoorExit& exit_;
    std::string name_;  // the name the caller gave last
    int wrong_ = 0;
    int prompts_ = 0;
};

}  // namespace rattlebone
