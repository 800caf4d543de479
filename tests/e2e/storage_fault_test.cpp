// The ledger's storage failing under a remote call of the built door: a
// read-only ledger directory or ledger file, a full disk at the store (the
// ledger's record, a record the disk fills inside, the score bulletins), a
// failure log that cannot be written. Each is one clear failure through the
// error trap: the caller still gets the report and the closing lines, no
// record is lost or torn, the door does not loop, and standard error tells
// the sysop what failed, on which file, and why (the call log, which the
// same fault keeps from being written, last).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

// Mounts made by this test process stay private to it, so none is left
// behind on the machine even if the test dies.
bool privateMounts() {
    static const bool done = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
}

// Makes a file or a directory unwritable for the door: a read-only bind
// mount for root (whom permission bits do not stop), the permission bits
// otherwise. Undone when the object goes.
class ReadOnly {
  public:
    explicit ReadOnly(const std::filesystem::path& path) : path_(path) {
        if (privateMounts()) {
            mounted_ = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                       ::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                               nullptr) == 0;
            ok_ = mounted_;
            return;
        }
        if (::geteuid() == 0) return;  // root without mounts: cannot be done
        mode_ = std::filesystem::status(path).permissions();
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        ok_ = true;
    }
    ~ReadOnly() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!mounted_ && ok_) std::filesystem::permissions(path_, mode_);
    }
    bool ok() const { return ok_; }

  private:
    std::filesystem::path path_;
    bool ok_ = false;
    bool mounted_ = false;
    std::filesystem::perms mode_{};
};

