#pragma once

#include <string>

#include "call/call_context.h"
#include "runtime/key_traps.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;
class LineEditor;
class StatusBar;
class SerialLink;
class TimeKeeper;
class ClosingSequence;
class CallerKeys;

// The sysop's hot keys: Alt+D drops to a command shell, F10 sends the
// caller back to the BBS, F7 opens a chat with the caller.
class SysopKeys {
  public:
    static constexpr int kChatPause = 200;

    SysopKeys(RuntimeServices& runtime, CallContext& call, KeyTraps& traps, Terminal& terminal,
              LineEditor& editor, StatusBar& statusBar, SerialLink& link, TimeKeeper& timeKeeper,
              ClosingSequence& closing, CallerKeys& callerKeys);

    void arm();
    void dropToDos();
    [[noreturn]] void returnToBbs();
    void chat();

  private:
    void chatLoop();
    void echoChat(const std::string& key);
    void eraseChat();

    RuntimeServices& runtime_;
    CallContext& call_;
    KeyTraps& traps_;
    Terminal& terminal_;
    LineEditor& editor_;
    StatusBar& statusBar_;
    SerialLink& link_;
    TimeKeeper& timeKeeper_;
    ClosingSequence& closing_;
    CallerKeys& callerKeys_;
    float savedRemaining_ = 0;
    std::string savedPendingLine_;
};

}  // namespace rattlebone
