/*
 * Turns a league table into JSON and back, and holds the rules for months and for rank. Reading is
 * strict: small helpers fetch one field each, check its type before taking the value, and throw
 * Malformed at the first fault. fromJson catches that and answers with no table and the reason, so
 * a bad packet is an ordinary result for its caller. Fields it does not know are ignored. Writing
 * checks nothing, so whoever fills a table must keep within the limits that fromJson enforces.
 * Names change between code page 437 and UTF-8 at this border only.
 */
#include "standings/league_table.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ledger/player_record.h"
#include "text/cp437.h"
#include "text/text.h"

namespace rattlebone {
namespace {

using Json = nlohmann::json;

// Ten characters of date, a blank and eight of time. It is used as an upper limit, so a shorter or
// empty "made" is accepted.
constexpr std::size_t kMadeLength = 19;  // "YYYY-MM-DD HH:MM:SS"

// fromJson compares against these same two words, so they must change together.
const char* kindName(LeagueTable::Kind kind) {
    return kind == LeagueTable::Kind::kLeague ? "league" : "standings";
}

// A field that is missing or of another type, as the packet is refused for.
struct Malformed {
    std::string why;
};

// Marked noreturn because callers go on to use the value they have just checked, with no return of
// their own after the call.
[[noreturn]] void malformed(const std::string& why) {
    throw Malformed{why};
}

const Json& field(const Json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end()) malformed(std::string("it has no \"") + name + "\"");
    return *found;
}

// A text field as code page 437 bytes, of `least` to `most` bytes, none a
// control.
std::string text(const Json& object, const char* name, std::size_t least, std::size_t most) {
    const Json& value = field(object, name);
    if (!value.is_string()) malformed(std::string("\"") + name + "\" is not a text");
    std::string bytes;
    try {
        bytes = Cp437::fromUtf8(value.get_ref<const std::string&>());
    } catch (const std::invalid_argument&) {
        malformed(std::string("\"") + name + "\" holds a character outside code page 437");
    }
    // The length is measured after conversion, so it counts glyphs and not UTF-8 bytes: an é takes
    // two bytes in the JSON but one here, and a board name of 80 of them still fits.
    if (bytes.size() < least || bytes.size() > most)
        malformed(std::string("\"") + name + "\" is not " + std::to_string(least) + " to " +
                  std::to_string(most) + " characters long");
    // Read as unsigned char because glyphs from 0x80 up would be negative in a signed char and be
    // taken for controls.
    for (unsigned char c : bytes)
        if (c < 0x20 || c == 0x7F) malformed(std::string("\"") + name + "\" holds a control");
    return bytes;
}

FtnAddress address(const Json& object, const char* name) {
    const Json& value = field(object, name);
    // The type is tested before get_ref, which throws the JSON library's own exception on a wrong
    // type, and fromJson catches only Malformed.
    auto parsed =
        value.is_string() ? FtnAddress::parse(value.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) malformed(std::string("\"") + name + "\" is not an FTN address");
    return *parsed;
}

std::uint64_t count(const Json& object, const char* name) {
    const Json& value = field(object, name);
    // The parser marks only whole numbers from 0 up that fit 64 bits as unsigned, so -1, 3.0 and
    // larger numbers are refused here.
    if (!value.is_number_unsigned()) malformed(std::string("\"") + name + "\" is not a count");
    return value.get<std::uint64_t>();
}

const Json& list(const Json& object, const char* name, std::size_t most) {
    const Json& value = field(object, name);
    if (!value.is_array()) malformed(std::string("\"") + name + "\" is not a list");
    if (value.size() > most)
        malformed(std::string("\"") + name + "\" has more than " + std::to_string(most) +
                  " entries");
    return value;
}

// The length is tested first, which keeps the indexing and the substr calls in range. Only the
// shape is checked, digits and dashes in their places, not the ranges of month and day.
bool isDate(std::string_view date) {
    return date.size() == 10 && date[2] == '-' && date[5] == '-' &&
           Text::allDigits(date.substr(0, 2)) && Text::allDigits(date.substr(3, 2)) &&
           Text::allDigits(date.substr(6, 4));
}

LeagueTable::Player playerOf(const Json& entry, bool league) {
    if (!entry.is_object()) malformed("a player is not an object");
    LeagueTable::Player player;
    player.name = text(entry, "name", 1, PlayerRecord::kNameSize);
    // The least length of 1 asked for above means that name[0] is there to look at. Names are
    // compared byte for byte, so a blank at either end would make another player of the same name.
    if (Text::trimTrailingBlanks(player.name) != player.name || player.name[0] == ' ')
        malformed("a player's name has blanks around it");
    const Json& account = field(entry, "account");
    // Whole numbers and fractions both pass, as an account is held as a double. The value must be
    // finite for ranksAbove to give a consistent order.
    if (!account.is_number() || !std::isfinite(account.get<double>()))
        malformed("a player's \"account\" is not a number");
    player.account = account.get<double>();
    player.lastPlay = text(entry, "lastPlay", 10, 10);
    if (!isDate(player.lastPlay)) malformed("a player's \"lastPlay\" is not MM-DD-YYYY");
    if (league) player.address = address(entry, "address");
    return player;
}

}  // namespace

