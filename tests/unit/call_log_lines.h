/*
 * Sets up calls on a scripted runtime and turns the log they leave into data a test can compare.
 * The drop file and door.cfg, or the sysop's ledger record, are written before the DoorCall runs;
 * afterwards logOf splits the log into lines and parseLine takes each apart. The two prompt texts
 * are what the tests wait for before they send keys, drop the carrier or raise a signal, which
 * ties those steps to a point in the play.
 */
#pragma once

// The call log read back by the tests, and the calls they make.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ledger/player_record.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing::calllog {

using namespace dropfiles;

inline const std::string kQuestion = "Do you want ANSI? (y/n): ";
inline const std::string kBetPrompt = "Enter bet, or <";

// One line of the log read back: its date, time and event word, and its
// key=value fields with quotes and backslashes undone.
struct LogLine {
    std::string date, time, event;
    std::map<std::string, std::string> fields;
};

// Reads from left to right, `at` being the start of what is unread. Date and time go by position;
// after them a word with a blank before the next equals sign is the event, so "pid=4242 start
// version=1.5" gives a field, then the event, then a field.
inline LogLine parseLine(const std::string& line) {
    LogLine parsed;
    std::size_t at = 0;
    auto word = [&] {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        std::string text = line.substr(at, end - at);
        at = std::min(end + 1, line.size());
        return text;
    };
    parsed.date = word();
    parsed.time = word();
    while (at < line.size()) {
        std::size_t equals = line.find('=', at);
        std::size_t blank = line.find(' ', at);
        if (equals == std::string::npos || (blank != std::string::npos && blank < equals)) {
            parsed.event = word();
            continue;
        }
        std::string key = line.substr(at, equals - at);
        at = equals + 1;
        std::string value;
        if (line[at] != '"') {
            value = word();
        } else {
            // A backslash is dropped and the character after it kept, so an escaped quote does not
            // end the value. The step of two then passes the closing quote and the blank.
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] == '\\') ++at;
                value += line[at];
            }
            at = std::min(at + 2, line.size());
        }
        parsed.fields[key] = value;
    }
    return parsed;
}

inline std::vector<LogLine> logOf(const ScriptedRuntime& rt,
                                  const std::string& name = "rattlebone.log") {
    std::vector<LogLine> lines;
    const std::string text = rt.fileBytes(name);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "a line without its line end: " << text;
        if (end == std::string::npos) break;
        lines.push_back(parseLine(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

inline void writeCall(const ScriptedRuntime& rt, const std::string& bbsType,
                      const std::string& drop) {
    writeFile(rt, "door.cfg",
              joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DROP.FIL", bbsType, "RATLBONE.BBS",
                         "RATLBONE.SCR", "3", "NO"},
                        "\r\n"));
    // The name must stay the one on the fourth line of door.cfg.
    writeFile(rt, "DROP.FIL", drop);
}

// A remote DOOR.SYS call on COM1 (node 2, JANE CALLER) with `minutes` left.
inline void doorSysCall(ScriptedRuntime& rt, const std::string& minutes = "45") {
    writeCall(rt, "DOOR.SYS",
              joinLines(withLines(doorSys52(), {{2, "2400"}, {19, minutes}, {20, "NG"}}), "\r\n"));
}

// The sysop's record in the ledger, with `plays` today and `account`.
inline void sysopRecord(ScriptedRuntime& rt, int plays, double account) {
    // The name is filled with blanks to 30 characters, and the date is the scripted clock's, so
    // the plays count as today's.
    PlayerRecord record;
    record.name = "SYSOP" + std::string(25, ' ');
    record.date = rt.clock().dateText();
    record.playsToday = static_cast<std::int16_t>(plays);
    record.account = account;
    PlayerRecord::Bytes bytes = record.encode();
    writeFile(rt, "crapuser.dat", std::string(bytes.begin(), bytes.end()));
}

}  // namespace rattlebone::testing::calllog
