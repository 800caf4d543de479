#include "platform/shell_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/regular_file.h"

namespace rattlebone {
namespace {

// What leaves the shell: exit itself, with the status given, if any.
constexpr char kExitWord[] = "EXIT() { exit \"$@\"; }\n";

// `text` as one word of the shell's language, whatever its bytes.
std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The value of NAME in `environment`; none when it is not set.
std::optional<std::string> valueOf(const std::vector<std::string>& environment,
                                   const std::string& name) {
    for (const std::string& entry : environment)
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    return std::nullopt;
}

}  // namespace

ShellStart::Kind ShellStart::kindOf(const std::string& program) {
    const std::string name = baseName(program);
    if (name == "bash") return Kind::kBash;
    for (const char* posix : {"sh", "dash", "ash", "ksh", "ksh93", "mksh", "posh"})
        if (name == posix) return Kind::kPosix;
    return Kind::kOther;
}

std::string ShellStart::exitWord(const std::string& program) {
    return kindOf(program) == Kind::kOther ? "exit" : "EXIT";
}

ShellStart::ShellStart(const std::string& program, const std::vector<std::string>& environment)
    : arguments_{program}, environment_(environment) {
    const Kind kind = kindOf(program);
    if (kind == Kind::kBash) {
        // In place of ~/.bashrc, which an interactive bash reads otherwise.
        if (write("if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + std::string(kExitWord)))
            arguments_.insert(arguments_.end(), {"--rcfile", file_});
    } else if (kind == Kind::kPosix) {
        // The sysop's ENV, expanded as the shell expands it, is read first;
        // ENV is then as the sysop had it, for the shells started from this
        // one.
        const std::optional<std::string> env = valueOf(environment, "ENV");
        std::string text = env ? "ENV=" + quoted(*env) + "; export ENV\n" : "unset ENV\n";
        text +=
            "eval \"rattlebone_env=\\\"${ENV:-}\\\"\"\n"
            "if [ -n \"$rattlebone_env\" ] && [ -r \"$rattlebone_env\" ]; then\n"
            "    . \"$rattlebone_env\"\n"
            "fi\n"
            "unset rattlebone_env\n";
        if (write(text + kExitWord)) {
            std::erase_if(environment_,
                          [](const std::string& entry) { return entry.starts_with("ENV="); });
            environment_.push_back("ENV=" + file_);
        }
    }
}

ShellStart::~ShellStart() {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!directory_.empty()) ::rmdir(directory_.c_str());
}

bool ShellStart::write(const std::string& text) {
    const std::string temporary = valueOf(environment_, "TMPDIR").value_or("");
    // mkdtemp makes the directory for the door's user alone (mode 0700).
    std::string pattern = (temporary.starts_with('/') ? temporary : std::string("/tmp")) +
                          "/rattlebone-shell.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    directory_ = pattern;
    const std::string path = directory_ + "/start";
    const bool whole = RegularFile::createPrivate(path, text, false) == 0;
    if (!whole) {
        ::rmdir(directory_.c_str());
        directory_.clear();
        return false;
    }
    file_ = path;
    return true;
}

}  // namespace rattlebone
