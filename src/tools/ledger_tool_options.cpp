/*
 * The words after "ledger" become one checked set of options, or an error sentence in its place.
 * Parsing goes in two stages: options are read and range-checked as they come while the operands
 * are set aside, then the first operand picks the subcommand and the rest are fitted to its shape.
 * Only after that are options tested against the subcommand, so they may stand before or after it.
 * Player names are converted here to the ledger's form, so later code can compare them directly
 * with the records.
 */
#include "tools/ledger_tool_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>

#include "ledger/account_rule.h"
#include "ledger/ledger_field.h"
#include "text/cp437.h"
#include "text/option_reader.h"

namespace rattlebone {
namespace {

using Command = LedgerToolOptions::Command;

// The options that take a value, as "--name VALUE" or "--name=VALUE".
constexpr std::string_view kValued[] = {"--ledger", "--config",    "--account", "--plays",
                                        "--date",   "--lock-wait", "--league"};

// `fewest` and `most` count the operands after the subcommand word, not the options.
struct CommandShape {
    Command command;
    std::size_t fewest;
    std::size_t most;
    const char* arguments;  // as the usage error names them
};

// A new subcommand needs its row here, a case in LedgerTool::dispatch and its lines in helpText.
// The table is static, so the references that parse takes into it stay good.
const std::map<std::string, CommandShape>& commands() {
    static const std::map<std::string, CommandShape> table = {
        {"help", {Command::kHelp, 0, 0, ""}},
        {"list", {Command::kList, 0, 0, ""}},
        {"top", {Command::kTop, 0, 1, " [N]"}},
        {"show", {Command::kShow, 1, 1, " NAME"}},
        {"set", {Command::kSet, 1, 1, " NAME"}},
        {"delete", {Command::kDelete, 1, 1, " NAME"}},
        {"rename", {Command::kRename, 2, 2, " OLD NEW"}},
        {"check", {Command::kCheck, 0, 0, ""}},
        {"repair", {Command::kRepair, 0, 0, ""}},
        {"bulletins", {Command::kBulletins, 0, 0, ""}},
        {"new-month", {Command::kNewMonth, 0, 0, ""}},
        {"web", {Command::kWeb, 1, 1, " FILE"}},
        {"players", {Command::kPlayers, 0, 0, ""}},
        {"reset-pin", {Command::kResetPin, 1, 1, " NAME"}},
        {"lock", {Command::kLock, 1, 1, " NAME"}},
        {"unlock", {Command::kUnlock, 1, 1, " NAME"}},
    };
    return table;
}

// A failed parse returns fresh options with only the error set, so nothing read before the fault
// leaks out.
LedgerToolOptions usage(std::string why) {
    LedgerToolOptions options;
    options.error = std::move(why);
    return options;
}

// The length of the well-formed UTF-8 character at the start of `text`
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t characterLength(std::string_view text) {
    // `text` must not be empty; the callers ask only while bytes remain. The byte is made unsigned
    // so that values from 0x80 up compare as written.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    std::size_t extra = 0;
    // The second byte's range rules out the overlong forms, the surrogates
    // and the code points past U+10FFFF; later bytes are any continuation.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms. For example, E2 82 AC
    // has lead E2, so two more bytes are wanted and the result is 3.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        if (lead == 0xE0) low = 0xA0;
        // ED A0 80 would be a surrogate: the second byte A0 is above 9F, so the result is 0.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < low || b > high) return 0;
        // The narrowed range holds for the second byte only; from the third on, the full 80 to BF
        // applies.
        low = 0x80;
        high = 0xBF;
    }
    return extra + 1;
}

// A name as an error message shows it: a control byte, and any byte of a
// name that is no UTF-8, as \xNN, so that the message cannot drive the
// terminal it is read on.
std::string shownArgument(std::string_view given) {
    std::string out;
    for (std::size_t i = 0; i < given.size();) {
        const std::size_t length = characterLength(given.substr(i));
        const auto byte = static_cast<unsigned char>(given[i]);
        // A malformed byte is written out and skipped alone, so the well-formed text after it is
        // still shown as it is: FF followed by "A" gives \xFFA.
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++i;
        } else {
            out.append(given.substr(i, length));
            i += length;
        }
    }
    return out;
}

// A name given on the command line (UTF-8) in the ledger's form; the
// reason in `why` when it cannot be one.
std::string ledgerName(const std::string& given, std::string& why) {
    // Built up front from the name as typed, so each message that quotes the name shows what the
    // sysop gave and not the converted form.
    const std::string shown = "the name '" + shownArgument(given) + "'";
    // Checked before the conversion so that the message can say where the fault is. Positions
    // count bytes from 1: in "AB" followed by FF, the fault is byte 3.
    for (std::size_t i = 0; i < given.size();) {
        const std::size_t length = characterLength(std::string_view(given).substr(i));
        if (length == 0) {
            why = shown + " is not UTF-8 (byte " + std::to_string(i + 1) + ")";
            return "";
        }
        i += length;
    }
    std::string bytes;
    try {
        bytes = Cp437::fromUtf8(given);
    } catch (const std::invalid_argument&) {
        why = shown + " has a character that code page 437 lacks";
        return "";
    }
    // A control byte, and DEL: a name the door could never have been given
    // (a caller's keys never make one), whose glyph would read back as the
    // control itself.
    for (char c : bytes) {
        // Without the cast, accented letters, which lie above 0x7F in code page 437, would be
        // negative where char is signed and would be refused as control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            why = shown + " holds a control character";
            return "";
        }
    }
    std::string name = LedgerField::playerName(bytes);
    // The blank test follows the conversion to the ledger's form, so it judges what would be
    // stored. The caller must look at `why`, not at the returned name.
    if (LedgerField::isBlank(name)) why = "a name must not be empty";
    return name;
}

