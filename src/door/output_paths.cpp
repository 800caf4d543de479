/*
 * Refuses a call whose outputs would land on one of the door's own files or on each other. check
 * gathers the paths to protect in `kept` and the named outputs in `outputs`, then compares them
 * one by one, adding each output that clashes with nothing to `kept`. The order of `outputs`
 * therefore decides which of two clashing outputs is blamed: the later one. A clash from a
 * configuration line is raised as a failure, while one from an option returns false with `refusal`
 * filled in.
 */
#include "door/output_paths.h"

#include <vector>

#include "call/door_files.h"
#include "ledger/ledger_files.h"
#include "ledger/players_file.h"
#include "platform/path_clash.h"
#include "standings/standings_page.h"

namespace rattlebone {
namespace {

// An output and how the sysop gave its name.
struct Output {
    NamedPath file;
    std::string givenBy;  // "line 6 of the configuration door.cfg", "--web"
    std::string harm;     // what the output would do to the file it names
    std::string change;   // what to change to mend it
    int line = 0;         // the configuration's line, 0 for an option
    // Passed to whileDoing for a configuration line; options leave it "" because they return
    // before that call.
    const char* doing = "";
};

}  // namespace

bool OutputPaths::check(FileService& files, const DoorConfig& config,
                        const std::string& configPath, const CallOptions& options,
                        Refusal& refusal) {
    const std::string callLog = options.logPath.empty() ? DoorFiles::kCallLog : options.logPath;
    std::vector<NamedPath> kept = {
        {"the ledger", LedgerFiles::kFileName},
        {"the ledger's lock file", LedgerFiles::kLockName},
        {"the failure log", DoorFiles::kFailureLog},
        {"the players' file", PlayersFile::kFileName},
    };
    if (!configPath.empty()) {
        kept.push_back({"the configuration file", configPath});
        kept.push_back({"the drop file", config.dropFilePath});
    }
    std::vector<Output> outputs;
    auto lineOutput = [&](int line, const std::string& name, const char* doing) {
        // A line left empty asks for no file, so there is nothing to compare.
        if (name.empty()) return;
        const std::string number = std::to_string(line);
        outputs.push_back({{"the file of line " + number, name},
                           "line " + number + " of the configuration " + configPath,
                           "the bulletin would replace it",
                           "give line " + number + " another file name",
                           line,
                           doing});
    };
    lineOutput(6, config.bulletinFile, "write the score bulletin");
    lineOutput(7, config.scoreFile, "write the score file");
    // The call log is kept from the bulletins whether it is named or not.
    if (options.logPath.empty())
        kept.push_back({"the call log", callLog});
    else
        outputs.push_back({{"the call log", callLog},
                           "--log " + callLog,
                           "the call log would be written into it",
                           "give --log another path"});
    if (!options.webPage.empty()) {
        outputs.push_back({{"the web page", options.webPage},
                           "--web " + options.webPage,
                           "the web page would replace it",
                           "give --web another file"});
        // The JSON file's path is derived from the page's, so it can clash even where the page
        // does not.
        const std::string json = StandingsPage::jsonPathFor(options.webPage);
        outputs.push_back({{"the web page's JSON file", json},
                           "--web " + options.webPage + " (its JSON file " + json + ")",
                           "the JSON file would replace it",
                           "give --web another file"});
    }
    for (const Output& output : outputs) {
        const NamedPath* hit = PathClash::firstHit(files, output.file.path, kept);
        if (hit == nullptr) {
            kept.push_back(output.file);
            continue;
        }
        const std::string clash = output.givenBy + " names " + hit->what + ", " + hit->path +
                                  ", and " + output.harm + ": " + output.change;
        if (output.line == 0) {
            // The call log is recognised by its label, so this text must stay the same as the one
            // given to `outputs` above.
            refusal = {clash, output.file.what == "the call log"};
            return false;
        }
        whileDoing(output.doing, output.file.path,
                   [&] { raiseFailure(FailureCode::kBadFileName, clash, output.file.path); });
    }
    return true;
}

}  // namespace rattlebone