// A small tmpfs over a directory, filled up to its last block.
class FullDisk {
  public:
    explicit FullDisk(const std::filesystem::path& path) : path_(path) {
        mounted_ = privateMounts() &&
                   ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes every free block; true when the disk then reports itself full.
    bool fill() {
        int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// Guards that undo a fault (a mount, changed permissions) when the test
// ends, the last made first: a mount over the call's directory hides those
// made inside it before, which can only be undone once it is gone (and the
// directory removed once they are).
class Guards {
  public:
    Guards() = default;
    Guards(const Guards&) = delete;
    Guards& operator=(const Guards&) = delete;
    ~Guards() {
        while (!held_.empty()) held_.pop_back();
    }
    void keep(std::shared_ptr<void> guard) { held_.push_back(std::move(guard)); }

  private:
    std::vector<std::shared_ptr<void>> held_;
};

template <typename T>
T& hold(Guards& guards, const std::filesystem::path& path) {
    auto guard = std::make_shared<T>(path);
    guards.keep(guard);
    return *guard;
}

// A ledger of `players` players, JANE CALLER not among them.
std::string ledgerOfPlayers(int players) {
    std::vector<PlayerRecord> records;
    for (int i = 1; i <= players; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "PLAYER %04d", i);
        records.push_back({name, todayText(), 1, 250.0 + i});
    }
    return ledgerOf(records);
}

// 2,048 records end exactly at a block boundary, 25 blocks of 4 KiB: the new
// player's record needs a block the full disk does not have.
std::string blockAlignedLedger() {
    return ledgerOfPlayers(2048);
}

// 81 records fill 4,050 bytes of a 4 KiB block: the disk's free space ends
// 46 bytes into the new player's record.
std::string ledgerEndingInsideARecord() {
    return ledgerOfPlayers(81);
}

// The call's files laid out again on a small full disk over its directory
// (`log` the failure log's earlier text, or none); false when the disk
// cannot be made here.
bool onFullDisk(RemoteDoor& call, Guards& guards, const char* log) {
    const auto& dir = call.directory().path();
    FullDisk& disk = hold<FullDisk>(guards, dir);
    if (!disk.mounted()) return false;
    call.directory().write("door.cfg", RemoteDoor::kConfig);
    call.directory().write("DOOR.SYS", doorSysFor());
    call.directory().write("crapuser.dat", call.ledgerBefore);
    call.directory().write("crapuser.lck", "");
    if (log != nullptr) call.directory().write("door.ERR", log);
    return disk.fill();
}

struct StorageFault {
    const char* name;
    std::string ledger;
    // Sets the fault up in the call's directory; false when this machine
    // cannot make it (the test is then skipped).
    std::function<bool(RemoteDoor&, Guards&)> arrange;
    const char* message;  // shown to both sides; "" for a failure without one
    const char* logLine;  // door.ERR's new line starts so; "" when it cannot be written
    // The play was stored before the failure: the caller's record is added
    // whole, every other record kept. Otherwise the ledger is as it was.
    bool stored;
    // The sysop's lines on standard error, after "rattlebone: cannot ": DIR
    // stands for the call's directory, and a line ending in ": *" may give
    // any reason (a read-only mount and permission bits give different ones).
    std::vector<std::string> said;
};

void PrintTo(const StorageFault& fault, std::ostream* out) {
    *out << fault.name;
}

const StorageFault kStorageFaults[] = {
    {"LedgerDirectoryReadOnly",
     twoPlayerLedger(),
     [](RemoteDoor& call, Guards& guards) {
         const auto& dir = call.directory().path();
         // The ledger's lock file and the ledger exist: nothing needs
         // creating, but nothing can be written either.
         call.directory().write("crapuser.lck", "");
         return hold<ReadOnly>(guards, dir / "crapuser.dat").ok() &&
                hold<ReadOnly>(guards, dir / "crapuser.lck").ok() &&
                hold<ReadOnly>(guards, dir).ok();
     },
     "Permission denied",
     "",
     false,
     {"lock the ledger DIR/crapuser.lck: *", "write the failure log DIR/door.ERR: *",
      "write the call log DIR/rattlebone.log: *"}},
    {"LedgerFileReadOnly",
     twoPlayerLedger(),
     [](RemoteDoor& call, Guards& guards) {
         return hold<ReadOnly>(guards, call.directory() / "crapuser.dat").ok();
     },
     "Permission denied",
     "Rattlebone ERROR 70 at line ",
     false,
     {"open the ledger DIR/crapuser.dat: *"}},
    {"DiskFullAtStore",
     blockAlignedLedger(),
     [](RemoteDoor& call, Guards& guards) { return onFullDisk(call, guards, "earlier line\r\n"); },
     "",
     "Rattlebone ERROR 61 at line ",
     false,
     {"write the ledger DIR/crapuser.dat: No space left on device",
      "write the call log DIR/rattlebone.log: No space left on device"}},
    {"DiskFullInsideTheRecord",
     ledgerEndingInsideARecord(),
     [](RemoteDoor& call, Guards& guards) { return onFullDisk(call, guards, "earlier line\r\n"); },
     "",
     "Rattlebone ERROR 61 at line ",
     false,
     {"write the ledger DIR/crapuser.dat: No space left on device",
      "write the call log DIR/rattlebone.log: No space left on device"}},
    // The record fits in the ledger's last block, the bulletins do not, and
    // door.ERR cannot be written either: the report needs no disk.
    {"DiskFullAtTheBulletins",
     ledgerOfPlayers(2),
     [](RemoteDoor& call, Guards& guards) { return onFullDisk(call, guards, nullptr); },
     "",
     "",
     true,
     {"write the score bulletin DIR/RATLBONE.BBS: No space left on device",
      "write the failure log DIR/door.ERR: No space left on device",
      "write the call log DIR/rattlebone.log: No space left on device"}},
    {"FailureLogNotWritable",
     twoPlayerLedger(),
     [](RemoteDoor& call, Guards& guards) {
         std::filesystem::create_directory(call.directory() / "door.ERR");
         return hold<ReadOnly>(guards, call.directory() / "crapuser.dat").ok();
     },
     "Permission denied",
     "",
     false,
     {"open the ledger DIR/crapuser.dat: *", "write the failure log DIR/door.ERR: Is a directory"}},
};

// Standard error against the lines a fault expects.
void expectSaid(const std::string& said, const StorageFault& fault, const std::string& dir) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < said.size();) {
        std::size_t end = said.find('\n', start);
        if (end == std::string::npos) end = said.size();
        lines.push_back(said.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), fault.said.size()) << said;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string wanted = "rattlebone: cannot " + fault.said[i];
        wanted.replace(wanted.find("DIR"), 3, dir);
        if (wanted.ends_with(": *")) {
            wanted.pop_back();
            EXPECT_EQ(lines[i].rfind(wanted, 0), 0u) << said;
            EXPECT_GT(lines[i].size(), wanted.size()) << said;
        } else {
            EXPECT_EQ(lines[i], wanted) << said;
        }
    }
}

