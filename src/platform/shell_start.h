#pragma once

#include <string>
#include <vector>

namespace rattlebone {

// How the sysop's shell is started so that EXIT, the word the door's banner
// gives, leaves it as exit does, without a change to the sysop's own files:
// bash reads a start-up file of the door's (--rcfile) that reads the
// sysop's ~/.bashrc first; a POSIX shell (sh, dash, ash, ksh, mksh, posh)
// reads it through ENV, and it reads the sysop's own ENV file and puts ENV
// back. The file is the door's alone (mode 0600, in a directory of its own
// made for it) and is removed with this object. Any other shell is started
// as it is, and the banner says exit.
class ShellStart {
  public:
    // `environment`: the door's, NAME=VALUE each. The start-up file's
    // directory is made in TMPDIR (when it is a full path), else in /tmp.
    ShellStart(const std::string& program, const std::vector<std::string>& environment);
    ~ShellStart();
    ShellStart(const ShellStart&) = delete;
    ShellStart& operator=(const ShellStart&) = delete;

    // The word that leaves a shell started as `program`: EXIT for the shells
    // above, else exit.
    static std::string exitWord(const std::string& program);

    // The shell's arguments, its name first, and its environment.
    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::vector<std::string>& environment() const { return environment_; }
    // The start-up file ("" when none could be made, or for another shell:
    // the shell starts as it is).
    const std::string& startFile() const { return file_; }

  private:
    enum class Kind { kOther, kBash, kPosix };
    static Kind kindOf(const std::string& program);
    // Makes the directory and writes `text` to the file in it; false, with
    // nothing left behind, when either cannot be made.
    bool write(const std::string& text);

    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::string directory_;
    std::string file_;
};

}  // namespace rattlebone
