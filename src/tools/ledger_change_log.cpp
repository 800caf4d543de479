/*
 * Builds the line for one ledger change, appends it to the log through a guarded handle and hands
 * a failure back as text. The two static helpers only shape parts of such a line and touch no
 * file.
 */
#include "tools/ledger_change_log.h"

#include <unistd.h>

#include "ledger/ledger_field.h"
#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "text/log_field.h"

namespace rattlebone {

std::string LedgerChangeLog::append(const std::string& what) {
    // MM-DD-YYYY as YYYY-MM-DD, so that the lines sort by time, as the
    // door's own lines do.
    const std::string day = clock_.dateText();
    const std::string line = day.substr(6) + "-" + day.substr(0, 5) + " " + clock_.timeText() +
                             " pid=" + std::to_string(::getpid()) + " ledger " + what + "\n";
    // A DoorFailure from the open or the write ends here as the returned line, so a caller whose
    // change is already in the ledger can still finish normally.
    try {
        whileDoing("write the call log", files_.shownPath(path_), [&] {
            FileGuard log(files_, files_.openAppend(path_));
            files_.write(log.handle(), line);
        });
    } catch (const DoorFailure& failure) {
        return failure.sysopLine();
    }
    return "";
}

std::string LedgerChangeLog::change(const std::string& key, const std::string& before,
                                    const std::string& after) {
    return key + "=" + before + "->" + after;
}

std::string LedgerChangeLog::date(const std::string& field) {
    return LedgerField::isCalendarDate(field) ? field
                                              : LogField::quoted(LedgerField::shown(field));
}

}  // namespace rattlebone