class StorageFaults : public ::testing::TestWithParam<StorageFault> {};

TEST_P(StorageFaults, FailOnceThroughTheErrorTrapAndKeepEveryRecord) {
    const StorageFault& fault = GetParam();
    RemoteDoor call(doorSysFor(), fault.ledger);
    Guards guards;
    if (!fault.arrange(call, guards)) GTEST_SKIP() << "this machine cannot make the fault";
    const std::string logBefore = std::filesystem::is_regular_file(call.directory() / "door.ERR")
                                      ? call.directory().read("door.ERR")
                                      : "";

    call.door.captureStandardError();
    call.start();
    // Typed ahead: the answer, ENTER at the title, quit at the first bet.
    // A fault found before the game leaves the keys unread.
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(1)) << call.console.dump();

    if (*fault.message) {
        EXPECT_TRUE(call.console.contains(fault.message)) << call.console.dump();
        EXPECT_TRUE(call.line.contains(fault.message)) << call.line.dump();
    }
    const std::string ledger = call.ledger();
    if (fault.stored) {
        // The caller's record after the others, whole.
        ASSERT_EQ(ledger.size(), call.ledgerBefore.size() + PlayerRecord::kSize);
        EXPECT_EQ(ledger.substr(0, call.ledgerBefore.size()), call.ledgerBefore);
        PlayerRecord::Bytes added{};
        std::copy(ledger.end() - PlayerRecord::kSize, ledger.end(), added.begin());
        EXPECT_EQ(PlayerRecord::decode(added).name.rfind("JANE CALLER", 0), 0u);
    } else {
        EXPECT_EQ(ledger, call.ledgerBefore);
    }
    // The report and the closing lines reach the caller whatever the disk.
    EXPECT_TRUE(call.line.contains("Now Returning to BBS")) << call.line.dump();
    expectSaid(call.door.standardError(), fault, call.directory().path().string());
    if (*fault.logLine) {
        // One new failure line, and the earlier ones kept; a call log the
        // fault kept from being written is a note line before it.
        std::string log = call.directory().read("door.ERR");
        ASSERT_EQ(log.substr(0, logBefore.size()), logBefore);
        std::string added = log.substr(logBefore.size());
        const std::string note = "Rattlebone NOTE on ";
        if (added.starts_with(note)) {
            const std::size_t end = added.find("\r\n");
            EXPECT_NE(added.substr(0, end).find(": cannot write the call log "), std::string::npos)
                << added;
            added.erase(0, end + 2);
        }
        EXPECT_EQ(added.rfind(fault.logLine, 0), 0u) << added;
        EXPECT_EQ(added.find("\r\n"), added.size() - 2) << added;
        EXPECT_TRUE(call.console.contains("Now Returning to BBS")) << call.console.dump();
    } else {
        EXPECT_FALSE(std::filesystem::is_regular_file(call.directory() / "door.ERR"));
    }
    // The door is gone and nothing it started is left.
    EXPECT_FALSE(call.door.running());
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, StorageFaults, ::testing::ValuesIn(kStorageFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone::testing
