/*
 * Finds the names of the score bulletin and score file, and writes both from the ledger. The names
 * come from the configuration, or from the local call's defaults when none is given, and are
 * refused if they clash with a file that must be kept. publish makes no such check itself, so its
 * names should have passed through names() first.
 */
#include "tools/tool_bulletins.h"

#include "call/door_config.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "platform/posix_file_service.h"
#include "standings/score_bulletin.h"
#include "tools/ledger_tool_stop.h"

namespace rattlebone {
namespace {

using Status = LedgerToolStatus;
using Stop = LedgerToolStop;

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

}  // namespace

std::pair<std::string, std::string> ToolBulletins::names() {
    std::pair<std::string, std::string> names;
    if (configPath_.empty()) {
        const DoorConfig defaults = DoorConfig::forLocalCall();
        names = {defaults.bulletinFile, defaults.scoreFile};
    } else {
        PosixFileService here;
        // Tested before reading, so that a missing file gets kNoLedger and its own message.
        if (here.entryKind(configPath_) == FileService::EntryKind::kNone)
            throw Stop{Status::kNoLedger, "no configuration file " + configPath_};
        try {
            const DoorConfig config = readConfig(here, configPath_);
            names = {config.bulletinFile, config.scoreFile};
        } catch (const DoorFailure& failure) {
            // Only a configuration that ends too early is turned into kBadConfig; other failures
            // go on to the caller unchanged.
            if (failure.code != FailureCode::kInputPastEnd) throw;
            throw Stop{Status::kBadConfig, failure.sysopLine()};
        }
    }
    const LedgerPlace& place = session_.place;
    // An empty name stands for a file that is not wanted, so it takes no part in the clash test.
    std::vector<LedgerPlace::Output> outputs;
    if (!names.first.empty())
        outputs.push_back({{"the score bulletin (line 6)", place.path(names.first)},
                           "give line 6 of " + configPath_ + " another file name"});
    if (!names.second.empty())
        outputs.push_back({{"the score file (line 7)", place.path(names.second)},
                           "give line 7 of " + configPath_ + " another file name"});
    const std::string clash = LedgerPlace::clash(outputs, keptFiles());
    if (!clash.empty()) throw Stop{Status::kUsage, clash};
    return names;
}

void ToolBulletins::publish(const std::pair<std::string, std::string>& names) {
    FileGuard ledger(session_.files, whileDoing("read the ledger", session_.place.shown(session_.place.ledgerName), [&] {
                         return session_.files.openRecordFile(session_.place.ledgerName, kRecordSize);
                     }));
    ScoreBulletin(session_.files, session_.clock).publish(ledger.handle(), names.first, names.second);
    // Names are told only when set, and as full paths, though the bulletin writer is given them as
    // configured.
    for (const std::string* name : {&names.first, &names.second})
        if (!name->empty()) LedgerSession::say("wrote " + session_.place.path(*name) + "\n");
}

std::vector<NamedPath> ToolBulletins::keptFiles() {
    std::vector<NamedPath> kept = session_.place.keptFiles();
    if (configPath_.empty()) return kept;
    // Added before the configuration is read, so it stays among the kept files even if reading
    // fails and the drop file remains unknown.
    kept.push_back({"the configuration file", configPath_});
    PosixFileService here;
    try {
        const std::string drop = readConfig(here, configPath_).dropFilePath;
        if (!drop.empty()) kept.push_back({"the drop file (line 4)", session_.place.path(drop)});
    } catch (const DoorFailure&) {
        // A configuration that cannot be read is told where it is read.
    }
    return kept;
}

}  // namespace rattlebone
