// The ledger's file whatever the letter case of its name, and outputs (the
// score bulletins, the call log, the web page) whose names would land on one
// of the door's own files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

// Pads the name to its full width but leaves its letters alone, so callers give it in upper case,
// as the door stores it.
std::string recordBytes(const std::string& name, const std::string& date, std::int16_t plays,
                        double account) {
    std::string padded = name;
    padded.resize(PlayerRecord::kNameSize, ' ');
    PlayerRecord::Bytes bytes = PlayerRecord{padded, date, plays, account}.encode();
    return {bytes.begin(), bytes.end()};
}

// Lists links and directories as well as files, but does not look inside them. Comparing the whole
// set catches a file that should not have been made, not just one that is missing.
std::set<std::string> namesIn(const ScriptedRuntime& rt) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(rt.directory()))
        names.insert(entry.path().filename().string());
    return names;
}

// A LOCAL call that quits at the first bet: one play stored.
ExitStatus playLocally(ScriptedRuntime& rt) {
    // The keys are queued before the call runs, and the ledger has to be in place by then too.
    rt.typeLocal("y\r\rq\r");
    DoorCall call(rt);
    return call.run();
}

const std::string kOthers = recordBytes("ANN", "06-14-1992", 1, 10);
const std::string kSysopBefore = recordBytes("SYSOP", "06-14-1992", 3, 300);
// The call falls on a new day, so the count of plays starts again and goes from 3 to 1, not to 4.
// The account stays at 300 because the player quits before betting.
const std::string kSysopAfter = recordBytes("SYSOP", kToday, 1, 300);

// One ledger is chosen among spellings that differ in case: the door's own lower-case name if it
// exists, else the first in byte order. Capitals sort before small letters, so CrapUser.dat comes
// before crapUser.dat. The test needs a file system that tells case apart.
TEST(LedgerFiles, ALedgerInAnyLetterCaseIsFoundAndKept) {
    const struct {
        const char* what;
        std::vector<std::string> spellings;  // each holding the players
        std::string used;
    } cases[] = {
        {"upper case", {"CRAPUSER.DAT"}, "CRAPUSER.DAT"},
        {"mixed case", {"CrapUser.Dat"}, "CrapUser.Dat"},
        {"the exact name before the others", {"CRAPUSER.DAT", "crapuser.dat"}, "crapuser.dat"},
        {"else the first in byte order", {"crapUser.dat", "CrapUser.dat"}, "CrapUser.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt("LOCAL");
        // All spellings start with the same bytes, so the one that changes is the one the door
        // used, and the others must stay as they were.
        for (const std::string& name : c.spellings) writeFile(rt, name, kOthers + kSysopBefore);
        EXPECT_EQ(playLocally(rt), ExitStatus::kOrderly);
        for (const std::string& name : c.spellings)
            EXPECT_EQ(rt.fileBytes(name),
                      name == c.used ? kOthers + kSysopAfter : kOthers + kSysopBefore)
                << name;
        std::set<std::string> expected(c.spellings.begin(), c.spellings.end());
        // These are what a normal call leaves beside the ledger. The lock file keeps its
        // lower-case name whatever the ledger's case, and no second crapuser.dat may appear next
        // to an upper-case one.
        expected.insert({"crapuser.lck", "RATLBONE.BBS", "RATLBONE.SCR", "rattlebone.log"});
        EXPECT_EQ(namesIn(rt), expected);
    }
}

TEST(LedgerFiles, AnUpperCaseLedgerIsKeptAtANewMonthUnderItsOwnCase) {
    ScriptedRuntime rt("LOCAL");
    // Dated in May while the scripted clock stands in June, so the call finds last month's ledger
    // and starts a new one.
    const std::string may = recordBytes("SYSOP", "05-14-1992", 3, 300);
    writeFile(rt, "CRAPUSER.DAT", may);
    EXPECT_EQ(playLocally(rt), ExitStatus::kOrderly);
    // The month goes between the name and its ending, and both keep their case. The bytes are
    // those from before the call, so the play went to the new ledger alone.
    EXPECT_EQ(rt.fileBytes("CRAPUSER-1992-05.DAT"), may);
    // The new month's ledger is made under the door's own name.
    EXPECT_EQ(rt.fileBytes("crapuser.dat"), recordBytes("SYSOP", kToday, 1, 250));
    EXPECT_FALSE(std::filesystem::exists(rt.path("CRAPUSER.DAT")));
}

// A ledger the nodes share through a link: the call's play and the new
// month land in the shared directory, and the link stays a link.
TEST(LedgerFiles, ALinkedLedgerIsKeptAtANewMonthWhereTheLinkLeads) {
    ScriptedRuntime rt("LOCAL");
    std::filesystem::create_directory(rt.path("shared"));
    const std::string may = recordBytes("SYSOP", "05-14-1992", 3, 300);
    writeFile(rt, "shared/crapuser.dat", may);
    // The target is relative to the link's own directory, so it leads to the file in shared beside
    // it.
    std::filesystem::create_symlink("shared/crapuser.dat", rt.path("crapuser.dat"));
    EXPECT_EQ(playLocally(rt), ExitStatus::kOrderly);
    // Renaming or replacing by the link's own name would move the link away or put a plain file in
    // its place, and the nodes would no longer share one ledger.
    EXPECT_TRUE(std::filesystem::is_symlink(rt.path("crapuser.dat")));
    EXPECT_EQ(rt.fileBytes("shared/crapuser-1992-05.dat"), may);
    EXPECT_EQ(rt.fileBytes("shared/crapuser.dat"), recordBytes("SYSOP", kToday, 1, 250));
}

// Writes the configuration and the drop file it names. The bulletin is its sixth line and the
// score file its seventh, the numbers that the messages below quote, so a line added before them
// would shift both.
void writeConfig(const ScriptedRuntime& rt, const std::string& bulletin,
                 const std::string& scoreFile) {
    writeFile(rt, "door.cfg",
              joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DROP.FIL", "DOOR.SYS", bulletin,
                         scoreFile, "3", "NO"},
                        "\r\n"));
    writeFile(rt, "DROP.FIL", joinLines(doorSys52(), "\r\n"));
}

