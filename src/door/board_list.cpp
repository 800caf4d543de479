/*
 * Turns the lines of a board file into a map from address to tag and looks callers' addresses up
 * in it. read() passes each line to addLine(), which gives back a complaint or nothing; read()
 * raises the first complaint with its line number, so no half-read list is returned. Lookups
 * compare text exactly, which is why addresses are stored in their canonical spelling.
 */
#include "door/board_list.h"

#include <cctype>
#include <vector>

#include "line/peer_address.h"
#include "platform/file_guard.h"
#include "text/text.h"

namespace rattlebone {
namespace {

std::vector<std::string> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it: find_first_of() gives npos, and min() makes that
        // the line's end.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.emplace_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

bool isTag(std::string_view word) {
    if (word.empty() || word.size() > BoardList::kTagLimit) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

BoardList BoardList::read(FileService& files, const std::string& path) {
    BoardList boards;
    FileGuard file(files, files.openTextInput(path));
    for (int number = 1; !files.atEnd(file.handle()); ++number) {
        const std::string why = boards.addLine(files.readLine(file.handle()));
        if (!why.empty())
            raiseFailure(FailureCode::kBadFileMode, "line " + std::to_string(number) + ": " + why,
                         path);
    }
    return boards;
}

std::string BoardList::addLine(std::string_view line) {
    // Without a '#', find() gives npos and the whole line stays.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return "";
    if (!isTag(words[0]))
        return "'" + words[0] + "' is no board tag (letters and digits, at most " +
               std::to_string(kTagLimit) + ")";
    if (words.size() == 1) return "board " + words[0] + " has no address";
    const std::string tag = Text::upperCase(words[0]);
    // Gathered aside, so that a line refused at its third word leaves nothing of its first two in
    // tags_.
    std::map<std::string, std::string> added;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::string> address = canonicalAddress(words[i]);
        if (!address) return "'" + words[i] + "' is no IPv4 or IPv6 address";
        // The same address again under the same tag is harmless; under another tag it is refused.
        auto known = tags_.find(*address);
        if (known != tags_.end() && known->second != tag)
            return words[i] + " is board " + known->second + "'s already";
        added.emplace(*address, tag);
    }
    tags_.merge(added);
    return "";
}

std::optional<std::string> BoardList::tagFor(const std::string& address) const {
    auto found = tags_.find(address);
    if (found == tags_.end()) return std::nullopt;
    return found->second;
}

}  // namespace rattlebone
