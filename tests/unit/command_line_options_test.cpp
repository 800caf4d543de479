/*
 * Feeds argument lists to CommandLineOptions::parse and checks the action it picks, the text left
 * for the door and the settings for the call. The lists go through one helper that puts the
 * program's name in front, as main would receive it. Tables hold the inputs that follow one rule,
 * and the larger ones leave a row after the action and the error text when it is a usage error, so
 * the settings of such a row are not compared.
 */
#include "door/command_line_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace rattlebone::testing {
namespace {

using Action = CommandLineOptions::Action;

// Taken by value, so that the program's name can be put in front as argument 0. The array has no
// closing null pointer as main's has, so parse must go by the count. The strings are only pointed
// to and must last until parse returns.
CommandLineOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "rattlebone");
    return CommandLineOptions::parse(static_cast<int>(args.size()), args.data());
}

// One row: the arguments without the program's name, and what they should give. In a kUsage row
// the last two fields are fillers, because the loop goes on to the next row before it reads them.
struct Case {
    const char* what;
    std::vector<const char*> args;
    Action action;
    std::string doorCommandLine;
    SerialDeviceTable ports;
};

// At most one argument may stand outside the options: a configuration path or LOCAL. Options and
// their values do not count towards it, so in "local --utf8 --port COM1=- x" the x is the second
// and the line is refused. An argument of blanks counts as none, but a blank inside one belongs to
// it: "my door.cfg" is a path when given as one argument and an error when given as two.
TEST(CommandLineOptions, ParsesTheCommandLine) {
    // In a port's value the first '=' parts port from device and later ones stay with the device:
    // COM1=/tmp/a=b gives COM1 and /tmp/a=b. The joined form has one more '=' in front, so
    // --port=com03=/dev/ttyS7 gives COM3 once the letters are capitals and the zero is dropped.
    // Names are compared in that form, which makes COM1 and com1 the same port given twice.
    const Case cases[] = {
        {"nothing at all", {}, Action::kRun, "", {}},
        {"a configuration path", {"door.cfg"}, Action::kRun, "door.cfg", {}},
        {"LOCAL in lower case is passed on as typed", {"local"}, Action::kRun, "local", {}},
        {"leading blanks are removed", {" ", "door.cfg"}, Action::kRun, "door.cfg", {}},
        {"an argument of blanks after the path is none",
         {"door.cfg", "  "},
         Action::kRun,
         "door.cfg",
         {}},
        {"a blank inside the one argument is the path's",
         {"my door.cfg"},
         Action::kRun,
         "my door.cfg",
         {}},
        {"a second argument after the path", {"door.cfg", "extra"}, Action::kUsage, "", {}},
        {"a path split in two", {"my", "door.cfg"}, Action::kUsage, "", {}},
        {"an argument after LOCAL", {"LOCAL", "extra"}, Action::kUsage, "", {}},
        {"an argument after LOCAL, past options",
         {"local", "--utf8", "--port", "COM1=-", "x"},
         Action::kUsage,
         "",
         {}},
        {"options alone leave an empty command line",
         {"--port", "COM1=-"},
         Action::kRun,
         "",
         {{"COM1", "-"}}},
        {"two ports",
         {"--port", "COM1=/dev/pts/3", "--port", "COM2=/dev/ttyUSB0", "door.cfg"},
         Action::kRun,
         "door.cfg",
         {{"COM1", "/dev/pts/3"}, {"COM2", "/dev/ttyUSB0"}}},
        {"the joined form, any letter case, leading zeros",
         {"--port=com03=/dev/ttyS7", "door.cfg"},
         Action::kRun,
         "door.cfg",
         {{"COM3", "/dev/ttyS7"}}},
        {"a device with '=' in it keeps it",
         {"--port", "COM1=/tmp/a=b", "door.cfg"},
         Action::kRun,
         "door.cfg",
         {{"COM1", "/tmp/a=b"}}},
        {"an option after the path",
         {"door.cfg", "--port", "COM2=-"},
         Action::kRun,
         "door.cfg",
         {{"COM2", "-"}}},
        {"-- ends the options", {"--", "--odd.cfg"}, Action::kRun, "--odd.cfg", {}},
        {"a lone - is a path", {"-"}, Action::kRun, "-", {}},
        {"--help", {"--help"}, Action::kHelp, "", {}},
        {"-h", {"-h"}, Action::kHelp, "", {}},
        {"--help wins over a path", {"door.cfg", "--help"}, Action::kHelp, "", {}},
        {"--version", {"--version"}, Action::kVersion, "", {}},
        {"--port without a value", {"--port"}, Action::kUsage, "", {}},
        {"--port without '='", {"--port", "COM1", "door.cfg"}, Action::kUsage, "", {}},
        {"--port without a device", {"--port", "COM1=", "door.cfg"}, Action::kUsage, "", {}},
        {"COM0 is no port", {"--port", "COM0=/dev/ttyS0", "x"}, Action::kUsage, "", {}},
        {"LPT1 is no COM port", {"--port", "LPT1=/dev/lp0", "x"}, Action::kUsage, "", {}},
        {"COM without a number", {"--port", "COM=/dev/ttyS0", "x"}, Action::kUsage, "", {}},
        {"one port given twice",
         {"--port", "COM1=-", "--port", "com1=/dev/ttyS0", "x"},
         Action::kUsage,
         "",
         {}},
        {"an option before the path, a second argument after it",
         {"--port", "COM1=-", "door.cfg", "two"},
         Action::kUsage,
         "",
         {}},
        {"an unknown long option", {"--verbose", "door.cfg"}, Action::kUsage, "", {}},
        {"an unknown short option", {"-x", "door.cfg"}, Action::kUsage, "", {}},
    };
    for (const Case& c : cases) {
        // Adds the row's text to the message of a failed check, which would not say which row it
        // was.
        SCOPED_TRACE(c.what);
        CommandLineOptions options = parse(c.args);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::kUsage) {
            EXPECT_FALSE(options.error.empty());
            // A usage error has some text and stays on one line, with no line end of its own.
            EXPECT_EQ(options.error.find('\n'), std::string::npos);
            continue;
        }
        EXPECT_EQ(options.doorCommandLine, c.doorCommandLine);
        // Compared whole, so a port too many fails as well as a missing or wrong one.
        EXPECT_EQ(options.ports, c.ports);
    }
}

