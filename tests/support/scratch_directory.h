#pragma once

#include <filesystem>
#include <string>

namespace rattlebone::testing {

// A fresh directory under the temporary directory ($TMPDIR, else /tmp),
// removed with everything in it when the object goes. A directory that
// cannot be removed (a mount left on it, a subdirectory left unwritable)
// fails the running test, naming what is left, rather than staying behind
// unseen.
class ScratchDirectory {
  public:
    // `prefix` begins the directory's name: rattlebone-e2e-XXXXXX.
    explicit ScratchDirectory(const std::string& prefix = "rattlebone-e2e");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;  // "" when missing
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace rattlebone::testing
