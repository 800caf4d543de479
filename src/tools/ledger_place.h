#pragma once

#include <string>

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
    // True when `name`, beside the ledger, is the ledger or its lock file
    // (whatever its letter case, however the path gets there).
    bool isLedgerOrLock(const std::string& name) const;
};

}  // namespace rattlebone