TEST(CommandLineOptions, DropFileAndUtf8ForTheCall) {
    struct CallCase {
        const char* what;
        std::vector<const char*> args;
        Action action;
        std::string dropFile;
        bool utf8;
    };
    // The value is the next argument or the text after the '=', blanks included. An empty value is
    // an error and does not mean "no drop file"; a second --dropfile is an error too and does not
    // replace the first. As the last argument, --dropfile has nothing to take.
    const CallCase cases[] = {
        {"neither by default", {"door.cfg"}, Action::kRun, "", false},
        {"--dropfile PATH",
         {"--dropfile", "/bbs/node2/DOOR32.SYS", "door.cfg"},
         Action::kRun,
         "/bbs/node2/DOOR32.SYS",
         false},
        {"--dropfile=PATH after the path, with --utf8",
         {"door.cfg", "--dropfile=node 3/door.sys", "--utf8"},
         Action::kRun,
         "node 3/door.sys",
         true},
        {"--utf8 alone", {"--utf8", "door.cfg"}, Action::kRun, "", true},
        {"--dropfile without a path", {"door.cfg", "--dropfile"}, Action::kUsage, "", false},
        {"--dropfile= empty", {"--dropfile=", "door.cfg"}, Action::kUsage, "", false},
        {"--dropfile twice",
         {"--dropfile", "a", "--dropfile", "b", "x"},
         Action::kUsage,
         "",
         false},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.what);
        CommandLineOptions options = parse(c.args);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::kUsage) {
            EXPECT_FALSE(options.error.empty());
            continue;
        }
        EXPECT_EQ(options.call.dropFilePath, c.dropFile);
        EXPECT_EQ(options.call.utf8, c.utf8);
        // The rows that run all name door.cfg, so this shows that an option's value was not taken
        // for the path, on whichever side of it the option stands.
        EXPECT_EQ(options.doorCommandLine, "door.cfg");
    }
    // The help names every option.
    for (const char* option : {"--port", "--dropfile", "--node", "--log", "--utf8", "--telnet",
                               "--telnet-answer", "--console", "--bbs", "--help", "-h",
                               "--version"})
        EXPECT_NE(CommandLineOptions::helpText().find(option), std::string::npos) << option;
}

