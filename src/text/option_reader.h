#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rattlebone {

// The words of a command line, taken one at a time as the door and the
// sysop's tool both read theirs: a word that starts with "-" (and is more
// than "-") is an option, "--" ends the options, and every other word is
// an operand. An option named among `valued` takes a value, written
// "--name VALUE" (the next word, whatever it is) or "--name=VALUE".
class OptionReader {
  public:
    struct Item {
        bool operand = false;
        // The option's name ("--ledger"), or the operand itself. An option
        // not among the valued ones is named by its whole word, "=" and all.
        std::string word;
        // A valued option's value; none when the command line ended first.
        std::optional<std::string> value;
    };

    OptionReader(std::vector<std::string> words, std::vector<std::string_view> valued)
        : words_(std::move(words)), valued_(std::move(valued)) {}

    // The next item; none after the last word.
    std::optional<Item> next();

  private:
    bool isValued(std::string_view name) const;

    std::vector<std::string> words_;
    std::vector<std::string_view> valued_;
    std::size_t at_ = 0;
    bool optionsEnded_ = false;
};

}  // namespace rattlebone
