/*
 * Compares each configured bulletin name with the files it must not replace and raises a failure
 * at the first match. Both sides are resolved and upper-cased before they are compared, so two
 * spellings of one path count as the same file. It has to run before a bulletin is written, since
 * it only compares names and undoes nothing.
 */
#include "door/bulletin_names.h"

#include <vector>

#include "call/door_files.h"
#include "ledger/ledger_files.h"
#include "ledger/player_ledger.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// A file the bulletins must leave alone, as the sysop is told of it.
struct GuardedFile {
    std::string what;
    std::string path;
};

// A configuration line that names a bulletin.
struct BulletinLine {
    int number;
    // Refers to the string in the configuration, which must outlive this line.
    const std::string& name;
    const char* doing;
};

}  // namespace

void BulletinNames::check(FileService& files, const DoorConfig& config,
                          const std::string& configPath, const std::string& callLogPath) {
    const BulletinLine lines[] = {{6, config.bulletinFile, "write the score bulletin"},
                                  {7, config.scoreFile, "write the score file"}};
    auto same = [&](const std::string& a, const std::string& b) {
        return Text::upperCase(files.resolvedPath(a)) == Text::upperCase(files.resolvedPath(b));
    };
    for (const BulletinLine& line : lines) {
        if (line.name.empty()) continue;
        const BulletinLine& other = lines[line.number == 6 ? 1 : 0];
        const std::vector<GuardedFile> guarded = {
            {"the ledger", LedgerFiles::kFileName},
            {"the ledger's lock file", LedgerFiles::kLockName},
            {"the failure log", DoorFiles::kFailureLog},
            {"the call log", callLogPath},
            {"the configuration file", configPath},
            {"the drop file", config.dropFilePath},
            {"the file of line " + std::to_string(other.number), other.name},
        };
        for (const GuardedFile& file : guarded) {
            // An empty path is a file not in use, such as the other bulletin left unset, and can
            // match nothing.
            if (file.path.empty() || !same(line.name, file.path)) continue;
            whileDoing(line.doing, line.name, [&] {
                raiseFailure(FailureCode::kBadFileName,
                             "line " + std::to_string(line.number) + " of the configuration " +
                                 configPath + " names " + file.what + ", " + file.path +
                                 ", and the bulletin would replace it",
                             line.name);
            });
        }
    }
}

}  // namespace rattlebone