TEST(CommandLineOptions, NodeAndCallLogForTheCall) {
    struct NodeCase {
        const char* what;
        std::vector<const char*> args;
        Action action;
        // Text and not a number: empty means that no node was given, which keeps that apart from
        // node 0.
        std::string node;
        std::string log;
    };
    // The text is read as a number and written back, so 007 becomes 7 while 0 stays 0. The range
    // ends at 65535: one more is an error and is not cut down to fit. "-1" and "two" are errors as
    // well, and so is a second --node or --log.
    const NodeCase cases[] = {
        {"neither by default", {"door.cfg"}, Action::kRun, "", ""},
        {"--node N and --log PATH",
         {"--node", "2", "--log", "/var/log/rattlebone.log", "door.cfg"},
         Action::kRun,
         "2",
         "/var/log/rattlebone.log"},
        {"the joined forms after the path",
         {"door.cfg", "--node=12", "--log=calls.log"},
         Action::kRun,
         "12",
         "calls.log"},
        {"leading zeros dropped", {"--node", "007", "door.cfg"}, Action::kRun, "7", ""},
        {"node 0", {"--node=0", "door.cfg"}, Action::kRun, "0", ""},
        {"the largest node", {"--node=65535", "door.cfg"}, Action::kRun, "65535", ""},
        {"a node too large", {"--node=65536", "door.cfg"}, Action::kUsage, "", ""},
        {"a node that is no number", {"--node", "two", "door.cfg"}, Action::kUsage, "", ""},
        {"a negative node", {"--node", "-1", "door.cfg"}, Action::kUsage, "", ""},
        {"--node without a value", {"door.cfg", "--node"}, Action::kUsage, "", ""},
        {"--node given twice", {"--node=1", "--node=2", "door.cfg"}, Action::kUsage, "", ""},
        {"--log= empty", {"--log=", "door.cfg"}, Action::kUsage, "", ""},
        {"--log given twice", {"--log", "a", "--log", "b", "x"}, Action::kUsage, "", ""},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CommandLineOptions options = parse(c.args);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::kUsage) {
            EXPECT_FALSE(options.error.empty());
            continue;
        }
        EXPECT_EQ(options.call.node, c.node);
        EXPECT_EQ(options.call.logPath, c.log);
        EXPECT_EQ(options.doorCommandLine, "door.cfg");
    }
}

// The usage error of a second argument names it and what it follows.
TEST(CommandLineOptions, ExtraArgumentIsNamed) {
    // The error quotes the path but gives LOCAL bare and as it was typed. It names the earlier
    // free argument and not the option between them: x stands after --utf8, yet the text says
    // "after Local".
    EXPECT_EQ(parse({"door.cfg", "extra"}).error, "unexpected argument 'extra' after 'door.cfg'");
    EXPECT_EQ(parse({"Local", "--utf8", "x"}).error, "unexpected argument 'x' after Local");
}

TEST(CommandLineOptions, LeagueFileForTheCall) {
    EXPECT_EQ(parse({"door.cfg"}).call.leagueFile, "");
    EXPECT_EQ(parse({"--league", "/bbs/league.cfg", "door.cfg"}).call.leagueFile,
              "/bbs/league.cfg");
    // A league file may go with a LOCAL game, where --login is refused.
    EXPECT_EQ(parse({"LOCAL", "--league=league.cfg"}).call.leagueFile, "league.cfg");
    // Three ways to get it wrong: no value, an empty value, and two files. The last row mixes the
    // separate and the joined form, so the count of files must cover both.
    for (std::vector<const char*> args :
         std::vector<std::vector<const char*>>{{"door.cfg", "--league"},
                                               {"--league=", "door.cfg"},
                                               {"--league", "a", "--league=b", "x"}}) {
        CommandLineOptions options = parse(args);
        EXPECT_EQ(options.action, Action::kUsage) << args.back();
        // The error must name the option, as the line may hold several.
        EXPECT_NE(options.error.find("--league"), std::string::npos) << options.error;
    }
    // Both texts must name the option together with its value; in the usage line the square
    // brackets mark it as one that can be left out.
    EXPECT_NE(CommandLineOptions::helpText().find("--league LEAGUEFILE"), std::string::npos);
    EXPECT_NE(CommandLineOptions::usageLine().find("[--league LEAGUEFILE]"), std::string::npos);
}

