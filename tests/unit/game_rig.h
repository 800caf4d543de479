#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "door/call_parts.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"
#include "text/cp437.h"

namespace rattlebone::testing {

// Scripted random values for the draws of the game: each die is
// floor(v*6)+1, ordinary odds floor(v*20)+1, last-set odds floor(v*9)+2.
inline float dieValue(int face) {
    return (static_cast<float>(face) - 0.5f) / 6.0f;
}
inline float oddsValue(int odds) {
    return (static_cast<float>(odds) - 0.5f) / 20.0f;
}
inline float lastOddsValue(int odds) {
    return (static_cast<float>(odds) - 1.5f) / 9.0f;
}

// Which side plays: the sysop at the local screen, or a caller on a line
// without carrier supervision (CR LF line ends), whose bytes can be read
// back from rt.line().sent.
enum class Side { kLocal, kRemote };

// A call's parts built on a scripted machine, for driving the game's pieces
// without the start-up sequence. The time limit is started as at start-up:
// its status bar is the call's first colour print, which puts a remote
// caller's terminal in bold.
struct GameRig {
    explicit GameRig(bool ansi = true, Side side = Side::kLocal) : parts(rt) {
        CallContext& call = parts.context;
        call.local = side == Side::kLocal;
        call.callerName = "Sysop";
        call.playsPerDay = "3";
        call.minutesLeft = "999";
        if (side == Side::kRemote) {
            call.sendLineFeed = true;
            rt.line().open("COM1:2400,N,8,1");
        }
        call.ansi = ansi;
        if (ansi)
            parts.terminal.enableAnsiCodes();
        else
            parts.terminal.disableAnsiCodes();
        parts.timeKeeper.start();
    }

    // Queues random values in order.
    void draws(std::initializer_list<float> values) {
        for (float v : values) rt.scriptedRandom().values.push_back(v);
    }
    // One roll of two dice.
    void roll(int first, int second) { draws({dieValue(first), dieValue(second)}); }

    // Plays on a record holding `account`, with the keys typed in advance.
    PlayerRecord& play(double account, const std::string& keys) {
        PlayerRecord& record = parts.ledger.record();
        record.name = std::string("SYSOP") + std::string(25, ' ');
        record.date = rt.clock().dateText();
        record.playsToday = 1;
        record.account = account;
        rt.typeLocal(keys);
        parts.game.play(record);
        return record;
    }

    std::string ledgerBytes() const {
        std::ifstream in(rt.path("crapuser.dat"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ScriptedRuntime rt;
    CallParts parts;
};

inline std::size_t countOf(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
        ++n;
    return n;
}

}  // namespace rattlebone::testing
