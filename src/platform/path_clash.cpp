/*
 * Tells whether two paths lead to one file, so that an output can be checked against a list of
 * files the door keeps.
 */
#include "platform/path_clash.h"

#include "text/text.h"

namespace rattlebone {

bool PathClash::same(FileService& files, const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    // Names are compared first because a file not made yet has no identity; the identity below
    // then catches hard links.
    if (Text::upperCase(files.targetPath(a)) == Text::upperCase(files.targetPath(b))) return true;
    const std::optional<FileService::Identity> first = files.identityOf(a);
    // Without the test of `first`, two missing files would compare equal as empty optionals.
    return first && first == files.identityOf(b);
}

const NamedPath* PathClash::firstHit(FileService& files, const std::string& output,
                                     const std::vector<NamedPath>& kept) {
    for (const NamedPath& file : kept)
        if (same(files, output, file.path)) return &file;
    return nullptr;
}

}  // namespace rattlebone