TEST(OutputPaths, ABulletinLineThatNamesADoorFileIsRefusedAtStartUp) {
    const struct {
        const char* bulletin;
        const char* scoreFile;
        int line;          // the line refused
        const char* said;  // what the line names
    } cases[] = {
        {"crapuser.dat", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"CRAPUSER.DAT", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"./crapuser.lck", "RATLBONE.SCR", 6, "the ledger's lock file, crapuser.lck"},
        {"door.err", "RATLBONE.SCR", 6, "the failure log, door.ERR"},
        {"RATLBONE.BBS", "CRAPPLAY.DAT", 7, "the players' file, crapplay.dat"},
        {"RATLBONE.BBS", "Rattlebone.Log", 7, "the call log, rattlebone.log"},
        {"RATLBONE.BBS", "ratlbone.bbs", 7, "the file of line 6, RATLBONE.BBS"},
        {"RATLBONE.BBS", "CrapUser.Dat", 7, "the ledger, crapuser.dat"},
        {"here/crapuser.dat", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"sub/../CRAPUSER.dat", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"DIR/crapuser.dat", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"UP/crapuser.dat", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"DOOR.CFG", "RATLBONE.SCR", 6, "the configuration file, door.cfg"},
        {"RATLBONE.BBS", "drop.fil", 7, "the drop file, DROP.FIL"},
        // Through a symbolic link, and as a second name of the same file.
        {"link.bbs", "RATLBONE.SCR", 6, "the ledger, crapuser.dat"},
        {"RATLBONE.BBS", "hard.scr", 7, "the ledger, crapuser.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bulletin) + ", " + c.scoreFile);
        ScriptedRuntime rt("door.cfg");
        const std::string folder = std::filesystem::path(rt.directory()).filename().string();
        // The scratch directory's name is not known until the runtime exists, so the rows use
        // placeholders: DIR becomes its full path, and UP becomes "../" and its last part, which
        // leads out and back in again.
        auto expand = [&](std::string name) {
            if (name.starts_with("DIR/")) name.replace(0, 3, rt.directory());
            if (name.starts_with("UP/")) name.replace(0, 2, "../" + folder);
            return name;
        };
        const std::string bulletin = expand(c.bulletin);
        // A link to the directory itself, so here/crapuser.dat is the ledger under a path that
        // looks different.
        std::filesystem::create_symlink(".", rt.path("here"));
        // Has to exist for sub/../CRAPUSER.dat to lead anywhere on the file system.
        std::filesystem::create_directory(rt.path("sub"));
        writeConfig(rt, bulletin, c.scoreFile);
        const std::string ledger = kOthers + recordBytes("JANE CALLER", "06-14-1992", 1, 500);
        writeFile(rt, "crapuser.dat", ledger);
        std::filesystem::create_symlink("crapuser.dat", rt.path("link.bbs"));
        // Made after the ledger is written, as a hard link needs an existing file. Neither this
        // name nor link.bbs resembles the ledger's, so comparing names cannot catch them; the
        // files themselves have to be compared.
        std::filesystem::create_hard_link(rt.path("crapuser.dat"), rt.path("hard.scr"));
        // Lets the call run to its end if the name is not refused, so that the test fails on its
        // results rather than for want of input.
        rt.whenSent("Do you want ANSI?", [&rt] { rt.callerSends("n\r\rq\r"); });

        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kFailure);
        // The message quotes the name as the configuration gives it, after the placeholders are
        // filled in, while the part added from c.said uses the door's own spelling.
        const std::string refused =
            c.line == 6 ? "cannot write the score bulletin " + bulletin + ": line 6"
                        : "cannot write the score file " + std::string(c.scoreFile) + ": line 7";
        EXPECT_EQ(call.endNotes(),
                  std::vector<std::string>{refused + " of the configuration door.cfg names " +
                                           c.said + ", and the bulletin would replace it: give " +
                                           "line " + std::to_string(c.line) +
                                           " another file name"});
        EXPECT_TRUE(rt.screenContains("Bad file name specified")) << rt.screenText();
        EXPECT_TRUE(rt.fileBytes("door.ERR").starts_with("Rattlebone ERROR 64 at line "));
        // Refused before the caller's line is opened or any file written.
        EXPECT_TRUE(rt.line().openStrings.empty());
        EXPECT_EQ(rt.fileBytes("crapuser.dat"), ledger);
        // Of these, the call itself made only door.ERR and rattlebone.log. There is no
        // crapuser.lck and no bulletin, so the refusal came before the ledger was locked or a
        // score written.
        EXPECT_EQ(namesIn(rt),
                  (std::set<std::string>{"crapuser.dat", "door.cfg", "DROP.FIL", "door.ERR",
                                         "hard.scr", "here", "link.bbs", "rattlebone.log",
                                         "sub"}));
    }
}

