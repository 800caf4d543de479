/*
 * Lists the players' file or changes one player's line in it. Listing goes straight to the file,
 * while a change is handed to the caller's underLock and runs inside it. Each use builds a new
 * PlayersFile from the session, so no parsed lines are kept between calls. A change that must be
 * refused throws a Stop with its status, and one that was written is told to the sysop first and
 * logged afterwards.
 */
#include "tools/player_logins.h"

#include <algorithm>
#include <vector>

#include "ledger/ledger_field.h"
#include "text/log_field.h"
#include "text/text.h"
#include "tools/ledger_tool_stop.h"

namespace rattlebone {
namespace {

using Command = LedgerToolOptions::Command;
using Status = LedgerToolStatus;
using Stop = LedgerToolStop;

// A text padded to a column's width, counted in characters (a name shown
// in UTF-8 may take several bytes for one).
std::string column(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: the two bytes C3
    // A9 add one.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    // The sizes are unsigned, so a text wider than the column must skip the subtraction, which
    // would wrap round to a huge padding.
    return text + std::string(width > characters ? width - characters : 0, ' ');
}

}  // namespace

LedgerToolStatus PlayerLogins::run(const UnderLock& underLock) {
    if (options_.command == Command::kPlayers) return list();
    return underLock([this] { return change(); });
}

PlayersFile PlayerLogins::players() {
    return PlayersFile(session_.files, session_.clock, {});
}

std::string PlayerLogins::shownFile() const {
    return session_.place.shown(PlayersFile::kFileName);
}

LedgerToolStatus PlayerLogins::list() {
    const std::vector<std::string> lines =
        whileDoing("read the players' file", shownFile(), [&] { return players().lines(); });
    // Having no players is a normal state, so the status is still kDone.
    if (lines.empty()) {
        LedgerSession::complain("no player has logged in: " + shownFile() + " holds no one");
        return Status::kDone;
    }
    // The present time goes through the file's own stamp form, so that it is on the same scale as
    // the times it is compared with.
    const std::int64_t now =
        PlayersFile::secondsOf(PlayersFile::stamp(session_.clock)).value_or(0);
    struct Row {
        std::string name, last, failures, password, locked;
    };
    // The headings are a row like the others, so they count towards the widths and are padded by
    // the same code.
    std::vector<Row> rows{{"Player", "Last login", "Failures", "Password", "Locked"}};
    std::size_t damaged = 0;
    for (const std::string& line : lines) {
        // A line that does not parse still gives a name through nameOf, so the sysop can see whose
        // line to reset.
        const std::optional<PlayersFile::Entry> entry = PlayersFile::parse(line);
        const std::string name = LedgerField::shown(PlayersFile::nameOf(line));
        if (!entry) {
            ++damaged;
            rows.push_back({name, "-", "-", "-", "damaged"});
            continue;
        }
        std::string locked = "no";
        // The sysop's lock is a special value of lockedUntil, so it is tested before the field is
        // treated as a time. A timed lock that has run out falls through to "no".
        if (entry->lockedUntil == PlayersFile::kSysopLock)
            locked = "by the sysop";
        else if (PlayersFile::locked(*entry, now))
            locked = "until " + entry->lockedUntil;
        rows.push_back({name, entry->lastLogin.empty() ? "-" : entry->lastLogin,
                        std::to_string(PlayersFile::recentFailures(*entry, now)),
                        entry->hash.empty() ? "to register" : "set", locked});
    }
    std::size_t widths[4] = {};
    for (const Row& row : rows) {
        const std::string* fields[4] = {&row.name, &row.last, &row.failures, &row.password};
        for (int i = 0; i < 4; ++i) widths[i] = std::max(widths[i], column(*fields[i], 0).size());
    }
    std::string text;
    // Failures are aligned right. They are plain digits, a dash or the heading, and widths[2] is
    // the longest of them, so the subtraction cannot go below zero. The last column needs no
    // padding.
    for (const Row& row : rows)
        text += column(row.name, widths[0]) + "  " + column(row.last, widths[1]) + "  " +
                std::string(widths[2] - row.failures.size(), ' ') + row.failures + "  " +
                column(row.password, widths[3]) + "  " + row.locked + "\n";
    LedgerSession::say(text);
    if (damaged > 0)
        LedgerSession::complain("note: " + std::to_string(damaged) +
                                (damaged == 1 ? " line" : " lines") + " of " + shownFile() +
                                " cannot be read; 'rattlebone ledger reset-pin NAME' writes a "
                                "name's line anew");
    return Status::kDone;
}

LedgerToolStatus PlayerLogins::change() {
    const std::string given = options_.names.at(0);
    const std::string name = PlayersFile::usableName(given);
    const std::string shownName = LedgerField::shown(given);
    // The name is checked before the file is opened; the message shows what was typed, since the
    // usable form is empty.
    if (name.empty())
        throw Stop{Status::kUsage, "no caller can log in as '" + shownName +
                                       "': a name needs a letter or a digit"};
    const Command command = options_.command;
    std::string word;
    const bool written = whileDoing("write the players' file", shownFile(), [&] {
        return players().updateLocked(name, [&](PlayersFile::Look& look) {
            // Only lock accepts a name that is not in the file: a name can be refused before its
            // player has ever logged in.
            if (!look.found && command != Command::kLock)
                throw Stop{Status::kNoPlayer,
                           "no player " + LedgerField::shown(name) + " in " + shownFile()};
            // Found without an entry means the line exists but did not parse. Lock and unlock
            // would have to discard its contents, so only reset-pin may replace it.
            if (look.found && !look.entry && command != Command::kResetPin)
                throw Stop{Status::kDamaged,
                           "the line of " + LedgerField::shown(name) + " in " + shownFile() +
                               " cannot be read; 'rattlebone ledger reset-pin' writes it anew"};
            // Reached without an entry by lock for a new name and by reset-pin for a damaged line;
            // both start from empty fields.
            if (!look.entry) look.entry = PlayersFile::Entry{name, "", "", {}, ""};
            PlayersFile::Entry& entry = *look.entry;
            if (command == Command::kResetPin) {
                word = "reset-pin";
                // An empty hash is what the list shows as "to register". lockedUntil is left
                // alone, so resetting a locked player does not unlock it.
                entry.hash.clear();
                entry.failures.clear();
            } else if (command == Command::kLock) {
                word = "lock";
                entry.lockedUntil = PlayersFile::kSysopLock;
            } else {
                word = "unlock";
                // Clears a timed lock as well as the sysop's.
                entry.lockedUntil.clear();
                entry.failures.clear();
            }
            return true;
        });
    });
    // Without a write there is nothing to announce, and no log line is made.
    if (!written) return Status::kDone;
    const std::string what = word == "reset-pin" ? " registers a new password at the next login"
                             : word == "lock"    ? " is locked until 'rattlebone ledger unlock'"
                                                 : " may log in again";
    LedgerSession::say(LedgerField::shown(name) + what + "\n");
    session_.logChange(word + " name=" + LogField::quotedName(name));
    return Status::kDone;
}

}  // namespace rattlebone
