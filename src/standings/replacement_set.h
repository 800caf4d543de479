#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_service.h"

namespace rattlebone {

// The new files of one rewrite of the standings (the bulletins, the web
// page and its JSON file), each written whole beside the file it replaces
// and put in place later, when the writer has made sure it still should
// be: a set that goes without being put in place leaves every old file as
// it was and no new one behind.
class ReplacementSet {
  public:
    explicit ReplacementSet(FileService& files) : files_(files) {}
    ~ReplacementSet();
    ReplacementSet(const ReplacementSet&) = delete;
    ReplacementSet& operator=(const ReplacementSet&) = delete;

    // Whether a file of the set may fail to be written without failing
    // the rest: the web page is an extra, the bulletins are not.
    enum class Need { kRequired, kExtra };

    // Writes `contents` as the new file for `path`, flushed to the disk; a
    // failure is raised as the door doing `doing` to `path`, with the file
    // left as it was (an extra's is kept in extrasFailed() instead).
    void add(std::string_view doing, const std::string& path, std::string_view contents,
             Need need = Need::kRequired);
    // Puts every new file in place, in the order they were added; a
    // failure leaves the files not yet put in place as they were.
    void putInPlace();
    bool empty() const { return pending_.empty(); }
    // Why each extra that could not be written failed, as the sysop is told.
    const std::vector<std::string>& extrasFailed() const { return extrasFailed_; }

  private:
    struct Pending {
        std::string doing;
        std::string path;
        int handle;
        Need need;
    };

    FileService& files_;
    std::vector<Pending> pending_;
    std::vector<std::string> extrasFailed_;
};

}  // namespace rattlebone
