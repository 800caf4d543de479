#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace rattlebone::testing {

// One FTN node's mailer: Debian's binkd with a configuration of its own in
// a scratch directory, which also holds the node's outbound (the BSO root
// of its own zone, other zones beside it as OUTBOUND.ZZZ), its secure
// inbound (files from sessions with a password), its plain inbound (files
// from sessions without one), its temporary inbound and its log. It listens
// on 127.0.0.1 only, on a port free when the node was made, and its peers
// are reached on 127.0.0.1 too. The node ends every binkd it started, and
// whatever those started, before it goes.
class BinkdNode {
  public:
    static constexpr const char* kProgram = "/usr/sbin/binkd";
    static bool installed();

    // `address` is zone:net/node[.point], the zone being the default one.
    explicit BinkdNode(std::string address);
    ~BinkdNode();
    BinkdNode(const BinkdNode&) = delete;
    BinkdNode& operator=(const BinkdNode&) = delete;

    // A peer reached at 127.0.0.1, with the session password of their link
    // as this node holds it ("-" for none: sessions with the peer then have
    // no password, and what it sends goes to the plain inbound).
    void link(const BinkdNode& peer, const std::string& password);
    void link(const std::string& address, int port, const std::string& password);

    const std::string& address() const { return address_; }
    int zone() const { return zone_; }
    int port() const { return port_; }
    const std::filesystem::path& directory() const { return directory_.path(); }
    std::filesystem::path outbound() const { return directory_ / "outbound"; }
    std::filesystem::path secureInbound() const { return directory_ / "secure"; }
    std::filesystem::path plainInbound() const { return directory_ / "plain"; }
    std::filesystem::path tempInbound() const { return directory_ / "temp"; }
    std::filesystem::path configFile() const { return directory_ / "binkd.cfg"; }
    // binkd's log and what it wrote on its standard output and error.
    std::string log() const;

    // Serves calls and makes none (binkd -s). True once it listens; false,
    // failing the test with the log, when it has not within `timeout`.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends the server and all it started.
    void stop();
    // One poll of `address` to its end (binkd -p -P ADDRESS). False,
    // failing the test with the log, when binkd fails or has not ended
    // within `timeout`. How the session went is for the caller to see.
    bool poll(const std::string& address,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool poll(const BinkdNode& peer) { return poll(peer.address()); }

    // Where the server's sockets listen, "127.0.0.1:24554" or "[::]:24554".
    std::vector<std::string> listening() const;

  private:
    void writeConfig() const;
    pid_t launch(const std::vector<std::string>& arguments) const;
    // Waits for `pid` to end; true when it did within `timeout`.
    bool awaitEnd(pid_t pid, std::chrono::milliseconds timeout, int& status) const;
    // Kills what is left of the process group `group` and reaps it.
    void endGroup(pid_t group) const;

    std::string address_;
    int zone_ = 0;
    int port_ = 0;
    ScratchDirectory directory_;
    std::vector<std::string> nodes_;  // the config's node lines
    pid_t server_ = -1;
    int wasReaper_ = 0;
};

// A BSO flavour: how urgently the mailer sends an attached file.
enum class Flavour { kNormal, kHold, kCrash, kDirect };

// The attach list (NNNNFFFF.flo, NNNNFFFF.pnt/0000PPPP.flo for a point,
// OUTBOUND.ZZZ/... for another zone than `defaultZone`, the extension the
// flavour's) of `address` in `outbound`.
std::filesystem::path attachList(const std::filesystem::path& outbound, int defaultZone,
                                 const std::string& address, Flavour flavour);
// Attaches `file` for `address`: appends "^PATH" (send, then delete) to its
// attach list, made with its directory when missing; returns the list.
std::filesystem::path attachFile(const std::filesystem::path& outbound, int defaultZone,
                                 const std::string& address, const std::filesystem::path& file,
                                 Flavour flavour = Flavour::kNormal);

// The names of the files in `directory`, sorted (none when it is missing).
std::vector<std::string> fileNames(const std::filesystem::path& directory);

}  // namespace rattlebone::testing
