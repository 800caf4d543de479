/*
 * Makes a uniquely named directory for a test, moves whole files in and out of it as raw bytes,
 * and deletes the tree when the object goes. Set-up and write errors throw.
 */
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rattlebone::testing {

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    // mkdtemp puts the real name over the six X's in place, so it needs a writable string, which
    // afterwards holds the path to keep.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error || std::filesystem::exists(path_))
        ADD_FAILURE() << "the scratch directory " << path_.string()
                      << " is left behind: " << error.message();
}

void ScratchDirectory::write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

std::string ScratchDirectory::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream out;
    // A missing or empty file inserts nothing and only marks `out` as failed; str() still gives
    // "". Use exists() to tell the two apart.
    out << in.rdbuf();
    return out.str();
}

bool ScratchDirectory::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

}  // namespace rattlebone::testing
