/*
 * Reads the recorded launches of boards back from their launch.txt files. loadBoardLaunches turns
 * each file into a map of raw text, and the methods interpret an entry only when asked, keeping no
 * result. They look single keys up through value, where an absent key is the same as an empty one,
 * so a missing or malformed entry shows up only in the method that needs it.
 */
#include "support/board_launch.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rattlebone::testing {
namespace {

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char above 0x7F may be, hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws, so that a missing drop file is not mistaken for an empty one.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::string BoardLaunch::name() const {
    return directory.parent_path().filename().string() + "/" + directory.filename().string();
}

const std::string& BoardLaunch::value(const std::string& key) const {
    // Static, so that the reference returned for an absent key stays valid after the call.
    static const std::string none;
    auto it = values.find(key);
    return it == values.end() ? none : it->second;
}

std::string BoardLaunch::dropFileBytes() const {
    return readWhole(directory / value("dropfile"));
}

std::string BoardLaunch::dropFileKind() const {
    // Compared in upper case, so "door.sys" counts as DOOR.SYS. An unlisted name, or no dropfile
    // key, throws.
    const std::string file = upper(value("dropfile"));
    if (file == "DOOR32.SYS") return "DOOR32";
    if (file == "DOOR.SYS") return "DOOR.SYS";
    if (file.starts_with("DORINFO")) return "RBBS";
    if (file == "CALLINFO.BBS") return "WILDCAT";
    if (file == "PCBOARD.SYS") return "PCBOARD";
    throw std::runtime_error(name() + ": no drop-file kind for " + file);
}

// Splits at white space, with no quoting. The path goes in after the split, so one with blanks
// stays a single argument: "-d{dropfile}" becomes "-d" and the whole path.
std::vector<std::string> BoardLaunch::arguments(const std::string& dropFilePath) const {
    std::vector<std::string> words;
    std::istringstream in(value("args"));
    for (std::string word; in >> word;) {
        // The 10 below is the length of "{dropfile}"; only its first occurrence in a word is
        // replaced.
        if (auto at = word.find("{dropfile}"); at != std::string::npos)
            word.replace(at, 10, dropFilePath);
        words.push_back(word);
    }
    return words;
}

std::map<int, std::string> BoardLaunch::descriptors() const {
    std::map<int, std::string> open;
    // "fd.3=pipe" gives open[3] = "pipe". The int keys sort by number, where as text "fd.10" comes
    // before "fd.2".
    for (const auto& [key, kind] : values)
        if (key.starts_with("fd.")) open[std::stoi(key.substr(3))] = kind;
    return open;
}

int BoardLaunch::keysDescriptor() const {
    // stoi throws when the entry is absent or does not begin with a number.
    return std::stoi(value("keys"));
}

std::string BoardLaunch::typedFF() const {
    // The keys were typed as 1, 0xFF, 0, 2: what came between the 1 and
    // the 0 (nothing, on a board that drops the byte).
    const std::string& hex = value("keys.hex");
    std::string bytes;
    // Two digits make a byte. "31FFFF3032" gives 1, FF, FF, 0, 2, so `one` is 0, `zero` is 3 and
    // the result is the two bytes between.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const std::size_t one = bytes.find('1');
    // Sought from the 1 onwards, so a 0 before it is not taken for the end.
    const std::size_t zero = bytes.find('0', one == std::string::npos ? 0 : one);
    if (one == std::string::npos) throw std::runtime_error(name() + ": keys.hex holds no 1");
    // A board may drop the 0 too, with the 0xFF before it.
    if (zero == std::string::npos) return "";
    return bytes.substr(one + 1, zero - one - 1);
}

std::string BoardLaunch::ledgerName() const {
    if (!value("name").empty()) return value("name");
    const std::string& user = value("user");
    // Without a slash, find gives npos and the whole user text is taken.
    return upper(user.substr(0, user.find('/')));
}

std::vector<BoardLaunch> loadBoardLaunches(const std::filesystem::path& fixtures) {
    std::vector<BoardLaunch> launches;
    // No fixtures directory means no launches, not an error.
    if (!std::filesystem::exists(fixtures)) return launches;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures)) {
        if (entry.path().filename() != "launch.txt") continue;
        BoardLaunch launch;
        launch.directory = entry.path().parent_path();
        std::istringstream in(readWhole(entry.path()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t equals = line.find('=');
            if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
            // Split at the first equals sign, so a value may hold more of them. A repeated key
            // keeps its last value.
            launch.values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        launches.push_back(std::move(launch));
    }
    // Directory iteration has no set order, so sorting keeps the sequence the same between runs.
    std::sort(launches.begin(), launches.end(),
              [](const BoardLaunch& a, const BoardLaunch& b) { return a.name() < b.name(); });
    return launches;
}

}  // namespace rattlebone::testing
