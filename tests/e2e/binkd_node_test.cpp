// Debian's binkd as the league's mailer, on 127.0.0.1: a hub (21:1/100) and
// its members, each node with a session password per link. What the league
// relies on: a file a member attaches for the hub reaches the hub's secure
// inbound when the member polls, and is gone at the member (the "^" of its
// attach line); a file the hub holds for a member reaches the member when
// it polls; a session without the right password brings nothing into the
// secure inbound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/binkd_node.h"

namespace rattlebone::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file and directory under `root`, one a line.
std::string tree(const fs::path& root) {
    std::string lines;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        lines += fs::relative(entry.path(), root).string() + "\n";
    return lines;
}

class BinkdNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!BinkdNode::installed())
            GTEST_SKIP() << "binkd is not installed (Debian's binkd: " << BinkdNode::kProgram
                         << ")";
    }

    // A member linked with the hub: `hubHolds` is the hub's password for it
    // (nullptr: the hub does not know it), `memberHolds` the member's.
    std::unique_ptr<BinkdNode> member(const std::string& address, const char* hubHolds,
                                      const std::string& memberHolds) {
        auto made = std::make_unique<BinkdNode>(address);
        made->link(hub, memberHolds);
        if (hubHolds != nullptr) hub.link(*made, hubHolds);
        return made;
    }

    BinkdNode hub{"21:1/100"};
};

TEST_F(BinkdNodeTest, ListensOnTheLoopbackAddressOnly) {
    ASSERT_TRUE(hub.start());
    EXPECT_EQ(hub.listening(), Names{"127.0.0.1:" + std::to_string(hub.port())});
}

TEST_F(BinkdNodeTest, AMembersAttachReachesTheSecureInboundOnlyWithItsPassword) {
    enum class Lands { kSecure, kPlain, kNowhere };
    struct Case {
        const char* address;
        const char* hubHolds;
        const char* memberHolds;
        Lands lands;
    };
    const Case cases[] = {
        {"21:1/101", "Tq8vLm3x", "Tq8vLm3x", Lands::kSecure},
        {"21:1/102", "Rw2nJc7p", "Rw2nJc7q", Lands::kNowhere},
        // A node the hub has no password for: its files are not secure.
        {"21:1/103", nullptr, "-", Lands::kPlain},
    };
    std::vector<std::unique_ptr<BinkdNode>> members;
    for (const Case& c : cases) members.push_back(member(c.address, c.hubHolds, c.memberHolds));
    ASSERT_TRUE(hub.start());

    Names secure, plain;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Case& c = cases[i];
        BinkdNode& sender = *members[i];
        SCOPED_TRACE(c.address);
        const std::string name = "standings-" + std::to_string(i) + ".rbl";
        const fs::path file = sender.directory() / name;
        writeFile(file, std::string("the standings of ") + c.address);
        const fs::path list = attachFile(sender.outbound(), sender.zone(), hub.address(), file);
        ASSERT_TRUE(sender.poll(hub));
        if (c.lands == Lands::kSecure) secure.push_back(name);
        if (c.lands == Lands::kPlain) plain.push_back(name);
        const bool sent = c.lands != Lands::kNowhere;
        EXPECT_EQ(fs::exists(file), !sent) << sender.log();
        EXPECT_EQ(fs::exists(list), !sent) << sender.log();
    }
    EXPECT_EQ(fileNames(hub.secureInbound()), secure) << hub.log();
    EXPECT_EQ(fileNames(hub.plainInbound()), plain) << hub.log();
    EXPECT_EQ(readFile(hub.secureInbound() / secure.at(0)), "the standings of 21:1/101");
}

TEST_F(BinkdNodeTest, AFileTheHubHoldsReachesTheMemberWhenItPolls) {
    const std::unique_ptr<BinkdNode> member102 = member("21:1/102", "Rw2nJc7p", "Rw2nJc7p");
    const fs::path file = hub.directory() / "league.rbl";
    writeFile(file, "the league table");
    const fs::path list =
        attachFile(hub.outbound(), hub.zone(), member102->address(), file, Flavour::kHold);
    ASSERT_TRUE(hub.start());
    ASSERT_TRUE(member102->poll(hub));
    ASSERT_EQ(fileNames(member102->secureInbound()), Names{"league.rbl"}) << hub.log();
    EXPECT_EQ(readFile(member102->secureInbound() / "league.rbl"), "the league table");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(BinkdNodeTest, AnAttachListIsWhereBinkdLooksForIt) {
    // binkd's poll (-P) of a node makes an empty attach list of the direct
    // flavour for it, which stays when the node does not answer (here a
    // loopback port nothing listens on: the hub is not started).
    const char* const addresses[] = {"21:1/102", "21:1/100.7", "22:3/4", "300:26/43981.1"};
    BinkdNode caller("21:1/101");
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        caller.link(address, hub.port(), "-");
        ASSERT_TRUE(caller.poll(address));
        EXPECT_TRUE(
            fs::exists(attachList(caller.outbound(), caller.zone(), address, Flavour::kDirect)))
            << tree(caller.directory());
    }
}

}  // namespace
}  // namespace rattlebone::testing
