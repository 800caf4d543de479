#pragma once

namespace rattlebone {

class Terminal;
class LineEditor;

// The rules of the game, shown when the player answers "I" at a bet prompt.
class InstructionsPage {
  public:
    InstructionsPage(Terminal& terminal, LineEditor& editor)
        : terminal_(terminal), editor_(editor) {}

    // Clears the screen, shows the rules and waits for ENTER.
    void show();

  private:
    Terminal& terminal_;
    LineEditor& editor_;
};

}  // namespace rattlebone
