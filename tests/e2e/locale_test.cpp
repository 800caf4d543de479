// The built door under different locales: a caller's call sends the same
// bytes and leaves the same files whatever locale the door runs in, and
// the sysop's screen draws its boxes in a locale without Unicode as well.

#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

constexpr char kCaller[] = "JANE CALLER";
constexpr char kQuestion[] = "Do you want ANSI? (y/n):";
constexpr char kGerman[] = "de_DE.UTF-8";
// An account with a fraction, so that every number text has a point.
constexpr double kAccount = 250.25;

bool installed(const char* locale) {
    locale_t found = ::newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(0));
    if (found != static_cast<locale_t>(0)) ::freelocale(found);
    return found != static_cast<locale_t>(0);
}

// What one remote call sent and left behind.
struct CallSeen {
    std::string stream;                  // every byte the caller was sent
    std::vector<std::string> boardRows;  // the sysop's rows 1-23 at the first bet prompt
    double firstAccount = 0;             // shown at the first bet prompt
    SetSeen set;                         // the set played, if a bet was given
    double lastAccount = 0;              // shown at the bet prompt where the caller quit
    std::string lastAccountText;
    std::string ledger, ansiBulletin, textBulletin;
};

// An ANSI call of JANE CALLER (one play used today, 250.25 in her account)
// with the door's whole environment in `locale`: Y to the ANSI question,
// ENTER at the title, then one set with `bet` (none when empty), then Q.
void callUnder(const std::string& locale, const std::string& bet, CallSeen& seen) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess door(sysop);
    door.setEnvironment("LANG=" + locale);
    door.setEnvironment("LC_ALL=" + locale);
    writeRemoteCallFiles(door, kCaller, "GR");
    door.directory().write("crapuser.dat",
                           ledgerBytes({ledgerName(kCaller), todaysDate(), 1, kAccount}));
    door.attach(caller);
    door.start({"--console", "--port", "COM1=" + caller.slavePath(), "door.cfg"});
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
        << caller.dump();
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "y\r", [](const PtyTerminal& t) {
        return t.contains(kPressEnter);
    })) << caller.dump();
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "\r", [](const PtyTerminal& t) {
        return atBetPrompt(t, 25);
    })) << caller.dump();
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << sysop.dump();
    for (int row = 1; row <= 23; ++row) seen.boardRows.push_back(sysop.rowText(row));
    seen.firstAccount = accountShown(caller);
    int rolls = 25;
    if (!bet.empty()) {
        ASSERT_NO_FATAL_FAILURE(playAnsiSet(door, caller, rolls, bet, seen.set));
        --rolls;
    }
    seen.lastAccount = accountShown(caller);
    seen.lastAccountText = trimmed(caller.text(3, 65, 13));
    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller, 1);
    EXPECT_FALSE(door.directory().exists("door.ERR")) << door.directory().read("door.ERR");
    seen.stream = caller.received();
    seen.ledger = door.directory().read("crapuser.dat");
    seen.ansiBulletin = door.directory().read("RATLBONE.BBS");
    seen.textBulletin = door.directory().read("RATLBONE.SCR");
}

TEST(Locale, CallerQuittingAtOnceGetsTheSameBytesAndFilesInEveryLocale) {
    if (!installed(kGerman)) GTEST_SKIP() << kGerman << " is not installed";
    CallSeen plain, german;
    ASSERT_NO_FATAL_FAILURE(callUnder("C.UTF-8", "", plain));
    ASSERT_NO_FATAL_FAILURE(callUnder(kGerman, "", german));

    EXPECT_EQ(plain.firstAccount, kAccount);
    EXPECT_NE(plain.stream.find(" 250.25"), std::string::npos);
    EXPECT_NE(plain.textBulletin.find(" 250.25"), std::string::npos) << plain.textBulletin;
    EXPECT_EQ(german.stream, plain.stream);
    EXPECT_EQ(german.boardRows, plain.boardRows);
    EXPECT_EQ(german.ledger, plain.ledger);
    EXPECT_EQ(german.ansiBulletin, plain.ansiBulletin);
    EXPECT_EQ(german.textBulletin, plain.textBulletin);
}

// The bytes of a call from its start to the end of `marker`, and from the
// last `tailMarker` to its end.
std::string headTo(const std::string& stream, const std::string& marker) {
    const std::size_t at = stream.find(marker);
    return at == std::string::npos ? "" : stream.substr(0, at + marker.size());
}
std::string tailFrom(const std::string& stream, const std::string& tailMarker) {
    const std::size_t at = stream.rfind(tailMarker);
    return at == std::string::npos ? "" : stream.substr(at);
}

