#include "door/board_layout.h"

#include "text/text.h"

namespace rattlebone {
namespace {

bool blank(const std::string& name) {
    return Text::trimPadding(name).empty();
}

// `chosen`, or `other` where `chosen` is empty.
const std::string& eitherOf(const std::string& chosen, const std::string& other) {
    return blank(chosen) ? other : chosen;
}

}  // namespace

std::string BoardLayout::doorSys(const std::string& line10, const std::string& line36) const {
    // Synchronet's line 36 is an eight-letter chat handle that two users can
    // share; its line 10 is the name it gives every other drop file. The
    // other boards keep the alias on line 36, the real name on line 10.
    const bool aliasLine = !realNames_ && bbs_ != BbsSoftware::kGeneric &&
                           bbs_ != BbsSoftware::kSynchronet;
    return aliasLine ? eitherOf(line36, line10) : eitherOf(line10, line36);
}

std::string BoardLayout::door32(const std::string& realName, const std::string& handle) const {
    return realNames_ ? eitherOf(realName, handle) : eitherOf(handle, realName);
}

std::string BoardLayout::dorInfo(const std::string& first, const std::string& last) const {
    // ENiGMA writes the first word of the handle as both names.
    if (bbs_ == BbsSoftware::kEnigma &&
        Text::trimPadding(first) == Text::trimPadding(last))
        return first;
    return first + " " + last;
}

}  // namespace rattlebone
