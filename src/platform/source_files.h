#pragma once

#include <cstdint>
#include <string_view>

#include "platform/door_failure.h"

namespace rattlebone {

// The door's source files by number, so that a failure's place is one
// number: the file's number x 1000 + the line. door.ERR's "at line 37084"
// is line 84 of file 37; `scripts/where 37084` names the file.
//
// Every .cpp and .h under src/ has a number, given once and never again: a
// new file takes the next one, a removed file's number stays retired. No
// source file is longer than 999 lines, so the line never reaches into the
// next file's thousand (tests/scripts/check_source_files.sh holds the table
// to src/ and the files to that length).
class SourceFiles {
  public:
    // The number of the file at `path`, named as the compiler names a call
    // site ("/.../layers/door/door/door_call.cpp", "/.../src/main.cpp") or as
    // the table does ("door/door_call.cpp", "main.cpp"): the last two parts
    // of the path are the file's name, and a file directly in src/ goes by
    // its own name. 0 for a file that is not in the table.
    static std::uint32_t numberOf(std::string_view path);

    // The table's name of file `number` ("door/door_call.cpp"); "" for a
    // number that names no file.
    static std::string_view nameOf(std::uint32_t number);

    // The place of `where` as door.ERR gives it: the file's number x 1000 +
    // the line, or the bare line for a file outside the table (a test's
    // own, say).
    static std::uint32_t placeNumber(const Where& where);
};

}  // namespace rattlebone
