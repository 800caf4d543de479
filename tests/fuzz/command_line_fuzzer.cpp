// The door's command line: the input split at NUL bytes into arguments
// after the program name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "call/node_number.h"
#include "door/command_line_options.h"
#include "fuzz/fuzz_support.h"
#include "line/port_names.h"

using namespace rattlebone;

// Any byte string is a valid input here, since each one splits into some argument list. What the
// parser makes of it is checked by the action it chose.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    // The last word has no NUL after it, so the loop leaves it unpushed. Empty input gives no
    // arguments, while a single NUL byte gives two empty ones.
    if (size > 0) words.push_back(word);

    std::vector<const char*> argv{"rattlebone"};
    // These pointers borrow the text held in words, which must stay unchanged while argv is in
    // use.
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // The closing null pointer is not counted: two words make argv four entries long and argc 3.
    const int argc = static_cast<int>(argv.size() - 1);

    CommandLineOptions options = CommandLineOptions::parse(argc, argv.data());
    using Action = CommandLineOptions::Action;
    switch (options.action) {
        case Action::kUsage:
            fuzzing::require(!options.error.empty(), "a usage failure without a reason");
            break;
        case Action::kHelp:
        case Action::kVersion:
            break;
        case Action::kRun: {
            const std::string& rest = options.doorCommandLine;
            fuzzing::require(rest.empty() || rest.front() != ' ', "a leading blank kept");
            const std::string& node = options.call.node;
            // Normalising must be stable: passing a kept node through nodeNumber again has to give
            // the same text.
            fuzzing::require(node.empty() || nodeNumber(node) == node, "a node kept unnormalised");
            for (const auto& [name, device] : options.ports) {
                auto number = comPortNumber(name);
                // Testing number first keeps an empty result from being dereferenced. Rebuilding
                // the name admits one spelling per port, so a key "COM01" read as 1 would fail
                // against "COM1".
                fuzzing::require(number && name == "COM" + std::to_string(*number),
                                 "a port table key that is not COMn");
                fuzzing::require(!device.empty(), "a port without a device");
                fuzzing::require(serialDeviceFor(options.ports, name) == device,
                                 "a port's device not found again");
            }
            (void)options.usesStandardStreams();
            break;
        }
    }
    return 0;
}