// The whole text has to be used up: "12" passes, while "12x", "+12", " 12" and an empty text fail,
// as does a number too large for the type.
bool wholeNumber(const std::string& text, long long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

// The first fault found ends the parse and is the one reported.
LedgerToolOptions LedgerToolOptions::parse(const std::vector<std::string>& arguments) {
    LedgerToolOptions options;
    std::vector<std::string> rest;
    bool formatGiven = false;
    // The reader is told which options take a value, so that the word after one of them is not
    // mistaken for an operand.
    OptionReader reader(arguments, {std::begin(kValued), std::end(kValued)});
    while (std::optional<OptionReader::Item> item = reader.next()) {
        const std::string& arg = item->word;
        if (item->operand) {
            rest.push_back(arg);
            continue;
        }
        // Help returns at once with fresh options, so it wins over anything that follows it and
        // over a missing subcommand, but not over a fault met earlier.
        if (arg == "--help" || arg == "-h") return LedgerToolOptions{};
        if (arg == "--json" || arg == "--csv") {
            if (formatGiven) return usage("give one of --json and --csv, once");
            formatGiven = true;
            options.format =
                arg == "--json" ? LedgerListing::Format::kJson : LedgerListing::Format::kCsv;
            continue;
        }
        const std::string& name = arg;
        // This test comes first, so that an option nobody knows is called unknown and not blamed
        // for lacking a value.
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return usage("unknown option '" + shownArgument(arg) + "'");
        if (!item->value)
            return usage(name + (name == "--ledger" || name == "--config" || name == "--league"
                                     ? " wants a path"
                                     : " wants a value"));
        const std::string& value = *item->value;
        // Has to be asked before the new value is stored, or the first use would count as the
        // second. The answer is acted on after the value's own check, so a bad second value is
        // reported as bad and not as repeated.
        auto once = [&](bool given) { return given ? name + " given twice" : std::string(); };
        std::string twice;
        if (name == "--ledger") {
            twice = once(!options.ledgerPath.empty());
            if (value.empty()) return usage("--ledger wants a path");
            options.ledgerPath = value;
        } else if (name == "--config") {
            twice = once(!options.configPath.empty());
            if (value.empty()) return usage("--config wants a path");
            options.configPath = value;
        } else if (name == "--league") {
            twice = once(!options.leagueFile.empty());
            if (value.empty()) return usage("--league wants a path");
            options.leagueFile = value;
        } else if (name == "--account") {
            // The optional tells "not given" from "given as 0", so --account 0 is a real change
            // and a second --account is still noticed.
            twice = once(options.account.has_value());
            double account = 0;
            // from_chars ignores the locale, so the decimal sign is a point on any system.
            // Exponents such as 1e3 are accepted.
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), account);
            // The accounts the door plays with, as the check has them.
            if (error != std::errc{} || end != value.data() + value.size() ||
                !AccountRule::held(account))
                return usage("--account wants a number from 0 to below 1E+16, not '" +
                             shownArgument(value) + "'");
            options.account = account;
        } else if (name == "--plays") {
            twice = once(options.plays.has_value());
            // The record holds plays today in 16 bits, signed.
            constexpr long long kMostPlays = std::numeric_limits<std::int16_t>::max();
            long long plays = 0;
            // The limit is 32767. A larger number would not fit the record's field when
            // LedgerTool::set narrows it.
            if (!wholeNumber(value, plays) || plays < 0 || plays > kMostPlays)
                return usage("--plays wants a whole number from 0 to " +
                             std::to_string(kMostPlays) + ", not '" + shownArgument(value) + "'");
            options.plays = static_cast<int>(plays);
        } else if (name == "--date") {
            twice = once(options.date.has_value());
            if (!LedgerField::isCalendarDate(value))
                return usage("--date wants a date MM-DD-YYYY, not '" + shownArgument(value) + "'");
            options.date = value;
        } else {
            // The last of the valued options falls through to here. A new name in kValued needs
            // its own branch above, or its value would be taken as the lock's wait.
            double seconds = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // Written as !(seconds >= 0) because from_chars also reads "nan", for which every
            // comparison is false; seconds < 0 would let it pass.
            if (error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0))
                return usage("--lock-wait wants seconds, not '" + shownArgument(value) + "'");
            options.lockWait = seconds;
        }
        if (!twice.empty()) return usage(twice);
    }

    if (rest.empty()) return usage("no subcommand given");
    auto found = commands().find(rest[0]);
    if (found == commands().end()) return usage("unknown subcommand '" + shownArgument(rest[0]) + "'");
    const std::string& word = found->first;
    const CommandShape& shape = found->second;
    options.command = shape.command;
    // The subcommand itself is not counted.
    const std::size_t given = rest.size() - 1;
    // Tested ahead of the general count so that web gets its own wording, and because an empty
    // file name would pass a count.
    if (shape.command == Command::kWeb && (given != 1 || rest[1].empty()))
        return usage(given > 1 ? "web takes one page, not '" + rest[1] + "' and '" + rest[2] + "'"
                               : "web wants the page's file name");
    // "rename OLD" gives 1 where 2 are needed, so the error reads "usage: rattlebone ledger rename
    // OLD NEW".
    if (given < shape.fewest || given > shape.most)
        return usage(shape.most == 0 ? word + " takes no arguments"
                                     : "usage: rattlebone ledger " + word + shape.arguments);
    if (shape.command == Command::kWeb) {
        // The page is a path, so it is kept as typed and does not go through the conversion for
        // player names.
        options.page = rest[1];
    } else if (shape.command == Command::kTop && given == 1) {
        long long count = 0;
        if (!wholeNumber(rest[1], count) || count < 1)
            return usage("top wants a number of players of 1 or more, not '" + shownArgument(rest[1]) + "'");
        options.count = static_cast<std::size_t>(count);
    } else {
        // A bare "top" comes here too; the loop has nothing to do and the default count stands.
        for (std::size_t i = 1; i < rest.size(); ++i) {
            std::string why;
            std::string nameText = ledgerName(rest[i], why);
            if (!why.empty()) return usage(why);
            options.names.push_back(nameText);
        }
    }
    const bool listing = options.command == Command::kList || options.command == Command::kTop ||
                         options.command == Command::kShow;
    // From here on options are matched with the subcommand, which was not known while they were
    // being read.
    if (formatGiven && !listing) return usage("--json and --csv are for list, top and show");
    if (!options.leagueFile.empty() && options.command != Command::kWeb)
        return usage("--league is for web");
    const bool fields = options.account || options.plays || options.date;
    if (fields && options.command != Command::kSet)
        return usage("--account, --plays and --date are for set");
    // A set with no field would rewrite the record unchanged and still log a change.
    if (options.command == Command::kSet && !fields)
        return usage("set wants --account, --plays or --date");
    // Both names are already in the ledger's form, so two spellings that come to the same stored
    // name are caught here. The shape guarantees that there are two.
    if (options.command == Command::kRename && options.names[0] == options.names[1])
        return usage("rename: the new name is the old one");
    return options;
}

