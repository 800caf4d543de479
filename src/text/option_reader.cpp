/*
 * Walks the words once, with one index kept between calls. A word is tested as operand, as "--",
 * as NAME=VALUE and then as a bare option, in that order.
 */
#include "text/option_reader.h"

#include <algorithm>

namespace rattlebone {

bool OptionReader::isValued(std::string_view name) const {
    return std::find(valued_.begin(), valued_.end(), name) != valued_.end();
}

std::optional<OptionReader::Item> OptionReader::next() {
    while (at_ < words_.size()) {
        std::string word = words_[at_++];
        if (optionsEnded_ || word.size() < 2 || word[0] != '-') return Item{true, std::move(word), {}};
        if (word == "--") {
            optionsEnded_ = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        // The first "=" splits the word, so a valued "--name=a=b" has the value "a=b".
        if (equals != std::string::npos && isValued(std::string_view(word).substr(0, equals)))
            return Item{false, word.substr(0, equals), word.substr(equals + 1)};
        if (!isValued(word)) return Item{false, std::move(word), {}};
        Item item{false, std::move(word), {}};
        // Taking the value moves the index on, so it is not read again as an item.
        if (at_ < words_.size()) item.value = words_[at_++];
        return item;
    }
    return std::nullopt;
}

}  // namespace rattlebone
