#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_service.h"

namespace rattlebone {

// The ledger's new month: when record 1's date is a date of a month before
// today's, every player starts again. Last month is kept rather than
// deleted: the ledger and the score bulletins are renamed to dated names,
// crapuser-2026-12.dat and RATLBONE-2026-12.BBS for a ledger that record 1
// dates December 2026, and door.ERR says so in a line of its own.
//
// A record 1 whose date is no valid date (a damaged ledger) or is of a later
// month (a clock set back) is no sign of a new month: the ledger is left as
// it is. A dated name that is taken already is never replaced; the month's
// files then take the first free copy number, crapuser-2026-12.2.dat and
// so on, the same for all three.
//
// The sysop's `rattlebone ledger new-month` starts a month by hand through
// the same steps (startNow), under the same names, logged the same way.
class MonthlyPurge {
  public:
    // What was kept: each file's name before and after.
    struct Kept {
        std::pair<std::string, std::string> ledger;
        std::vector<std::pair<std::string, std::string>> bulletins;
    };

    // Copies of one month's files kept at most; past that the purge fails.
    static constexpr int kMostCopies = 999;

    MonthlyPurge(FileService& files, Clock& clock, std::string programName)
        : files_(files), clock_(clock), programName_(std::move(programName)) {}

    // Run with the ledger's lock held across the check and the renames, so
    // that of nodes starting at once only one purges. The bulletins are the
    // configuration's two names ("" for none); only regular files are moved.
    void run(const std::string& bulletinFile, const std::string& scoreFile);
    // Keeps the ledger `ledger` and the bulletins now, whatever the month:
    // under record 1's month, or today's when record 1 bears no date. Run
    // with the ledger's lock held; the ledger must be there.
    Kept startNow(const std::string& ledger, const std::string& bulletinFile,
                  const std::string& scoreFile);

    // The month of a MM-DD-YYYY date counted from year 0 (year × 12 +
    // month − 1); none for a text that is no valid date.
    static std::optional<int> monthOf(std::string_view date);
    // `path` with "-YYYY-MM" (and ".n" for copy n past the first) put before
    // the extension of its last component, or at its end.
    static std::string datedName(const std::string& path, std::string_view month, int copy);

  private:
    // Record 1's date; none when the ledger has no whole record 1.
    std::optional<std::string> firstDate(const std::string& ledger);
    // The first copy number under which every one of `paths` is free.
    int freeCopy(const std::vector<std::string>& paths, std::string_view month);
    // Renames the month's files (the bulletins that are regular files,
    // then the ledger) to their dated names and logs it.
    Kept keep(const std::string& ledger, const std::string& bulletinFile,
              const std::string& scoreFile, const std::string& month);
    void note(const Kept& kept);

    FileService& files_;
    Clock& clock_;
    std::string programName_;
};

}  // namespace rattlebone
