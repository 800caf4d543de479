#include "platform/source_files.h"

#include <gtest/gtest.h>

#include <string_view>

namespace rattlebone::testing {
namespace {

// A call site's file as the compiler names it, whichever way the file was
// reached, is the table's file; any other file has no number.
TEST(SourceFiles, CallSitesAreNamedByTheirLastTwoParts) {
    struct Case {
        std::string_view path;
        std::string_view name;  // "" for a file outside the table
    };
    const Case cases[] = {
        {"/home/b/layers/door/door/door_call.cpp", "door/door_call.cpp"},
        {"/home/rattlebone/src/door/door_call.cpp", "door/door_call.cpp"},
        {"door/door_call.cpp", "door/door_call.cpp"},
        {"/home/b/layers/tools/platform/door_failure.h", "platform/door_failure.h"},
        {"/home/rattlebone/src/main.cpp", "main.cpp"},
        {"main.cpp", "main.cpp"},
        {"/home/rattlebone/tests/unit/error_trap_test.cpp", ""},
        {"/home/rattlebone/bench/main.cpp", ""},
        {"/home/b/layers/door/door/no_such_file.cpp", ""},
        {"door_call.cpp", ""},
        {"/main.cpp", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::uint32_t number = SourceFiles::numberOf(c.path);
        if (c.name.empty()) {
            EXPECT_EQ(number, 0u) << c.path;
        } else {
            EXPECT_NE(number, 0u) << c.path;
            EXPECT_EQ(SourceFiles::nameOf(number), c.name) << c.path;
        }
    }
    EXPECT_EQ(SourceFiles::nameOf(0), "");
}

// A place outside the door's sources (this file's) is its bare line; one
// inside them is placed through the table (ErrorTrap's tests follow a
// failure from terminal/terminal.cpp to door.ERR).
TEST(SourceFiles, PlaceOutsideTheTableIsTheBareLine) {
    const Where here = Where::current();
    EXPECT_EQ(SourceFiles::numberOf(here.file_name()), 0u) << here.file_name();
    EXPECT_EQ(SourceFiles::placeNumber(here), here.line());
}

}  // namespace
}  // namespace rattlebone::testing
