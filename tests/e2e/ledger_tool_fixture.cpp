/*
 * Makes the ledgers and configurations that tests of the ledger command work on, and runs the
 * command on them. Entries are turned into bytes and joined into a ledger, which a LedgerDirectory
 * writes to its own directory; run then starts the program there.
 */
#include "ledger_tool_fixture.h"

#include <limits>

namespace rattlebone::testing {

// JOHN DOE and BOB tie at 1234.5, and one name holds a byte outside ASCII.
std::vector<LedgerEntry> fixturePlayers() {
    return {
        {ledgerName("JOHN DOE"), "05-14-2026", 2, 1234.5},
        {ledgerName("J\x84RGEN"), "05-13-2026", 1, 250},
        {ledgerName("ALICE"), "05-12-2026", 3, 0.5},
        {ledgerName("BOB"), "05-14-2026", 1, 1234.5},
    };
}

std::string ledgerOf(const std::vector<LedgerEntry>& entries) {
    std::string bytes;
    for (const LedgerEntry& entry : entries) bytes += ledgerBytes(entry);
    return bytes;
}

// Mixes a repeated name, impossible dates (2025 has no February 29), accounts that are not finite,
// negative numbers, an empty name, 100 zero bytes and 21 stray bytes at the end.
std::string damagedLedger() {
    return ledgerOf({
               {ledgerName("JOHN DOE"), "05-14-2026", 2, 1234.5},
               {ledgerName("JOHN DOE"), "05-15-2026", 1, 99},
               {ledgerName("ALICE"), "13-40-2026", 1, std::numeric_limits<double>::quiet_NaN()},
               {ledgerName("BOB"), "05-14-2026", -3, -12.5},
           }) +
           std::string(100, '\0') +
           ledgerOf({
               {ledgerName(""), "05-01-2026", 1, 5},
               {ledgerName("CAROL"), "02-29-2025", 1, 5},
               {ledgerName("DAVE"), "05-14-2026", 1, std::numeric_limits<double>::infinity()},
           }) +
           std::string("XYZXYZXYZXYZXYZXYZXYZ");
}

std::string configNaming(const std::string& bulletin, const std::string& score) {
    std::string text;
    for (const std::string& line :
         {std::string(kBbsName), std::string("JOHN SYSOP"), std::string(), std::string("DOOR.SYS"),
          std::string("DOOR.SYS"), bulletin, score, std::string("3"), std::string("NO")})
        text += line + "\r\n";
    return text;
}

LedgerDirectory::LedgerDirectory(const std::string& ledger) {
    directory_.write("crapuser.dat", ledger);
}

CommandResult LedgerDirectory::run(std::vector<std::string> arguments,
                                   std::chrono::milliseconds timeout) const {
    // The vector is a copy, so the caller's arguments stay unchanged.
    arguments.insert(arguments.begin(), "ledger");
    return runCommand(directory_.path(), arguments, timeout);
}

}  // namespace rattlebone::testing