std::string LeagueTable::json() const {
    Json out;
    out["kind"] = kindName(kind);
    out["from"] = from.text();
    out["board"] = Cp437::toUtf8(board);
    out["month"] = month;
    out["sequence"] = sequence;
    out["made"] = made;
    const bool league = kind == Kind::kLeague;
    // A league writes its "boards" even when there are none, because fromJson refuses a league
    // without that list.
    if (league) {
        out["boards"] = Json::array();
        for (const Board& entry : boards)
            out["boards"].push_back({{"address", entry.address.text()},
                                     {"board", Cp437::toUtf8(entry.name)},
                                     {"sequence", entry.sequence},
                                     {"players", entry.players}});
    }
    // Set to an empty array first, so a month without players is written as [] and reads back; a
    // missing or null "players" would be refused.
    Json& rows = out["players"] = Json::array();
    for (const Player& player : players) {
        Json row = {{"name", Cp437::toUtf8(player.name)},
                    {"account", player.account},
                    {"lastPlay", player.lastPlay}};
        // Only the board's address goes into the row. Its name is written once in "boards", and
        // fromJson copies it back to each player.
        if (league) row["address"] = player.address.text();
        rows.push_back(std::move(row));
    }
    return out.dump();
}

std::optional<LeagueTable> LeagueTable::fromJson(std::string_view source, std::string& why) {
    // The last argument turns parse exceptions off; broken text comes back as a discarded value
    // instead.
    Json parsed = Json::parse(source, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        why = "it is not a JSON object";
        return std::nullopt;
    }
    try {
        LeagueTable table;
        const Json& kind = field(parsed, "kind");
        // A "kind" that is not a text compares unequal to both words and so ends in the same
        // refusal. Standings need no assignment, being the table's default.
        if (kind == "league")
            table.kind = Kind::kLeague;
        else if (kind != "standings")
            malformed("its \"kind\" is neither \"standings\" nor \"league\"");
        const bool league = table.kind == Kind::kLeague;
        table.from = address(parsed, "from");
        table.board = text(parsed, "board", 0, kMaxBoardName);
        table.month = text(parsed, "month", 7, 7);
        if (!isMonth(table.month)) malformed("its \"month\" is not YYYY-MM");
        table.sequence = count(parsed, "sequence");
        table.made = text(parsed, "made", 0, kMadeLength);
        // Standings are read without looking at "boards", so such a list in them is ignored.
        if (league)
            for (const Json& entry : list(parsed, "boards", kMaxBoards)) {
                if (!entry.is_object()) malformed("a board is not an object");
                table.boards.push_back(
                    {address(entry, "address"), text(entry, "board", 0, kMaxBoardName),
                     count(entry, "sequence"), static_cast<std::size_t>(count(entry, "players"))});
            }
        for (const Json& entry : list(parsed, "players", kMaxPlayers))
            table.players.push_back(playerOf(entry, league));
        // A league's player names the board's address; its name is the
        // board's in the list.
        if (league) {
            // Indexed by address, so that up to 100000 players need not each search up to 10000
            // boards. The pointers lead into table.boards, which must not grow while they are in
            // use. If an address is listed twice, the later entry gives the name.
            std::map<FtnAddress, const Board*> named;
            for (const Board& entry : table.boards) named[entry.address] = &entry;
            for (Player& player : table.players) {
                auto found = named.find(player.address);
                if (found == named.end())
                    malformed("a player's board " + player.address.text() +
                              " is not in its \"boards\"");
                player.board = found->second->name;
            }
        }
        return table;
    } catch (const Malformed& fault) {
        why = fault.why;
        return std::nullopt;
    }
}

// A strict order, as the standard sorts require: two players equal in all three fields rank
// neither above the other. With the same account and address, ANN stands above BOB.
bool LeagueTable::ranksAbove(const Player& a, const Player& b) {
    if (a.account != b.account) return a.account > b.account;
    if (a.address != b.address) return a.address < b.address;
    return a.name < b.name;
}

std::string LeagueTable::monthOf(const std::string& date) {
    if (!isDate(date)) return "";
    return date.substr(6, 4) + "-" + date.substr(0, 2);
}

// Expects a text that isMonth accepts, since stoi throws where it finds no digits. For 2025-01 the
// number falls to 0, so it becomes 12 and the year 2024, giving 2024-12; 2025-03 simply gives
// 2025-02.
std::string LeagueTable::monthBefore(const std::string& month) {
    int year = std::stoi(month.substr(0, 4));
    int number = std::stoi(month.substr(5, 2)) - 1;
    if (number == 0) {
        number = 12;
        --year;
    }
    char text[32];
    // The padding keeps the fixed width that isMonth asks for and that lets months sort as text.
    // Two ints at their longest, the dash and the closing zero take 24 of the 32 bytes.
    std::snprintf(text, sizeof text, "%04d-%02d", year, number);
    return text;
}

// Month texts also name folders in the state directory, and this shape leaves no room for a slash
// or a dot in them.
bool LeagueTable::isMonth(std::string_view text) {
    if (text.size() != 7 || text[4] != '-' || !Text::allDigits(text.substr(0, 4)) ||
        !Text::allDigits(text.substr(5, 2)))
        return false;
    // Both characters are known to be digits by now: '1' and '2' give 12, while 00 and 13 fall
    // outside the range.
    const int number = (text[5] - '0') * 10 + (text[6] - '0');
    return number >= 1 && number <= 12;
}

}  // namespace rattlebone
