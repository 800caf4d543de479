#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace rattlebone::testing {

// How a real board started the door, as captured under it and kept in
// tests/fixtures/boards/BOARD/SHAPE/launch.txt beside the drop file the
// board wrote: one KEY=VALUE per line.
//
//   board, mode, user (alias/real name), dropfile (the file beside it),
//   args (after the door script; {dropfile} for the drop file's path),
//   fd.N (null, pty, socket, pipe or file; same-as-0 for the open file of
//   descriptor 0), term (TERM, or unset), keys (the descriptor the
//   caller's keys arrived on), keys.hex (what the keys 1, 0xFF, 0, 2,
//   ESC d, Q, Q arrived as), ctty (yes: the pty is the door's controlling
//   terminal), and what the door must do with it: expect (game, the
//   default, or no-port: the call ends at once for want of --port) and name
//   (the ledger name; by default the alias in upper case).
struct BoardLaunch {
    std::filesystem::path directory;
    std::map<std::string, std::string> values;

    std::string name() const;  // BOARD/SHAPE
    const std::string& value(const std::string& key) const;  // "" when absent
    // The drop file's bytes as the board wrote them.
    std::string dropFileBytes() const;
    // The configuration kind (line 5) that reads the drop file.
    std::string dropFileKind() const;
    // The arguments, with `dropFilePath` in place of {dropfile}.
    std::vector<std::string> arguments(const std::string& dropFilePath) const;
    // The descriptors the board left open, by number, with their kinds.
    std::map<int, std::string> descriptors() const;
    int keysDescriptor() const;
    // What the caller's 0xFF key arrived as: one byte, IAC IAC, or nothing
    // where the board drops it.
    std::string typedFF() const;
    // The name the ledger must hold for the call.
    std::string ledgerName() const;
};

// For test names and messages: BOARD/SHAPE.
inline void PrintTo(const BoardLaunch& launch, std::ostream* out) {
    *out << launch.name();
}

// Every captured launch, in a stable order.
std::vector<BoardLaunch> loadBoardLaunches(const std::filesystem::path& fixtures);

}  // namespace rattlebone::testing
