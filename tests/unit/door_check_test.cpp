// `rattlebone check`: the sysop's mistakes found before a caller meets
// them, each in the door's own words with what to do, and nothing changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/door_check.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

std::vector<std::string> configLines(const std::string& kind) {
    return {"RATTLE BBS", "JOHN SYSOP", "", "DOOR.SYS", kind, "RATLBONE.BBS", "RATLBONE.SCR",
            "3",          "NO"};
}

// Every file in the directory and its bytes, links as their targets.
std::map<std::string, std::string> snapshot(const ScriptedRuntime& rt) {
    // Sorted by name, so two snapshots compare equal whatever order the directory is listed in.
    std::map<std::string, std::string> files;
    // Lists the top level only: a change inside a subdirectory would not show.
    for (const auto& entry : std::filesystem::directory_iterator(rt.directory())) {
        const std::string name = entry.path().filename().string();
        // The link test comes first because is_directory follows links: a link to a directory
        // would otherwise be recorded as a directory and lose its target.
        files[name] = entry.is_symlink()     ? "-> " + std::filesystem::read_symlink(entry).string()
                      : entry.is_directory() ? "a directory"
                                             : rt.fileBytes(name);
    }
    return files;
}

// Each row gets a fresh directory, runs the check once and compares the lines told, the returned
// verdict and the directory before and after. A row departs from the sound set-up in one respect,
// so an extra or lacking line points at the check concerned.
TEST(DoorCheck, EachMistakeIsOneLineWithWhatToDoAndNothingChanges) {
    const struct {
        const char* what;
        std::vector<std::string> config;  // empty: none
        const char* dropFileName;         // as written on disk
        // Maps the port a drop file names to a device. With {} the COM1 of doorSys52 has no
        // device, which is the mistake of the "no --port" row.
        SerialDeviceTable ports;
        std::string log, web;
        // Must hold at least one line, since the loop looks at the last one. A sound row ends with
        // its own "a call would start"; a row with a problem leaves the closing line to the loop.
        std::vector<std::string> said;  // DIR for the door's directory
    } cases[] = {
        {"a sound set-up", configLines("DOOR.SYS"), "DOOR.SYS", {{"COM1", "-"}}, "", "",
         {"a call would start"}},
        {"the drop file in lower case", configLines("DOOR.SYS"), "door.sys", {{"COM1", "-"}},
         "", "", {"a call would start"}},
        {"no configuration", {}, "DOOR.SYS", {{"COM1", "-"}}, "", "",
         {"problem: cannot read the configuration DIR/door.cfg: No such file or directory: "
          "give the path of the door's configuration file (the sample is examples/door.cfg)"}},
        {"a short configuration",
         {"RATTLE BBS", "JOHN SYSOP", "", "DOOR.SYS", "DOOR.SYS"},
         "DOOR.SYS",
         {{"COM1", "-"}},
         "",
         "",
         {"problem: cannot read the configuration DIR/door.cfg: it has 5 lines, and the door "
          "reads 9: add line 6 (the score bulletin's file), line 7 (the score file), line 8 "
          "(the plays a day) and line 9 (the locked speed, or NO)"}},
        {"the wrong kind", configLines("DOOR32"), "DOOR.SYS", {{"COM1", "-"}}, "", "",
         {"problem: cannot read the drop file DIR/DOOR.SYS: line 5 of door.cfg says DOOR32 but "
          "DOOR.SYS is a DOOR.SYS file: set line 5 to DOOR.SYS"}},
        {"a kind the door does not know", configLines("DOORSYS"), "DOOR.SYS", {{"COM1", "-"}},
         "", "",
         {"problem: line 5 of the configuration door.cfg names the kind \"DOORSYS\", none of "
          "WILDCAT, DOOR.SYS, PCBOARD, RBBS or DOOR32: set line 5 to DOOR.SYS"}},
        {"no drop file", configLines("DOOR.SYS"), "", {{"COM1", "-"}}, "", "",
         {"problem: cannot read the drop file DIR/DOOR.SYS: No such file or directory: line 4 "
          "of door.cfg (or --dropfile) must name the drop file the board writes for the call"}},
        {"no --port", configLines("DOOR.SYS"), "DOOR.SYS", {}, "", "",
         {"problem: the drop file puts the caller on COM1: no --port COM1=DEVICE says which "
          "device COM1 is; add --port COM1=- for the door's standard input and output, as "
          "Linux boards run doors"}},
        {"the page over the ledger", configLines("DOOR.SYS"), "DOOR.SYS", {{"COM1", "-"}}, "",
         "CRAPUSER.DAT",
         {"problem: --web CRAPUSER.DAT names the ledger, crapuser.dat, and the web page would "
          "replace it: give --web another file"}},
        {"the log into the configuration", configLines("DOOR.SYS"), "DOOR.SYS", {{"COM1", "-"}},
         "door.cfg", "",
         {"problem: --log door.cfg names the configuration file, door.cfg, and the call log "
          "would be written into it: give --log another path"}},
        {"a page in no directory", configLines("DOOR.SYS"), "DOOR.SYS", {{"COM1", "-"}}, "",
         "nowhere/top.html",
         {"note: cannot write the web page DIR/nowhere/top.html: the calls go on without it, and "
          "each says so on standard error and in door.ERR; make its directory writable for the "
          "door, or give --web another file",
          "note: cannot write the web page DIR/nowhere/top.json: the calls go on without it, and "
          "each says so on standard error and in door.ERR; make its directory writable for the "
          "door, or give --web another file",
          "a call would start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt("door.cfg");
        if (!c.config.empty()) writeFile(rt, "door.cfg", joinLines(c.config, "\r\n"));
        if (*c.dropFileName) writeFile(rt, c.dropFileName, joinLines(doorSys52(), "\r\n"));
        // Taken once the files are laid out and before the check runs, so any later difference is
        // the check's doing.
        const std::map<std::string, std::string> before = snapshot(rt);
        CallOptions options;
        options.logPath = c.log;
        options.webPage = c.web;
        std::vector<std::string> said;
        // The callback gets one line at a time, in the order told. Notes alone keep the verdict
        // true, as the row with the page in no directory shows.
        const bool sound = DoorCheck(rt, options, c.ports).run("door.cfg", [&](const std::string& l) {
            said.push_back(l);
        });
        std::vector<std::string> wanted;
        // Messages name files by absolute path even where an option was relative:
        // "nowhere/top.html" comes back as DIR/nowhere/top.html.
        const std::string dir = std::filesystem::absolute(rt.directory()).string();
        for (std::string line : c.said) {
            // Replaces the first DIR only, which is enough while no line of this table names the
            // directory twice.
            if (const std::size_t at = line.find("DIR"); at != std::string::npos)
                line.replace(at, 3, dir);
            wanted.push_back(line);
        }
        // Adds the closing line with the count fixed at 1, so a row with two problems would need
        // another count. The "no --port" row lists one line and wants two; the page in no
        // directory already ends with "a call would start" after its two notes and gets nothing
        // added.
        if (!wanted.back().starts_with("a call would start"))
            wanted.push_back("a call would not start or not end well: 1 problem");
        EXPECT_EQ(said, wanted);
        // The returned verdict and the last line told must agree.
        EXPECT_EQ(sound, wanted.back() == "a call would start");
        EXPECT_EQ(snapshot(rt), before);
    }
}

// A board that hands the door its caller's socket names it in DOOR32.SYS
// (WWIV with comm type 0): a check run from a shell has no such descriptor,
// and takes it as the board's to hand over rather than as a local call.
TEST(DoorCheck, ADescriptorTheBoardHandsOverIsNotALocalCall) {
    ScriptedRuntime rt("door.cfg");
    std::vector<std::string> config = configLines("DOOR32");
    config[3] = "door32.sys";
    writeFile(rt, "door.cfg", joinLines(config, "\r\n"));
    std::vector<std::string> drop = door32Sys();
    drop[0] = "0";
    drop[1] = "250";
    writeFile(rt, "door32.sys", joinLines(drop, "\r\n"));
    std::vector<std::string> said;
    // No ports are given: a descriptor is not a COM port and needs no --port to name its device.
    EXPECT_TRUE(DoorCheck(rt, {}, {}).run("door.cfg", [&](const std::string& l) {
        said.push_back(l);
    }));
    EXPECT_EQ(said, (std::vector<std::string>{
                        "note: the drop file names descriptor 250, which is not open here: a call "
                        "plays on it when the board hands it to the door open, as boards do",
                        "a call would start"}));
}

// A --login call reads no drop file, so none need be there; any other call
// needs the one line 4 names.
TEST(DoorCheck, ALoginCallNeedsNoDropFile) {
    for (const bool login : {true, false}) {
        ScriptedRuntime rt("door.cfg");
        writeFile(rt, "door.cfg", joinLines(configLines("DOOR.SYS"), "\r\n"));
        CallOptions options;
        options.telnet = TelnetRole::kServer;
        options.login = login;
        std::vector<std::string> said;
        EXPECT_EQ(DoorCheck(rt, options, {}).run("door.cfg",
                                                 [&](const std::string& l) { said.push_back(l); }),
                  login);
        // Stops the test here if nothing was told, because back() on an empty vector is undefined.
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back() == "a call would start", login) << said.back();
    }
}

// A lock file that is a link to nothing is found before a call meets it.
TEST(DoorCheck, ALockLinkToNothingIsAProblem) {
    ScriptedRuntime rt("door.cfg");
    writeFile(rt, "door.cfg", joinLines(configLines("DOOR.SYS"), "\r\n"));
    writeFile(rt, "DOOR.SYS", joinLines(doorSys52(), "\r\n"));
    // The directory "gone" is never made, so the link dangles; create_symlink does not need its
    // target to exist.
    std::filesystem::create_symlink("gone/crapuser.lck", rt.path("crapuser.lck"));
    std::vector<std::string> said;
    // The configuration, drop file and port are all sound, so the link is the one thing left to
    // fail.
    EXPECT_FALSE(DoorCheck(rt, {}, {{"COM1", "-"}}).run("door.cfg", [&](const std::string& l) {
        said.push_back(l);
    }));
    // One problem and the closing line. The size is asserted because said[0] is read next.
    ASSERT_EQ(said.size(), 2u);
    // Only the start and the end are compared, which leaves the text between them free.
    EXPECT_TRUE(said[0].starts_with("problem: cannot lock the ledger ")) << said[0];
    EXPECT_TRUE(said[0].ends_with(": it is a symbolic link to a file that is not there, and the "
                                  "door creates no file through a link: make the file the link "
                                  "names, or remove the link"))
        << said[0];
}

// --league: what the calls would go without is a note each; a hub's league
// file, which a call refuses, is a problem.
TEST(DoorCheck, LeagueMistakesAreToldAndNothingChanges) {
    // A sound member's league file. Its file names are relative and are made, or left out, by the
    // loop below.
    const std::string member =
        "role member\naddress 21:1/101\nname Rollo\nledger crapuser.dat\nhub 21:1/100 m1.key\n"
        "outbound out\ninbound in\nstate state\n";
    // The tail shared by the notes about a league that cannot be used: the call itself still
    // starts.
    const std::string without =
        "the calls go on without the league, and each says so on standard error and in door.ERR";
    const struct {
        const char* what;
        std::string league;  // league.cfg
        // Octal permission bits of m1.key; 0644 lets group and others read it, which costs the
        // league but not the call.
        unsigned keyMode;
        bool outbound;       // out/ is there
        const char* ledger;  // another ledger, which the league file names, or ""
        // Leaves out the closing line in each row; an empty list means that "a call would start"
        // is all that is told.
        std::vector<std::string> said;
    } cases[] = {
        {"a sound league", member, 0600, true, "", {}},
        {"no league file",
         "",
         0600,
         true,
         "",
         {"note: cannot read the league file DIR/league.cfg: No such file or directory; " +
          without}},
        {"the hub's file",
         "role hub\naddress 21:1/100\nmember 21:1/101 m1.key\noutbound out\n"
         "inbound in\nstate state\n",
         0600,
         true,
         "",
         {"problem: --league league.cfg is the hub's league file (role hub): the door sends a "
          "member board's standings; give --league the member's league file, or leave it out at "
          "the hub"}},
        {"a key others may read",
         member,
         0644,
         true,
         "",
         {"note: cannot read the league key DIR/m1.key: other users may read or change it (mode "
          "0644): chmod 600 DIR/m1.key, owned by the user the door runs as; " +
          without}},
        {"no outbound",
         member,
         0600,
         false,
         "",
         {"note: cannot write the outbound DIR/out: " + without +
          "; the league file's \"outbound\" line names the mailer's outbound, which the door "
          "must be able to write"}},
        {"another ledger",
         member.substr(0, member.find("ledger")) + "ledger old.dat" +
             member.substr(member.find("\nhub")),
         0600,
         true,
         "old.dat",
         {"note: the league file's ledger DIR/old.dat is not the door's, DIR/crapuser.dat: "
          "the league would get another ledger's standings; name the door's crapuser.dat on its "
          "\"ledger\" line"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither a configuration nor a drop file is written: the run is asked for LOCAL, so the
        // league is all the check can complain of.
        ScriptedRuntime rt("LOCAL");
        writeFile(rt, "crapuser.dat", "");
        if (!c.league.empty()) writeFile(rt, "league.cfg", c.league);
        writeFile(rt, "m1.key", std::string(64, 'a') + "\n");
        // Set outright, since the mode of a newly written file depends on the umask of whoever
        // runs the tests.
        std::filesystem::permissions(rt.path("m1.key"),
                                     static_cast<std::filesystem::perms>(c.keyMode));
        // The league file's "in" and "state" directories are not made in any row, and the sound
        // league must still pass without a note.
        if (c.outbound) std::filesystem::create_directory(rt.path("out"));
        if (*c.ledger) writeFile(rt, c.ledger, "");
        const std::map<std::string, std::string> before = snapshot(rt);
        CallOptions options;
        options.leagueFile = "league.cfg";
        std::vector<std::string> said;
        DoorCheck(rt, options, {}).run("LOCAL", [&](const std::string& l) { said.push_back(l); });
        std::vector<std::string> wanted;
        const std::string dir = std::filesystem::absolute(rt.directory()).string();
        for (std::string line : c.said) {
            // Replaces each DIR, not just the first: the key and ledger notes name the directory
            // twice.
            for (std::size_t at; (at = line.find("DIR")) != std::string::npos;)
                line.replace(at, 3, dir);
            wanted.push_back(line);
        }
        // The first line settles the ending, because no row mixes notes with a problem. Only the
        // hub's file begins with "problem:" and so closes with the count of 1.
        wanted.push_back(c.said.empty() || c.said[0].starts_with("note:")
                             ? "a call would start"
                             : "a call would not start or not end well: 1 problem");
        EXPECT_EQ(said, wanted);
        EXPECT_EQ(snapshot(rt), before);
    }
}

}  // namespace
}  // namespace rattlebone::testing
