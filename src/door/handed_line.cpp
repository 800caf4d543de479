#include "door/handed_line.h"

namespace rattlebone {

void HandedLine::open(const std::string&, Where where) {
    // A check opens no line.
    raiseFailure(FailureCode::kBadFileNameOrNumber, where);
}

bool HandedLine::isLiveLine(int descriptor) {
    if (!real_.isLiveLine(descriptor)) assumed_.push_back(descriptor);
    return true;
}

}  // namespace rattlebone
