#include "tools/new_month.h"

#include "ledger/monthly_purge.h"

#include "ledger/ledger_field.h"
#include "platform/whole_file.h"

namespace rattlebone {
namespace {

// Dated names tried before giving up on finding a free one.
constexpr int kMostCopies = 1000;

// "MM-DD-YYYY" as "YYYY-MM".
std::string monthOf(const std::string& date) {
    return date.substr(6, 4) + "-" + date.substr(0, 2);
}

}  // namespace

std::string NewMonth::datedName(const std::string& name, const std::string& month, int copy) {
    // The names the monthly purge gives, so that a month kept by hand and
    // one kept by the door sort and read alike.
    return MonthlyPurge::datedName(name, month, copy);
}

std::vector<std::string> NewMonth::start(const LedgerPlace& place, FileService& files,
                                         const std::string& firstDate, const std::string& today,
                                         const std::vector<std::string>& bulletins) {
    const std::string month = monthOf(LedgerField::isCalendarDate(firstDate) ? firstDate : today);
    std::vector<std::string> kept;
    auto keep = [&](const std::string& name, const std::string& what) {
        if (name.empty() || !WholeFile::exists(place.path(name))) return;
        for (int copy = 1; copy <= kMostCopies; ++copy) {
            const std::string dated = datedName(name, month, copy);
            if (WholeFile::moveToFreeName(place.path(name), place.path(dated))) {
                kept.push_back("kept " + what + " as " + dated);
                return;
            }
        }
        raiseFailure(FailureCode::kPathFileAccess, "every dated name for it is taken",
                     place.shown(name));
    };
    whileDoing("keep last month's ledger", "",
               [&] { keep(place.ledgerName, "last month's ledger"); });
    for (const std::string& bulletin : bulletins)
        whileDoing("keep last month's bulletin", "",
                   [&] { keep(bulletin, "last month's bulletin " + bulletin); });
    whileDoing("write the ledger", "", [&] { files.replaceFile(place.ledgerName, ""); });
    return kept;
}

}  // namespace rattlebone
