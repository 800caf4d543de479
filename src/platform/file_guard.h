#pragma once

#include "platform/file_service.h"

namespace rattlebone {

// RAII guard that closes a handle when the operation that opened it ends.
class FileGuard {
  public:
    FileGuard(FileService& files, int handle) : files_(files), handle_(handle) {}
    ~FileGuard() { files_.close(handle_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    int handle() const { return handle_; }

  private:
    FileService& files_;
    int handle_;
};

}  // namespace rattlebone
