#pragma once

#include <string>
#include <vector>

#include "platform/path_clash.h"

namespace rattlebone {

// Where the ledger is, and the files the door keeps beside it (the lock
// file, the score bulletins): the door's directory, which is the current
// one, or the one a --ledger path names.
struct LedgerPlace {
    std::string directory;   // "" for the current directory
    std::string ledgerName;  // the ledger's file name in it

    // `ledgerOption` is the ledger file, or a directory that holds it; ""
    // for the current directory.
    static LedgerPlace find(const std::string& ledgerOption);
    // The ledger's name in a directory ("" for the current one).
    static std::string ledgerNameIn(const std::string& directory);

    // A file named beside the ledger (an absolute path as it is).
    std::string path(const std::string& name) const;
    std::string ledgerPath() const { return path(ledgerName); }
    std::string lockPath() const;
    // The same, absolute, for the sysop's messages.
    std::string shown(const std::string& name) const;
    // The files of the door's directory that no output may land on: the
    // ledger, its lock file, the failure log and the call log.
    std::vector<NamedPath> keptFiles() const;
    // A file the tool is to write, and what the sysop changes to name
    // another.
    struct Output {
        NamedPath file;
        std::string change;
    };
    // Why an output of `outputs` may not be written, one line for the
    // sysop, or "" when none lands on a file of `kept` or on an output
    // before it (whatever the letter case, through any link). Paths are
    // as the current directory names them.
    static std::string clash(const std::vector<Output>& outputs, std::vector<NamedPath> kept);
};

}  // namespace rattlebone
