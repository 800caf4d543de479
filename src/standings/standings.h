#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rattlebone {

// The top of the ledger as the score bulletins show it, as a plain value:
// what a page or a file for the board's own web site is made from. Texts
// are code page 437 bytes, as the ledger and the configuration hold them.
struct Standings {
    struct Row {
        std::size_t place = 0;  // 1 for the largest account
        std::string name;       // trailing blanks removed
        double account = 0;
        std::string date;  // of the player's last play, MM-DD-YYYY

        bool operator==(const Row&) const = default;
    };

    std::string boardName;  // the BBS's name ("" when the door has none)
    std::string date;       // the day the list was made, MM-DD-YYYY
    std::vector<Row> rows;  // in place order, at most ten

    bool operator==(const Standings&) const = default;
};

}  // namespace rattlebone
