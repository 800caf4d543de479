#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/door_failure.h"

namespace rattlebone {

// The door's one way of opening a file it reads or writes in place, and of
// making a new directory entry durable.
class RegularFile {
  public:
    // Opens `path` with `flags` (O_CREAT makes it 0644) only when it is a
    // regular file: a FIFO's open does not wait for a writer, a device such
    // as /dev/zero is never read without end, and a directory or any other
    // kind is refused with the reason. The descriptor is close-on-exec,
    // blocking, and no controlling terminal. `size` receives the file's
    // length when given. Failures name `shown`.
    static int open(const std::string& path, int flags, const std::string& shown, Where where,
                    std::uint64_t* size = nullptr);
    // Opens `path` for reading and writing as `open` does, creating it when
    // there is nothing at the name, but never through a symbolic link: a
    // link to a file opens that file (nodes may share one through links),
    // while a link to nothing is refused rather than made to create its
    // target, wherever that points.
    static int openOrCreate(const std::string& path, const std::string& shown, Where where);

    // Makes the new file `path` for this process's user alone (mode 0600),
    // never over another file nor through a link, holding `bytes`, flushed
    // to the disk when `durable`: 0, or the errno value of the failure, with
    // no part of the file left.
    static int createPrivate(const std::string& path, std::string_view bytes, bool durable);

    // Flushes the directory that holds `path` to the disk, so that an
    // entry made or renamed there lasts. Some file systems cannot sync a
    // directory; the entry is made either way.
    static void syncDirectoryOf(const std::string& path);
};

}  // namespace rattlebone