// --web and --log are checked the same way, in a LOCAL game too; the call
// ends as a malformed command line would, with nothing written where the
// option pointed.
TEST(OutputPaths, AnOptionThatNamesADoorFileEndsTheCallWithNothingWritten) {
    const struct {
        const char* commandLine;
        // Empty stands for the option not given; the call log is then rattlebone.log.
        const char* log;
        // The page brings a JSON file of the same name with it, so top.html also clashes with a
        // call log named top.json.
        const char* web;
        const char* said;
    } cases[] = {
        {"door.cfg", "", "crapuser.dat",
         "--web crapuser.dat names the ledger, crapuser.dat, and the web page would replace it: "
         "give --web another file"},
        {"door.cfg", "", "Door.Cfg",
         "--web Door.Cfg names the configuration file, door.cfg, and the web page would replace "
         "it: give --web another file"},
        {"door.cfg", "", "link.bbs",
         "--web link.bbs names the ledger, crapuser.dat, and the web page would replace it: give "
         "--web another file"},
        {"door.cfg", "", "crapuser.lck",
         "--web crapuser.lck names the ledger's lock file, crapuser.lck, and the web page would "
         "replace it: give --web another file"},
        {"door.cfg", "", "DROP.FIL",
         "--web DROP.FIL names the drop file, DROP.FIL, and the web page would replace it: give "
         "--web another file"},
        {"door.cfg", "", "door.ERR",
         "--web door.ERR names the failure log, door.ERR, and the web page would replace it: "
         "give --web another file"},
        {"door.cfg", "", "ratlbone.scr",
         "--web ratlbone.scr names the file of line 7, RATLBONE.SCR, and the web page would "
         "replace it: give --web another file"},
        {"door.cfg", "", "Rattlebone.log",
         "--web Rattlebone.log names the call log, rattlebone.log, and the web page would "
         "replace it: give --web another file"},
        {"door.cfg", "top.json", "top.html",
         "--web top.html (its JSON file top.json) names the call log, top.json, and the JSON "
         "file would replace it: give --web another file"},
        {"door.cfg", "CRAPUSER.DAT", "",
         "--log CRAPUSER.DAT names the ledger, crapuser.dat, and the call log would be written "
         "into it: give --log another path"},
        {"door.cfg", "hard.scr", "",
         "--log hard.scr names the ledger, crapuser.dat, and the call log would be written into "
         "it: give --log another path"},
        {"door.cfg", "door.cfg", "",
         "--log door.cfg names the configuration file, door.cfg, and the call log would be "
         "written into it: give --log another path"},
        {"LOCAL", "", "sub/../crapuser.dat",
         "--web sub/../crapuser.dat names the ledger, crapuser.dat, and the web page would "
         "replace it: give --web another file"},
        {"LOCAL", "RATLBONE.BBS", "",
         "--log RATLBONE.BBS names the file of line 6, RATLBONE.BBS, and the call log would be "
         "written into it: give --log another path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + c.web);
        ScriptedRuntime rt(c.commandLine);
        std::filesystem::create_directory(rt.path("sub"));
        writeConfig(rt, "RATLBONE.BBS", "RATLBONE.SCR");
        const std::string ledger = kOthers + recordBytes("JANE CALLER", "06-14-1992", 1, 500);
        writeFile(rt, "crapuser.dat", ledger);
        // The lock file and both logs exist beforehand with known bytes, so a write to any of them
        // shows, whether it replaces or appends.
        writeFile(rt, "crapuser.lck", "");
        writeFile(rt, "door.ERR", "old failure\r\n");
        writeFile(rt, "rattlebone.log", "old call\n");
        std::filesystem::create_symlink("crapuser.dat", rt.path("link.bbs"));
        std::filesystem::create_hard_link(rt.path("crapuser.dat"), rt.path("hard.scr"));
        // The regular files and their bytes before the call. The test follows links, so link.bbs
        // is taken in with the ledger's bytes, while the directory sub is left out.
        std::map<std::string, std::string> before;
        for (const std::string& name : namesIn(rt))
            if (std::filesystem::is_regular_file(rt.path(name))) before[name] = rt.fileBytes(name);
        // The LOCAL rows are played at the keyboard and the others over the caller's line, so both
        // are given their answers.
        rt.typeLocal("y\r\rq\r");
        rt.whenSent("Do you want ANSI?", [&rt] { rt.callerSends("n\r\rq\r"); });

        CallOptions options;
        options.logPath = c.log;
        options.webPage = c.web;
        DoorCall call(rt, options);
        // A wrong option counts as wrong usage, unlike a wrong line in the configuration, which
        // ends in kFailure and is written to door.ERR. Here door.ERR keeps its old bytes.
        EXPECT_EQ(call.run(), ExitStatus::kUsage);
        EXPECT_EQ(call.endNotes(), std::vector<std::string>{c.said});
        EXPECT_TRUE(rt.line().openStrings.empty());
        // Every file as it was but the call log, which tells of the call
        // unless it is the option refused.
        const std::string callLog = *c.log ? c.log : "rattlebone.log";
        // A refused --web still leaves a line in the call log. A refused --log leaves none
        // anywhere, not even in the default log, since the place for it is the very thing refused.
        const bool logged = !std::string(c.said).starts_with("--log");
        // With --log refused all the files are compared, the one it named included. Otherwise the
        // call log in use is passed over: with --log top.json that is top.json, so rattlebone.log
        // must still be unchanged.
        for (const auto& [name, bytes] : before)
            if (name != callLog || !logged) {
                EXPECT_EQ(rt.fileBytes(name), bytes) << name;
            }
        if (logged) {
            EXPECT_NE(rt.fileBytes(callLog).find(" status=64 ended=\"usage\""), std::string::npos)
                << rt.fileBytes(callLog);
        }
        // Takes away what was there before, and the call log if one was written, perhaps as a new
        // file such as top.json. What is left must be the directory sub alone, so no page, JSON
        // file or bulletin was made.
        std::set<std::string> names = namesIn(rt);
        for (const auto& [name, bytes] : before) names.erase(name);
        if (logged) names.erase(callLog);
        EXPECT_EQ(names, (std::set<std::string>{"sub"}));
    }
}

// A name that is a symbolic link is replaced where the link leads: a
// bulletin shared by the nodes of a board stays one file.
TEST(OutputPaths, ABulletinThatIsALinkIsReplacedWhereTheLinkLeads) {
    ScriptedRuntime rt("door.cfg");
    std::filesystem::create_directory(rt.path("shared"));
    // Old text under the shared name, so the check for the caller's name below can pass only if
    // the file was written anew.
    writeFile(rt, "shared/top.bbs", "yesterday's standings\r\n");
    std::filesystem::create_symlink("shared/top.bbs", rt.path("RATLBONE.BBS"));
    writeConfig(rt, "RATLBONE.BBS", "RATLBONE.SCR");
    // The caller is not in the ledger yet, so JANE CALLER in the bulletin comes from this call.
    writeFile(rt, "crapuser.dat", kOthers);
    rt.whenSent("Do you want ANSI?", [&rt] { rt.callerSends("n\r\rq\r"); });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    // A bulletin put in place under the link's own name would have turned the link into a plain
    // file and left the shared one out of date.
    EXPECT_TRUE(std::filesystem::is_symlink(rt.path("RATLBONE.BBS")));
    EXPECT_NE(rt.fileBytes("shared/top.bbs").find("JANE CALLER"), std::string::npos);
    // The new file took the old one's place in its own directory.
    EXPECT_EQ(namesIn(rt).count(".top.bbs"), 0u);
    // Any other name here would be a leftover from the writing, whatever it was called. An empty
    // directory would pass this loop, but the check of the file's text above rules that out.
    for (const auto& entry : std::filesystem::directory_iterator(rt.path("shared")))
        EXPECT_EQ(entry.path().filename(), "top.bbs");
}

}  // namespace
}  // namespace rattlebone::testing
