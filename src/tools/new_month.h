#pragma once

#include <string>
#include <vector>

#include "ledger/ledger_place.h"
#include "platform/file_service.h"

namespace rattlebone {

// Starts a new month at once, as the monthly purge does when one begins:
// last month's ledger and score bulletins are kept under dated names
// (crapuser-2026-05.dat, RATLBONE-2026-05.BBS), never over a file that is
// there already (crapuser-2026-05.2.dat then), and the month begins with
// an empty ledger. Run under the ledger's lock.
class NewMonth {
  public:
    // `firstDate` is record 1's date: the dated names carry its year and
    // month, or today's when it is no date. Files named by `bulletins`
    // that are not there are passed over. One line for each file kept.
    static std::vector<std::string> start(const LedgerPlace& place, FileService& files,
                                          const std::string& firstDate, const std::string& today,
                                          const std::vector<std::string>& bulletins);

    // "crapuser.dat" for the month "2026-05": "crapuser-2026-05.dat"; the
    // `copy`th name after that (from 2) is "crapuser-2026-05.2.dat", ...
    static std::string datedName(const std::string& name, const std::string& month, int copy = 1);
};

}  // namespace rattlebone
