#include "tools/ledger_place.h"

#include <filesystem>
#include <system_error>

#include "ledger/ledger_files.h"
#include "platform/posix_file_service.h"
#include "text/text.h"

namespace rattlebone {
namespace {

namespace fs = std::filesystem;

// A path as it names a file: its directory resolved, its name in upper
// case, since the door finds the ledger whatever its letter case.
std::string canonicalText(const std::string& path) {
    std::error_code ignored;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
    return full.parent_path().lexically_normal().string() + "/" +
           Text::upperCase(full.filename().string());
}

}  // namespace

std::string LedgerPlace::ledgerNameIn(const std::string& directory) {
    // As the door finds it (see LedgerFiles).
    PosixFileService in(directory);
    return LedgerFiles::name(in);
}

LedgerPlace LedgerPlace::find(const std::string& ledgerOption) {
    LedgerPlace place;
    std::error_code ignored;
    if (ledgerOption.empty()) {
        place.ledgerName = ledgerNameIn("");
    } else if (fs::is_directory(ledgerOption, ignored)) {
        place.directory = ledgerOption;
        while (place.directory.size() > 1 && place.directory.back() == '/')
            place.directory.pop_back();
        place.ledgerName = ledgerNameIn(place.directory);
    } else {
        const std::size_t slash = ledgerOption.rfind('/');
        if (slash != std::string::npos) {
            place.directory = slash == 0 ? "/" : ledgerOption.substr(0, slash);
            place.ledgerName = ledgerOption.substr(slash + 1);
        } else {
            place.ledgerName = ledgerOption;
        }
    }
    return place;
}

std::string LedgerPlace::path(const std::string& name) const {
    if (directory.empty() || (!name.empty() && name[0] == '/')) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string LedgerPlace::lockPath() const {
    return path(LedgerFiles::kLockName);
}

std::string LedgerPlace::shown(const std::string& name) const {
    std::error_code ignored;
    return fs::absolute(path(name), ignored).lexically_normal().string();
}

bool LedgerPlace::isLedgerOrLock(const std::string& name) const {
    const std::string target = canonicalText(path(name));
    return target == canonicalText(ledgerPath()) || target == canonicalText(lockPath());
}

}  // namespace rattlebone
