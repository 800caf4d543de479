#include "standings/replacement_set.h"

#include <utility>

namespace rattlebone {

ReplacementSet::~ReplacementSet() {
    for (const Pending& file : pending_) files_.close(file.handle);
}

void ReplacementSet::add(std::string_view doing, const std::string& path,
                         std::string_view contents, Need need) {
    try {
        whileDoing(doing, path, [&] {
            const int handle = files_.openReplacement(path);
            try {
                files_.write(handle, contents);
                // On the disk now, so that putting it in place is a rename.
                files_.flushReplacement(handle);
                pending_.push_back({std::string(doing), path, handle, need});
            } catch (...) {
                files_.close(handle);
                throw;
            }
        });
    } catch (const DoorFailure& failure) {
        if (need == Need::kRequired) throw;
        extrasFailed_.push_back(failure.sysopLine());
    }
}

void ReplacementSet::putInPlace() {
    std::vector<Pending> files = std::exchange(pending_, {});
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            whileDoing(files[i].doing, files[i].path, [&] { files_.putInPlace(files[i].handle); });
        } catch (const DoorFailure& failure) {
            if (files[i].need == Need::kExtra) {
                extrasFailed_.push_back(failure.sysopLine());
                continue;
            }
            pending_.assign(files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
            throw;
        } catch (...) {
            // This one and the rest go with the set, closed (closing the
            // one that failed again does nothing).
            pending_.assign(files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
            throw;
        }
    }
}

}  // namespace rattlebone
