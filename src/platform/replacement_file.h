#pragma once

#include <string>
#include <string_view>

#include "platform/door_failure.h"

namespace rattlebone {

// A whole file put in place in one step: its bytes are written, in as many
// parts as the writer likes, to a new temporary file in the directory of
// the file it replaces, then flushed to the disk and renamed over it, so
// that a reader sees the old file or the new one whole, never a part. A
// replacement not put in place leaves no temporary file behind.
class ReplacementFile {
  public:
    // Starts the replacement of `target` (a resolved path); failures name
    // `shown`. The new file will have the old one's permissions, or be
    // readable by all (the BBS may run as another user).
    ReplacementFile(std::string target, std::string shown, Where where);
    ~ReplacementFile();
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes, Where where);
    // Flushes the new file to the disk and closes it; nothing more can be
    // written to it.
    void flush(Where where);
    // Flushes the new file (unless that is done) and renames it over the
    // target, with the rename on the disk too.
    void putInPlace(Where where);

  private:
    [[noreturn]] void fail(int err, Where where);
    void discard();

    std::string target_;
    std::string shown_;
    std::string temporary_;
    int fd_ = -1;
    bool flushed_ = false;
};

}  // namespace rattlebone
