/*
 * Reads the league file into a LeagueConfig in two stages. The loop takes one line at a time,
 * checks what can be judged from that line alone and stores it; once the file is at its end, the
 * checks that depend on the role or on several lines are made and the defaults filled in. Lines
 * may therefore come in any order. The first fault found throws, so a caller gets a complete
 * configuration or none.
 */
#include "standings/league_config.h"

#include <cctype>
#include <charconv>
#include <set>

#include "text/text.h"

namespace rattlebone {
namespace {

constexpr std::size_t kMostLines = 20000;

struct Line {
    int number = 0;
    std::string keyword;
    std::string value;
};

// The failure is raised and caught at once so that the task and the advice can be added to it. It
// is caught by reference, so the bare throw passes on the same failure with both.
[[noreturn]] void refuse(const std::string& shown, const std::string& why, Where where) {
    try {
        raiseFailure(FailureCode::kBadFileName, why, shown, where);
    } catch (DoorFailure& failure) {
        failure.describe("read the league file", shown);
        failure.advice =
            "see the league file's keywords in the sysop's guide, \"A league across "
            "boards\"";
        throw;
    }
}

// The slash is kept, so a relative name can simply be appended: "league/my.cfg" gives "league/". A
// path without a slash gives an empty folder, and names are then used as written.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The first word of a text and the rest, blanks between them dropped.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    // Used twice on a peer's line: "hub 21:1/100 keys/hub.key" first loses its keyword, then
    // peerOf parts the address from the key file.
    const std::size_t end = text.find_first_of(" \t");
    if (end == std::string::npos) return {text, ""};
    const std::size_t rest = text.find_first_not_of(" \t", end);
    return {text.substr(0, end), rest == std::string::npos ? "" : text.substr(rest)};
}

std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    text = text.substr(first);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

}  // namespace

LeagueConfig LeagueConfig::read(FileService& files, const std::string& path, Where where) {
    // Every failure of the reading names the league file, whatever step
    // raised it.
    return whileDoing("read the league file", files.shownPath(path),
                      [&] { return readFrom(files, path, where); });
}

