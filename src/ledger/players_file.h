#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger_files.h"
#include "ledger/ledger_lock.h"
#include "platform/clock.h"
#include "platform/file_service.h"

namespace rattlebone {

// The players who log in (`--telnet --login`), crapplay.dat beside the
// ledger: a text file of one line per player, five fields separated by a
// tab, "-" for a field that holds nothing:
//
//   ROLLO<TAB>$argon2id$v=19$m=65536,t=2,p=1$...<TAB>2026-05-14 10:00:00<TAB>-<TAB>-
//
//   1. the name, in the ledger's form (upper case, at most 30 characters),
//      trailing blanks left off
//   2. the Argon2id hash of the password (PasswordHash); "-" after the
//      sysop's reset-pin: the player registers a new one at the next login
//   3. the last login, "YYYY-MM-DD HH:MM:SS" by the wall clock
//   4. the recent wrong answers, the times of each, separated by commas
//   5. locked until that time, or "sysop" until the sysop unlocks the name
//
// The file is changed only under the ledger's lock (crapuser.lck), every
// change written whole to a replacement that is flushed and put in place,
// so that nodes and the sysop's tool share it safely.
class PlayersFile {
  public:
    static constexpr const char* kFileName = "crapplay.dat";
    // kFailuresToLock wrong answers within kFailureWindow seconds lock the
    // name for kLockSeconds.
    static constexpr int kFailuresToLock = 5;
    static constexpr std::int64_t kFailureWindow = 15 * 60;
    static constexpr std::int64_t kLockSeconds = 15 * 60;
    static constexpr const char* kSysopLock = "sysop";

    struct Entry {
        std::string name;
        std::string hash;       // "" for none
        std::string lastLogin;  // "" for never
        std::vector<std::string> failures;  // oldest first
        std::string lockedUntil;            // a time, kSysopLock, or "" for none
        bool operator==(const Entry&) const = default;
    };

    // The entry a line holds; none for a damaged line.
    static std::optional<Entry> parse(std::string_view line);
    static std::string format(const Entry& entry);
    // The name a line is for, damaged or not: its first field.
    static std::string nameOf(std::string_view line);
    // A name as typed (code page 437) in the file's form: the ledger's form
    // with the blanks around it left off; "" for a name that cannot be used
    // (empty, or a control byte in it, or no letter or digit).
    static std::string usableName(std::string_view typed);

    // The wall clock's time, "YYYY-MM-DD HH:MM:SS".
    static std::string stamp(Clock& clock);
    // A time in seconds since 1970, and back; none for text of another form.
    static std::optional<std::int64_t> secondsOf(std::string_view stamp);
    static std::string stampAt(std::int64_t seconds);

    // The wrong answers of `entry` within the window before `now`.
    static int recentFailures(const Entry& entry, std::int64_t now);
    // Whether the name is locked at `now` (by the sysop, or until a time).
    static bool locked(const Entry& entry, std::int64_t now);
    // Counts a wrong answer at `now`, forgetting those older than the
    // window; true when it locks the name.
    static bool countFailure(Entry& entry, std::int64_t now);

    // What the file holds for a name: `found` with no entry is a damaged
    // line.
    struct Look {
        bool found = false;
        std::optional<Entry> entry;
    };
    // The change `update` makes: sets `look.entry` (to a new entry when
    // none was found) and returns true to write it, false to leave the
    // file as it is.
    using Change = std::function<bool(Look& look)>;

    // `path` and `lockPath` are as `files` names them.
    PlayersFile(FileService& files, Clock& clock, LedgerLock::Waiting waiting,
                std::string path = kFileName, std::string lockPath = LedgerFiles::kLockName);

    // The file's lines; none when there is no file.
    std::vector<std::string> lines();
    Look find(const std::string& name);
    // Under the ledger's lock: reads the file, runs `change` on the name's
    // entry and, when it asks, puts the file back with the entry changed
    // (or added at the end). True when the file was written.
    bool update(const std::string& name, const Change& change);
    // The same for a caller that holds the ledger's lock already.
    bool updateLocked(const std::string& name, const Change& change);

  private:
    static Look lookIn(const std::vector<std::string>& lines, const std::string& name,
                       std::size_t& at);

    FileService& files_;
    Clock& clock_;
    LedgerLock::Waiting waiting_;
    std::string path_;
    std::string lockPath_;
};

}  // namespace rattlebone
