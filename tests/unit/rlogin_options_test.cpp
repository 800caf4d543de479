/*
 * Runs argument lists through the command line parser and checks the action chosen, the call's
 * fields and the error text. Accepted lists end in kRun with the rlogin settings filled in, and
 * misuses end in kUsage with a message that points to the remedy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/command_line_options.h"

namespace rattlebone::testing {
namespace {

using Action = CommandLineOptions::Action;

// Takes the list by value so the program name can go in front, where argv has it. No null pointer
// follows the last argument, so the parser must go by the count.
CommandLineOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "rattlebone");
    return CommandLineOptions::parse(static_cast<int>(args.size()), args.data());
}

TEST(RloginOptions, RloginAndItsBoardsAreForTheCall) {
    CommandLineOptions options = parse({"--rlogin", "--boards", "boards.txt", "door.cfg"});
    ASSERT_EQ(options.action, Action::kRun) << options.error;
    EXPECT_TRUE(options.call.rlogin);
    EXPECT_EQ(options.call.boardsPath, "boards.txt");
    EXPECT_EQ(options.doorCommandLine, "door.cfg");
    EXPECT_FALSE(parse({"door.cfg"}).call.rlogin);
    // The path may also be joined by an equals sign, and options may come after the door's own
    // argument.
    EXPECT_EQ(parse({"--boards=b.txt", "door.cfg", "--rlogin"}).call.boardsPath, "b.txt");
}

TEST(RloginOptions, MisusesAreUsageErrorsThatSayWhatToGive) {
    struct Case {
        std::vector<const char*> args;
        const char* told;  // a part of the error
    };
    // The first two cases show that --rlogin and --boards each need the other. In the third,
    // --boards comes last and has no value left to take.
    const Case cases[] = {
        {{"--rlogin", "door.cfg"}, "--boards FILE"},
        {{"--boards", "boards.txt", "door.cfg"}, "give both"},
        {{"--rlogin", "--boards"}, "--boards wants a path"},
        {{"--rlogin", "--boards", "a", "--boards", "b", "door.cfg"}, "given twice"},
        {{"--rlogin", "--boards", "b.txt", "--telnet", "door.cfg"}, "give one"},
        {{"--rlogin", "--boards", "b.txt", "--telnet-answer", "door.cfg"}, "give one"},
        {{"--rlogin", "--boards", "b.txt", "--dropfile", "DOOR.SYS", "door.cfg"}, "--dropfile"},
        {{"--rlogin", "--boards", "b.txt", "--console", "door.cfg"}, "--console"},
        {{"--rlogin", "--boards", "b.txt", "LOCAL"}, "not LOCAL"},
    };
    for (const Case& c : cases) {
        CommandLineOptions options = parse(c.args);
        EXPECT_EQ(options.action, Action::kUsage) << c.told;
        // Matching only a fragment lets the rest of the message be reworded.
        EXPECT_NE(options.error.find(c.told), std::string::npos) << options.error;
    }
}

TEST(RloginOptions, HelpAndUsageNameThem) {
    for (const std::string& text :
         {CommandLineOptions::helpText(), CommandLineOptions::usageLine()}) {
        EXPECT_NE(text.find("--rlogin"), std::string::npos);
        EXPECT_NE(text.find("--boards FILE"), std::string::npos);
    }
}

}  // namespace
}  // namespace rattlebone::testing