LeagueConfig LeagueConfig::readFrom(FileService& files, const std::string& path, Where where) {
    const std::string shown = files.shownPath(path);
    LeagueConfig config;
    config.path = path;
    const std::string folder = folderOf(path);
    // Makes a value a path from the league file's folder. An absolute path is kept as it is.
    auto place = [&](const std::string& value) {
        return value.empty() || value[0] == '/' ? value : folder + value;
    };
    // Does not return, because refuse throws. The lambdas below count on that when they go on to
    // use what they have just tested.
    auto at = [&](const Line& line, const std::string& why) {
        refuse(shown, "line " + std::to_string(line.number) + " (" + line.keyword + "): " + why,
               where);
    };
    auto addressOf = [&](const Line& line, const std::string& text) {
        auto address = FtnAddress::parse(text);
        if (!address) at(line, "\"" + text + "\" is not an FTN address such as 21:1/101");
        return *address;
    };
    auto peerOf = [&](const Line& line) {
        // The key file is all that follows the address, so its path may have blanks inside it.
        auto [address, key] = firstWord(line.value);
        if (key.empty()) at(line, "it needs an address and a key file");
        return Peer{addressOf(line, address), place(key)};
    };

    const int handle = files.openTextInput(path, where);
    // Keywords already met, in lower case, so "Top" and "top" count as the same one.
    std::set<std::string> seen;
    bool hasRole = false;
    bool hasHub = false;
    bool hasAddress = false;
    for (int number = 1; !files.atEnd(handle); ++number) {
        std::string text = files.readLine(handle, where);
        if (static_cast<std::size_t>(number) > kMostLines) break;
        // A '#' starts a comment wherever it stands, so no name or path can contain one. The cut
        // comes before the trimming, which then also drops the blanks in front of the comment.
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos) text.resize(hash);
        text = trimmed(text);
        if (text.empty()) continue;
        auto [keyword, value] = firstWord(text);
        Line line{number, keyword, value};
        // Only the keyword is lowered. Values keep their case, since paths need it, so "ROLE hub"
        // is read but "role Hub" is refused.
        for (char& c : line.keyword)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // "member" is the one keyword that may be repeated; its duplicates are found by address
        // instead.
        if (line.keyword != "member" && !seen.insert(line.keyword).second)
            at(line, "it is given twice");
        // A keyword followed only by a comment ends up here too.
        if (value.empty()) at(line, "it has no value");
        const std::string& k = line.keyword;
        if (k == "role") {
            if (value != "member" && value != "hub") at(line, "it is \"member\" or \"hub\"");
            config.role = value == "hub" ? Role::kHub : Role::kMember;
            hasRole = true;
        } else if (k == "address") {
            config.address = addressOf(line, value);
            hasAddress = true;
        } else if (k == "name") {
            if (value.size() > 80) at(line, "the name is longer than 80 characters");
            config.name = value;
        } else if (k == "ledger") {
            config.ledger = place(value);
        } else if (k == "hub") {
            config.hub = peerOf(line);
            hasHub = true;
        } else if (k == "member") {
            Peer peer = peerOf(line);
            // Keeps the addresses in the list unique, so memberAt has at most one answer.
            if (config.memberAt(peer.address)) at(line, peer.address.text() + " is listed twice");
            config.members.push_back(peer);
        } else if (k == "outbound") {
            config.outbound = place(value);
        } else if (k == "inbound") {
            config.inbound = place(value);
        } else if (k == "state") {
            config.state = place(value);
        } else if (k == "bad") {
            config.bad = place(value);
        } else if (k == "log") {
            config.log = place(value);
        } else if (k == "bulletin") {
            config.bulletin = place(value);
        } else if (k == "top") {
            std::size_t top = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), top);
            // The number must be the whole value: "10x" stops early and is refused, "-5" does not
            // parse as unsigned, and 0 and 101 are outside the range.
            if (error != std::errc{} || end != value.data() + value.size() || top == 0 ||
                top > kMostPlaces)
                at(line, "it is a number from 1 to 100");
            config.top = top;
        } else if (k == "flavour" || k == "flavor") {
            // The word is matched as written, in lower case, and only its letter is kept: "hold"
            // becomes "h".
            static const std::pair<const char*, const char*> kFlavours[] = {{"normal", "f"},
                                                                            {"hold", "h"},
                                                                            {"crash", "c"},
                                                                            {"direct", "d"},
                                                                            {"immediate", "i"}};
            for (const auto& [word, letter] : kFlavours)
                if (value == word) config.flavour = letter;
            if (config.flavour.empty()) at(line, "it is normal, hold, crash, direct or immediate");
        } else {
            at(line, "no such keyword");
        }
    }
    files.close(handle);

    auto missing = [&](const std::string& keyword) {
        refuse(shown, "it has no \"" + keyword + "\" line", where);
    };
    // Role and address have defaults that look like real values, so flags tell whether their lines
    // were there. For the paths an empty string is enough, as a line without a value has already
    // been refused.
    if (!hasRole) missing("role");
    if (!hasAddress) missing("address");
    if (config.outbound.empty()) missing("outbound");
    if (config.inbound.empty()) missing("inbound");
    if (config.state.empty()) missing("state");
    if (config.isHub()) {
        if (config.members.empty()) missing("member");
        // This has to wait for the end of the file, because the address line may stand below the
        // member lines.
        if (config.memberAt(config.address))
            refuse(shown, "the hub's own address is listed as a member", where);
    } else {
        // A member needs what it sends with: the hub and their key, the ledger and its own name. A
        // hub's file is not asked for any of these.
        if (!hasHub) missing("hub");
        if (config.ledger.empty()) missing("ledger");
        if (config.name.empty()) missing("name");
        if (!config.members.empty())
            refuse(shown, "a member board lists members: only the hub (role hub) has them", where);
        if (config.hub.address == config.address)
            refuse(shown, "the hub's address is this board's own", where);
    }
    // Must follow the check for a missing state, or the defaults would become "/bad" and
    // "/league.log" at the root. The state is already a placed path, so it is not placed again.
    if (config.bad.empty()) config.bad = config.state + "/bad";
    if (config.log.empty()) config.log = config.state + "/league.log";
    if (config.flavour.empty()) config.flavour = config.isHub() ? "h" : "f";
    return config;
}

// The whole address must match, point included. The pointer leads into `members`, so it is good
// only until that list changes or goes.
const LeagueConfig::Peer* LeagueConfig::memberAt(const FtnAddress& address) const {
    for (const Peer& peer : members)
        if (peer.address == address) return &peer;
    return nullptr;
}

}  // namespace rattlebone
