/*
 * Works out which directory and file name the ledger option means, and derives from them the paths
 * of the files beside the ledger. `clash` compares a command's output files with such paths, so
 * that it can be refused before it overwrites one.
 */
#include "tools/ledger_place.h"

#include <filesystem>
#include <system_error>

#include "call/door_files.h"
#include "ledger/ledger_files.h"
#include "platform/posix_file_service.h"

namespace rattlebone {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string LedgerPlace::ledgerNameIn(const std::string& directory) {
    // As the door finds it (see LedgerFiles).
    PosixFileService in(directory);
    return LedgerFiles::name(in);
}

// "/bbs/" as a directory gives "/bbs" and the name found in it; "/bbs/old.dat" gives "/bbs" and
// "old.dat"; a bare "old.dat" leaves the directory empty.
LedgerPlace LedgerPlace::find(const std::string& ledgerOption) {
    LedgerPlace place;
    // With an error code a path that does not exist counts as no directory instead of throwing,
    // and is taken as a file name.
    std::error_code ignored;
    if (ledgerOption.empty()) {
        place.ledgerName = ledgerNameIn("");
    } else if (fs::is_directory(ledgerOption, ignored)) {
        place.directory = ledgerOption;
        // Stops at one character so that "/" itself survives.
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
    // An absolute name stands as it is, and an empty directory leaves the name relative.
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

std::vector<NamedPath> LedgerPlace::keptFiles() const {
    return {{"the ledger", ledgerPath()},
            {"the ledger's lock file", lockPath()},
            {"the failure log", path(DoorFiles::kFailureLog)},
            {"the call log", path(DoorFiles::kCallLog)}};
}

// `kept` is a copy because each output that passes is added to it: a second output to the same
// file then clashes with the first. An empty result means no clash.
std::string LedgerPlace::clash(const std::vector<Output>& outputs, std::vector<NamedPath> kept) {
    PosixFileService here;
    for (const Output& output : outputs) {
        if (const NamedPath* hit = PathClash::firstHit(here, output.file.path, kept))
            return output.file.what + " " + output.file.path + " is " + hit->what + ", " +
                   hit->path + ", and would replace it: " + output.change +
                   "; nothing was changed";
        kept.push_back(output.file);
    }
    return {};
}

}  // namespace rattlebone
