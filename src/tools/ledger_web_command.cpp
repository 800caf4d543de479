/*
 * Writes the standings' web page and its JSON file from the ledger, on a sysop's command. The
 * words are first turned into a Request, then the targets are compared with the ledger's path, the
 * optional configuration is read, and only then is the lock taken and the ledger opened. One
 * message string carries the outcome throughout: empty means no error so far, and each early
 * return leaves its reason there. A DoorFailure thrown while the work is done is turned into a
 * status here.
 */
#include "tools/ledger_web_command.h"

#include <filesystem>
#include <string_view>

#include "call/door_config.h"
#include "ledger/ledger_place.h"
#include "ledger/player_ledger.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "standings/standings_page.h"

namespace rattlebone {
namespace {

struct Request {
    std::string page;
    std::string ledger;  // --ledger, "" for the ledger in the current directory
    std::string config;
};

// The request, or the reason it is malformed.
std::string parse(const std::vector<std::string>& words, Request& request) {
    if (words.empty()) return "a ledger command wants a subcommand";
    if (words[0] != "web") return "unknown ledger command '" + words[0] + "'";
    bool ledgerGiven = false;
    // Word 0 is the subcommand. Options and the page may come in any order, so "web --config c
    // p.html" and "web p.html --config c" give the same Request.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--ledger" || word == "--config") {
            if (i + 1 >= words.size() || words[i + 1].empty()) return word + " wants a path";
            const bool ledger = word == "--ledger";
            // A second --config is noticed because the first left a path in the request; this
            // works because the line above refuses an empty one.
            if (ledger ? ledgerGiven : !request.config.empty()) return word + " given twice";
            ledgerGiven = ledgerGiven || ledger;
            (ledger ? request.ledger : request.config) = words[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" is one character long, so it does not come here and is taken as the
            // page's name.
            return "unknown option '" + word + "'";
        } else if (request.page.empty()) {
            if (word.empty()) return "web wants the page's file name";
            request.page = word;
        } else {
            return "web takes one page, not '" + request.page + "' and '" + word + "'";
        }
    }
    if (request.page.empty()) return "web wants the page's file name";
    return "";
}

}  // namespace

std::string LedgerWebCommand::usageLine() {
    return "usage: rattlebone ledger web FILE [--ledger PATH] [--config CONFIG]";
}

LedgerToolStatus LedgerWebCommand::run(const std::vector<std::string>& words, FileService& files,
                                       Clock& clock, std::string& message) {
    Request request;
    message = parse(words, request);
    const LedgerPlace place = LedgerPlace::find(request.ledger);
    const std::string ledgerPath = place.ledgerPath();
    // Both outputs are compared, since the JSON path is derived from the page's name and could be
    // the ledger's even when the page is not.
    if (message.empty() &&
        (request.page == ledgerPath || StandingsPage::jsonPathFor(request.page) == ledgerPath))
        message = "the page or its JSON file would replace the ledger";
    if (!message.empty()) {
        message += "; " + usageLine();
        return LedgerToolStatus::kUsage;
    }
    // With an error_code the test returns false instead of throwing, so a path that cannot be
    // examined also ends as kNoLedger.
    std::error_code error;
    if (!std::filesystem::is_regular_file(ledgerPath, error)) {
        message = "no ledger at " + ledgerPath;
        return LedgerToolStatus::kNoLedger;
    }
    try {
        StandingsPage::Target target{request.page, ""};
        if (!request.config.empty()) {
            // The inner try gives configuration failures their own statuses; the outer one would
            // make them kFileFailure. It runs before the lock is asked for, so a bad configuration
            // is told without waiting.
            try {
                target.boardName = readConfig(files, request.config).bbsName;
            } catch (const DoorFailure& failure) {
                message = failure.sysopLine();
                return failure.code == FailureCode::kFileNotFound ? LedgerToolStatus::kNoLedger
                                                                  : LedgerToolStatus::kBadConfig;
            }
        }
        const std::string lockPath = place.lockPath();
        FileGuard lock(files, whileDoing("lock the ledger", lockPath,
                                         [&] { return files.openRecordFile(lockPath, 1); }));
        // Waited for as a node waits, blocked until it is let go.
        if (!files.lockExclusiveWithin(lock.handle(), PlayerLedger::kLockWaitLimit)) {
            message = "the ledger " + ledgerPath + " is still locked by a play after " +
                      std::to_string(static_cast<int>(PlayerLedger::kLockWaitLimit)) +
                      " seconds; try again";
            return LedgerToolStatus::kLockHeld;
        }
        // Declared after the lock's guard and so destroyed before it: the ledger's guard is gone
        // before the lock's.
        FileGuard ledger(files, whileDoing("open the ledger", ledgerPath, [&] {
                             return files.openRecordFile(ledgerPath, PlayerRecord::kSize);
                         }));
        StandingsPage::writeFromLedger(files, clock, ledger.handle(), target);
    } catch (const DoorFailure& failure) {
        message = failure.sysopLine();
        return LedgerToolStatus::kFileFailure;
    }
    message = "wrote " + request.page + " and " + StandingsPage::jsonPathFor(request.page);
    return LedgerToolStatus::kDone;
}

}  // namespace rattlebone