// The figures in this text, the 10 players and the 30 seconds among them, are typed in by hand and
// do not follow the options' values; a change there has to be repeated here.
std::string LedgerToolOptions::helpText() {
    return "usage: rattlebone ledger SUBCOMMAND [ARGUMENTS] [--ledger PATH] [--config CONFIG]\n"
           "\n"
           "Shows and mends the players' ledger, crapuser.dat, in the door's directory\n"
           "(the current one) or at --ledger PATH. A change waits up to 30 s for the lock\n"
           "the door takes (crapuser.lck beside the ledger).\n"
           "\n"
           "  list                 every player: name, last play, plays that day, account\n"
           "  top [N]              the N largest accounts (10), ranked as the bulletins rank\n"
           "  show NAME            one player\n"
           "  set NAME [--account X] [--plays N] [--date MM-DD-YYYY]\n"
           "                       change a player's account, plays today or last play\n"
           "  delete NAME          remove the player (every record of the name)\n"
           "  rename OLD NEW       give a player a new name (not one that has a record)\n"
           "  check                what is wrong with the file; status 0 only when nothing\n"
           "  repair               mend what check finds, keeping the file as it was in\n"
           "                       crapuser.dat.bak-YYYYMMDD-HHMMSS\n"
           "  bulletins            write both score bulletins from the ledger now\n"
           "  new-month            start a new month now, keeping last month's ledger and\n"
           "                       bulletins under dated names\n"
           "  web FILE [--league LEAGUEFILE]\n"
           "                       write the standings as the web page FILE and its JSON\n"
           "                       file beside it, from the ledger now; with --league,\n"
           "                       the newest league the board has as well\n"
           "  players              the players who log in (--telnet --login): last login,\n"
           "                       recent wrong answers, whether the name is locked\n"
           "  reset-pin NAME       the player registers a new password at the next login\n"
           "  lock NAME            refuse the name at the login until it is unlocked\n"
           "  unlock NAME          let the name log in again, its wrong answers forgotten\n"
           "  --ledger PATH        the ledger file, or the directory that holds it\n"
           "  --config CONFIG      the door's configuration, for the bulletins' names (its\n"
           "                       lines 6 and 7; RATLBONE.BBS and RATLBONE.SCR without it);\n"
           "                       with it, every change rewrites the bulletins too\n"
           "  --json, --csv        list, top and show for scripts\n"
           "\n"
           "Names are matched as the door matches them: in upper case, by the first 30\n"
           "characters.\n";
}

}  // namespace rattlebone