TEST(CommandLineOptions, WebPageForTheCall) {
    // A blank inside the page's path is kept, and the option may stand on either side of the
    // configuration.
    const std::pair<std::vector<const char*>, const char*> pages[] = {
        {{"door.cfg"}, ""},
        {{"--web", "/srv/www/rattle.html", "door.cfg"}, "/srv/www/rattle.html"},
        {{"door.cfg", "--web=top ten.htm"}, "top ten.htm"},
    };
    for (const auto& [args, page] : pages) {
        CommandLineOptions options = parse(args);
        EXPECT_EQ(options.action, Action::kRun) << page;
        EXPECT_EQ(options.call.webPage, page);
        EXPECT_EQ(options.doorCommandLine, "door.cfg");
    }
    // The same three mistakes as with --league: nothing after it, an empty file name, and two
    // files in mixed forms.
    for (std::vector<const char*> args :
         std::vector<std::vector<const char*>>{{"door.cfg", "--web"},
                                               {"--web=", "door.cfg"},
                                               {"--web", "a", "--web=b", "door.cfg"}}) {
        CommandLineOptions options = parse(args);
        EXPECT_EQ(options.action, Action::kUsage) << args.back();
        EXPECT_NE(options.error.find("--web"), std::string::npos) << options.error;
    }
    EXPECT_NE(CommandLineOptions::helpText().find("--web FILE"), std::string::npos);
    EXPECT_NE(CommandLineOptions::usageLine().find("[--web FILE]"), std::string::npos);
}

TEST(CommandLineOptions, TelnetMarksTheLineForTheCall) {
    CommandLineOptions telnet = parse({"--telnet", "--port", "COM1=-", "door-doorsys.cfg"});
    EXPECT_EQ(telnet.action, Action::kRun);
    EXPECT_EQ(telnet.call.telnet, TelnetRole::kServer);
    // This comes from the '-' device of COM1. --telnet sets the role on the line and does not
    // itself name where the caller is.
    EXPECT_TRUE(telnet.usesStandardStreams());
    EXPECT_EQ(telnet.doorCommandLine, "door-doorsys.cfg");
    EXPECT_EQ(parse({"door.cfg"}).call.telnet, TelnetRole::kNone);
    EXPECT_EQ(parse({"--telnet-answer", "door.cfg"}).call.telnet, TelnetRole::kAnswer);
    // --telnet takes no value, so one joined to it is an error and is not passed over.
    EXPECT_EQ(parse({"--telnet=yes", "door.cfg"}).action, Action::kUsage);
    // The line has one role, so two options that each set it are refused, and neither wins by
    // coming last.
    CommandLineOptions both = parse({"--telnet", "--telnet-answer", "door.cfg"});
    EXPECT_EQ(both.action, Action::kUsage);
    EXPECT_NE(both.error.find("give one"), std::string::npos) << both.error;
}

TEST(CommandLineOptions, RealNamesIsForTheCall) {
    EXPECT_TRUE(parse({"--real-names", "door.cfg"}).call.realNames);
    EXPECT_EQ(parse({"--real-names", "door.cfg"}).doorCommandLine, "door.cfg");
    EXPECT_FALSE(parse({"door.cfg"}).call.realNames);
    // Names must be complete: a shortened one is unknown, where getopt_long would accept a clear
    // abbreviation.
    EXPECT_EQ(parse({"--real-name", "door.cfg"}).action, Action::kUsage);
    EXPECT_NE(CommandLineOptions::helpText().find("--real-names"), std::string::npos);
}

// The practice game is the sysop's own, before or after LOCAL in any
// letter case; with a configuration (a caller's play), or with none, it is
// a usage error.
TEST(CommandLineOptions, PracticeIsForALocalGameOnly) {
    // LOCAL may come after --practice, so whether the two fit can be judged only when all
    // arguments have been read. The first row spells out its type, which settles the type of the
    // list and lets the second be plain braces.
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"--practice", "LOCAL"}, {"local", "--practice"}}) {
        const CommandLineOptions options = parse(words);
        EXPECT_EQ(options.action, Action::kRun);
        EXPECT_TRUE(options.call.practice);
    }
    EXPECT_FALSE(parse({"LOCAL"}).call.practice);
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"--practice", "door.cfg"}, {"--practice"}}) {
        const CommandLineOptions options = parse(words);
        EXPECT_EQ(options.action, Action::kUsage);
        EXPECT_EQ(options.error, "--practice is for a LOCAL game: a caller's play is always stored");
    }
}

TEST(CommandLineOptions, LoginIsForTheDoorsOwnTelnetServer) {
    struct LoginCase {
        std::vector<const char*> args;
        // Also the value expected of call.login, since the flag is checked on the refused lines
        // too.
        bool runs;
    };
    // --login needs the server's role on the line, whichever of the two options comes first.
    // --telnet-answer sets another role and is not enough, and neither is a LOCAL game.
    const std::vector<LoginCase> cases = {
        {{"--telnet", "--login", "door.cfg"}, true},
        {{"--login", "--telnet", "door.cfg"}, true},
        {{"--login", "door.cfg"}, false},
        {{"--telnet-answer", "--login", "door.cfg"}, false},
        {{"--login", "LOCAL"}, false},
    };
    for (const LoginCase& c : cases) {
        const CommandLineOptions options = parse(c.args);
        EXPECT_EQ(options.action, c.runs ? Action::kRun : Action::kUsage) << c.args[0];
        EXPECT_EQ(options.call.login, c.runs) << c.args[0];
        // Both sides are true or false together: a refused line names --telnet, the option it
        // lacks, and a line that runs has no such text in its error.
        EXPECT_EQ(options.error.find("--telnet") != std::string::npos, !c.runs) << options.error;
    }
    EXPECT_FALSE(parse({"--telnet", "door.cfg"}).call.login);
}

