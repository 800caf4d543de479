#pragma once

#include <termios.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ledger/player_record.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {

// Today's date as the door writes it into the ledger.
inline std::string todayText() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &parts);
    return text;
}

// A ledger of whole records.
inline std::string ledgerOf(const std::vector<PlayerRecord>& records) {
    std::string bytes;
    for (const PlayerRecord& record : records) {
        PlayerRecord::Bytes encoded = record.encode();
        bytes.append(encoded.begin(), encoded.end());
    }
    return bytes;
}

// Two players who played today: the caller (one play of three used) and
// another, so that a store in the wrong place shows.
inline std::string twoPlayerLedger() {
    return ledgerOf(
        {{"OTHER PLAYER", todayText(), 2, 1234.5}, {"JANE CALLER", todayText(), 1, 500}});
}

// A 52-line DOOR.SYS for JANE CALLER on COM1 at 2400 bps with no graphics.
inline std::string doorSysFor(const std::string& name = "JANE CALLER") {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = "2400";
    lines[2] = "8";
    lines[9] = name;
    lines[18] = "45";  // minutes left
    lines[19] = "NG";
    lines[35] = "";  // no alias: the caller is known by line 10
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A remote call of the built door with the sysop watching (--console): the
// sysop's terminal is one pty, the caller's line another (code page 437),
// the configuration names a DOOR.SYS drop file and a ledger is laid out
// beside it.
struct RemoteDoor {
    static constexpr const char* kConfig =
        "TEST BBS\r\nJOHN SYSOP\r\n\r\nDOOR.SYS\r\nDOOR.SYS\r\nRATLBONE.BBS\r\n"
        "RATLBONE.SCR\r\n3\r\nNO\r\n";

    // `drainLine` false: nothing reads the caller's line, as with a caller
    // whose terminal has stopped taking bytes.
    explicit RemoteDoor(const std::string& dropFile = doorSysFor(),
                        const std::string& ledger = twoPlayerLedger(), bool drainLine = true)
        : door(console), ledgerBefore(ledger) {
        if (drainLine) door.attach(line);
        // The line is raw from the start, as a BBS leaves it: keys typed
        // before the door has set the line up arrive as they were typed.
        termios raw = line.slaveModes();
        ::cfmakeraw(&raw);
        ::tcsetattr(line.slaveDescriptor(), TCSANOW, &raw);
        directory().write("door.cfg", kConfig);
        directory().write("DOOR.SYS", dropFile);
        if (!ledger.empty()) directory().write("crapuser.dat", ledger);
    }

    const ScratchDirectory& directory() const { return door.directory(); }
    std::vector<std::string> arguments(const std::string& config = "door.cfg") const {
        return {"--console", "--port", "COM1=" + line.slavePath(), config};
    }
    void start(const std::string& config = "door.cfg") { door.start(arguments(config)); }

    // Waits for the caller's screen to show `text`, draining the sysop's
    // terminal meanwhile.
    bool lineShows(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return line.waitFor([&](const PtyTerminal& t) { return t.contains(text); }, timeout,
                            [this] { console.feed(); });
    }
    bool consoleShows(const std::string& text,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return door.waitForConsole(text, timeout);
    }
    std::string ledger() const { return directory().read("crapuser.dat"); }

    PtyTerminal console;
    PtyTerminal line{25, 80, PtyTerminal::Encoding::kCp437};
    const termios consoleModes = console.slaveModes();
    DoorProcess door;
    std::string ledgerBefore;
};

}  // namespace rattlebone::testing
