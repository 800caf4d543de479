#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/scripted_runtime.h"

// Drop files as BBS software writes them, built in the tests.
namespace rattlebone::testing::dropfiles {

inline void writeFile(const ScriptedRuntime& rt, const std::string& name,
                      const std::string& bytes) {
    std::ofstream out(rt.path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// Lines numbered from 1, each replaced where `set` names it.
inline std::vector<std::string> withLines(
    std::vector<std::string> lines,
    std::initializer_list<std::pair<std::size_t, std::string>> set) {
    for (const auto& [n, text] : set) lines.at(n - 1) = text;
    return lines;
}

inline std::vector<std::string> firstLines(std::vector<std::string> lines, std::size_t n) {
    lines.resize(n);
    return lines;
}

// A 52-line DOOR.SYS of a telnet node: COM1, 115200, eight bits, ANSI.
inline std::vector<std::string> doorSys52() {
    return {"COM1:",
            "115200",
            "8",
            "2",
            "115200",
            "Y",
            "N",
            "Y",
            "Y",
            "JANE CALLER",
            "SPRINGFIELD",
            "555-555-1212",
            "555-555-1313",
            "SECRET",
            "50",
            "12",
            "06-14-92",
            "2700",
            "45",
            "GR",
            "23",
            "N",
            "1,2,3",
            "1",
            "12-31-99",
            "17",
            "Z",
            "3",
            "9",
            "0",
            "9999",
            "01-01-70",
            "C:\\BBS",
            "C:\\BBS\\GEN",
            "SYSOP",
            "JANEC",
            "00:00",
            "Y",
            "Y",
            "Y",
            "7",
            "0",
            "06-14-92",
            "10:00",
            "09:30",
            "32767",
            "0",
            "120",
            "360",
            "NEW CALLER",
            "4",
            "11"};
}

// WILDCAT's CALLINFO.BBS, 40 lines, remote on COM1 with speed code 6.
inline std::vector<std::string> callInfo40() {
    std::vector<std::string> lines(40, "0");
    lines = withLines(std::move(lines), {{1, "JANE CALLER"},
                                         {2, "6"},
                                         {3, "SPRINGFIELD"},
                                         {4, "50"},
                                         {5, "45"},
                                         {6, "COLOR"},
                                         {7, "SECRET"},
                                         {27, "8"},
                                         {28, "REMOTE"},
                                         {29, "COM1"},
                                         {31, "38400"}});
    return lines;
}

// RBBS's DORINFO1.DEF as every board writes it: 13 lines, the last "-1".
inline std::vector<std::string> dorInfo13(const std::string& port, const std::string& speedLine) {
    return {"RATTLE BBS", "JOHN",        "SYSOP", port, speedLine, "0", "JANE",
            "CALLER",     "SPRINGFIELD", "1",     "50", "45",      "-1"};
}

// DOOR32.SYS of a telnet node: comm type 2, socket descriptor 7, ANSI, node 3.
inline std::vector<std::string> door32Sys() {
    return {"2",  "7", "115200", "RATTLE BBS 1.0", "12", "Jane Caller", "JANEC", "50",
            "45", "1", "3"};
}

// PCBOARD.SYS, byte by byte: the 128-byte record and any tail a newer board
// appends after it.
class PcBoardRecord {
  public:
    explicit PcBoardRecord(std::size_t length = 128) : bytes_(length, ' ') {
        text(0, "-1 0-1 0 ");  // display, printer, page bell, caller alarm, sysop flag
        text(9, "-1");         // error-corrected connection
        graphics('Y');
        text(12, " ");
        speed("38400");
        text(18, "38400");  // the connect string the board also keeps
        text(84, "JANE CALLER              ");
        minutes(45);
        port('1');
    }
    PcBoardRecord& text(std::size_t offset, const std::string& value) {
        for (std::size_t i = 0; i < value.size(); ++i) bytes_.at(offset + i) = value[i];
        return *this;
    }
    PcBoardRecord& graphics(char c) { return text(11, std::string(1, c)); }
    // The five-byte speed field, given whole (padding included).
    PcBoardRecord& speed(const std::string& five) { return text(13, five.substr(0, 5)); }
    PcBoardRecord& minutes(std::int16_t value) {
        auto bits = static_cast<std::uint16_t>(value);
        bytes_.at(109) = static_cast<char>(bits & 0xFF);
        bytes_.at(110) = static_cast<char>(bits >> 8);
        return *this;
    }
    PcBoardRecord& port(char c) { return text(125, std::string(1, c)); }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace rattlebone::testing::dropfiles