TEST(Locale, BetWithAFractionIsTakenWholeInEveryLocale) {
    if (!installed(kGerman)) GTEST_SKIP() << kGerman << " is not installed";
    CallSeen plain, german;
    ASSERT_NO_FATAL_FAILURE(callUnder("C.UTF-8", "125.5", plain));
    ASSERT_NO_FATAL_FAILURE(callUnder(kGerman, "125.5", german));

    // The dice differ from call to call: the bytes up to the bet shown in
    // its field (the odds are drawn next) and from the sets-left field of
    // the board where the caller quits to the end are compared.
    const std::string betShown = "\x1b[4;65H\x1b[36;40m 125.5";
    const std::string head = headTo(plain.stream, betShown);
    ASSERT_FALSE(head.empty()) << "the bet field never showed 125.5";
    EXPECT_EQ(headTo(german.stream, betShown), head);
    const std::string tail = tailFrom(plain.stream, "\x1b[5;65H");
    EXPECT_NE(tail.find("Closing "), std::string::npos) << tail;
    EXPECT_EQ(tailFrom(german.stream, "\x1b[5;65H"), tail);

    for (const CallSeen* seen : {&plain, &german}) {
        SCOPED_TRACE(seen == &plain ? "C.UTF-8" : kGerman);
        // The set was played for 125.5: the account moved by that much (or
        // that many times the odds) and keeps its point.
        ASSERT_NE(seen->set.result, SetSeen::Result::kUnseen);
        const double expected = seen->set.result == SetSeen::Result::kWon
                                    ? kAccount + 125.5 * seen->set.odds
                                    : kAccount - 125.5;
        EXPECT_EQ(seen->lastAccount, expected);
        EXPECT_NE(seen->lastAccountText.find('.'), std::string::npos) << seen->lastAccountText;
        const std::vector<LedgerEntry> entries = ledgerEntries(seen->ledger);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].account, expected);
        EXPECT_EQ(entries[0].plays, 2);
        // Both bulletins list the account as the board showed it.
        for (const std::string* bulletin : {&seen->ansiBulletin, &seen->textBulletin})
            EXPECT_NE(bulletin->find(" " + seen->lastAccountText), std::string::npos) << *bulletin;
    }
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// How the sysop's screen shows the game's art in one locale, read through
// a UTF-8 terminal (line drawing sent in the terminal's alternate character
// set reads back as the Unicode lines).
struct SysopLocale {
    const char* locale;
    std::string shading;   // the title's frame, row 9 from column 26
    std::string marks;     // the two squares of the title, row 6 column 64
    std::string credits;   // the end of the title's row 7 from column 63
    std::string boardTop;  // the board's top row, columns 1-12
    bool unicode;          // whether the terminal is sent UTF-8 at all
};

TEST(Locale, SysopScreenDrawsBoxesInALocaleWithoutUnicode) {
    const std::vector<SysopLocale> cases = {
        {"C.UTF-8", repeated("▒░", 14) + "▒", "■■", " «░░»", " ┌─────╢ ──»", true},
        // Shades become the checkerboard, double lines single ones, the
        // squares a block ('#' on a terminal without one), the guillemets
        // ASCII.
        {"C", repeated("▒", 29), "##", " <▒▒>", " ┌─────┤ ──>", false},
    };
    for (const SysopLocale& c : cases) {
        SCOPED_TRACE(c.locale);
        PtyTerminal term;
        DoorProcess door(term);
        door.setEnvironment(std::string("LANG=") + c.locale);
        door.setEnvironment(std::string("LC_ALL=") + c.locale);
        door.start({"LOCAL"});
        ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
        term.send("y\r");
        ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
            return t.contains(kPressEnter) && t.findRow("Version 1.5") == 5;
        })) << term.dump();
        EXPECT_EQ(term.rowText(9), std::string(25, ' ') + c.shading) << term.dump();
        EXPECT_EQ(term.rowText(19), std::string(25, ' ') + c.shading);
        EXPECT_EQ(term.text(14, 28, 24), " └─────────┘┌─────────┐ ");
        EXPECT_EQ(term.text(6, 64, 2), c.marks);
        EXPECT_EQ(term.text(7, 63, 5), c.credits);

        term.send("\r");
        ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
            << term.dump();
        EXPECT_EQ(term.text(1, 1, 12), c.boardTop) << term.dump();
        EXPECT_EQ(term.text(7, 1, 3), " └─");
        EXPECT_EQ(term.text(3, 78, 1), "│");
        // The dice are drawn in their frames.
        SetSeen set;
        ASSERT_NO_FATAL_FAILURE(playAnsiSet(door, term, 25, 10, set));

        term.send("q\r");
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
        const std::string& bytes = term.received();
        const bool eightBit =
            std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
        EXPECT_EQ(eightBit, c.unicode);
        // The line-drawing set is switched in (xterm's smacs) only where
        // Unicode is not spoken.
        EXPECT_EQ(bytes.find("\x1b(0") != std::string::npos, !c.unicode);
    }
}

}  // namespace
}  // namespace rattlebone::testing
