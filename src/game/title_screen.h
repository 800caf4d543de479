#pragma once

namespace rattlebone {

class Terminal;
class LineEditor;
class KeyTraps;

// The title: the banner with the product name and version, then a picture
// of two dice drawn a row at a time with short pauses, then the press-ENTER
// prompt. Shown once per call, before the check-in.
class TitleScreen {
  public:
    // Steps of the pause after each picture row.
    static constexpr int kRowPauseSteps = 100;

    TitleScreen(Terminal& terminal, LineEditor& editor, KeyTraps& traps)
        : terminal_(terminal), editor_(editor), traps_(traps) {}

    void show();

  private:
    Terminal& terminal_;
    LineEditor& editor_;
    KeyTraps& traps_;
};

}  // namespace rattlebone