TEST(CommandLineOptions, TheConsoleIsNamedNeverAssumed) {
    // No port is given here either, and still the console stays off until it is asked for.
    EXPECT_FALSE(parse({"door.cfg"}).call.console);
    EXPECT_TRUE(parse({"--console", "door.cfg"}).call.console);
    // The earlier name of the option.
    EXPECT_TRUE(parse({"--local-logon", "door.cfg"}).call.console);
    EXPECT_TRUE(parse({"--console", "--port", "COM1=/dev/ttyS0", "door.cfg"}).call.console);
    // The sysop's screen and a caller cannot share standard input and output.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--console", "--port", "COM1=-", "door.cfg"},
          std::vector<const char*>{"--port=COM2=-", "door.cfg", "--local-logon"}}) {
        CommandLineOptions options = parse(args);
        EXPECT_EQ(options.action, Action::kUsage);
        EXPECT_NE(options.error.find("--console"), std::string::npos) << options.error;
    }
}

TEST(CommandLineOptions, BbsNamesTheBoard) {
    // Names match in any letter case, as ENIGMA and Wwiv show.
    const std::pair<const char*, BbsSoftware> boards[] = {
        {"synchronet", BbsSoftware::kSynchronet}, {"ENIGMA", BbsSoftware::kEnigma},
        {"Wwiv", BbsSoftware::kWwiv},             {"mystic", BbsSoftware::kMystic},
        {"generic", BbsSoftware::kGeneric},
    };
    for (const auto& [name, board] : boards) {
        EXPECT_EQ(parse({"--bbs", name, "door.cfg"}).call.bbs, board) << name;
        // The joined text is a temporary string. It lives until the end of the whole statement, so
        // its pointer still holds while parse reads it; kept in a variable for a later line, the
        // pointer would dangle.
        EXPECT_EQ(parse({(std::string("--bbs=") + name).c_str(), "door.cfg"}).call.bbs, board);
    }
    // Leaving --bbs out gives the same value as "--bbs generic", so the options do not tell the
    // two apart.
    EXPECT_EQ(parse({"door.cfg"}).call.bbs, BbsSoftware::kGeneric);
    // An unknown board is an error and does not fall back to generic. Naming a board twice is
    // refused even when both times agree.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--bbs", "maximus", "door.cfg"},
          std::vector<const char*>{"--bbs", "wwiv", "--bbs", "wwiv", "door.cfg"},
          std::vector<const char*>{"door.cfg", "--bbs"}}) {
        CommandLineOptions options = parse(args);
        EXPECT_EQ(options.action, Action::kUsage) << args[1];
        EXPECT_NE(options.error.find("--bbs"), std::string::npos) << options.error;
    }
}

TEST(CommandLineOptions, TellsWhenTheCallerIsOnStandardStreams) {
    // The device decides and not the port's number: '-' means standard input and output, a path
    // does not, and with no port at all the answer is no.
    EXPECT_TRUE(parse({"--port", "COM2=-", "door.cfg"}).usesStandardStreams());
    EXPECT_FALSE(parse({"--port", "COM2=/dev/ttyS1", "door.cfg"}).usesStandardStreams());
    EXPECT_FALSE(parse({"door.cfg"}).usesStandardStreams());
}

TEST(CommandLineOptions, TextsForHelpVersionAndUsage) {
    // Compared whole, so a new version number has to be entered here too. This text brings its own
    // line end, while the usage line below has none.
    EXPECT_EQ(CommandLineOptions::versionText(), "Rattlebone 1.5\n");
    EXPECT_EQ(CommandLineOptions::usageLine().find('\n'), std::string::npos);
    // The help opens with the usage line word for word, so a change to that line must show up in
    // both.
    EXPECT_TRUE(CommandLineOptions::helpText().starts_with(CommandLineOptions::usageLine()));
}

}  // namespace
}  // namespace rattlebone::testing
