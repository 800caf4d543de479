// Lone ESC: the sysop opens a chat with F7 at the bet prompt, types a
// character, then presses ESC alone to end the chat. Timed from the ESC
// written on the sysop's terminal to the chat's closing line ("I'll type at
// you again...") read on the caller's line. An ESC alone can only be told
// from the start of a key's escape sequence by waiting a little for more
// bytes; the baseline is a plain character typed in the same chat, timed
// from the sysop's terminal to its echo on the caller's line. The same is
// then timed for the caller: an ESC alone sent on the caller's line ends
// the chat once the door's hold for the rest of a key is over.

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "bench_support.h"
#include "terminal/caller_keys.h"

using namespace rattlebone::bench;

namespace {

constexpr int kRounds = 30;

void discard(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Writes `bytes` on `to` and reads `from` until `text` has arrived; the
// sysop's screen is drained meanwhile. Seconds, negative on a timeout.
double timed(int to, const std::string& bytes, int from, const std::string& text, int drain) {
    std::string got;
    const double start = now();
    if (::write(to, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    while (got.find(text) == std::string::npos) {
        pollfd fds[2] = {{from, POLLIN, 0}, {drain, POLLIN, 0}};
        if (::poll(fds, 2, 3000) <= 0) return -1;
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[1].revents & POLLIN) discard(drain);
    }
    return now() - start;
}

// Drains both sides for a while (the pause after a chat).
void settle(int a, int b, int ms) {
    const double end = now() + ms / 1e3;
    for (double left; (left = end - now()) > 0;) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left * 1e3) + 1);
        discard(a);
        discard(b);
    }
}

}  // namespace

int main() {
    printMachine();
    RemoteCall call;
    if (!call.toBetPrompt()) {
        std::cerr << "the call never reached the bet prompt\n" << call.line.dump();
        return 1;
    }
    const int sysop = call.console.masterDescriptor();
    const int line = call.line.masterDescriptor();
    settle(sysop, line, 200);
    std::vector<double> escape, character, callerEscape, callerCharacter;
    for (int i = 0; i < 2 * kRounds; ++i) {
        // F7 as an xterm sends it.
        if (timed(sysop, "\x1b[18~", line, "Hello ", sysop) < 0) {
            std::cerr << "F7 opened no chat\n";
            return 1;
        }
        settle(sysop, line, 50);
        // The sysop's keys first, then the caller's.
        const bool sysopTypes = i < kRounds;
        const int from = sysopTypes ? sysop : line;
        double c = timed(from, "x", line, "x", sysop);
        double e = timed(from, "\x1b", line, "I'll type at you again...", sysop);
        if (c < 0 || e < 0) {
            std::cerr << "the chat did not answer\n";
            return 1;
        }
        (sysopTypes ? character : callerCharacter).push_back(c * 1e3);
        (sysopTypes ? escape : callerEscape).push_back(e * 1e3);
        settle(sysop, line, 400);  // the pause after the chat, and the prompt again
    }
    call.quit();

    Table table(
        {"sysop key in the chat", "rounds", "p50 ms", "p90 ms", "max ms", "target", "verdict"});
    table.add({"ESC alone -> closing line", std::to_string(escape.size()),
               fixed(percentile(escape, 50), 2), fixed(percentile(escape, 90), 2),
               fixed(percentile(escape, 100), 2), "<= 30 ms",
               verdict(percentile(escape, 100) <= 30)});
    table.add({"baseline: a character -> its echo", std::to_string(character.size()),
               fixed(percentile(character, 50), 2), fixed(percentile(character, 90), 2),
               fixed(percentile(character, 100), 2), "", ""});
    table.print("Lone ESC: the sysop ends a chat");

    const double hold = rattlebone::CallerKeys::kHoldSeconds * 1e3;
    Table caller(
        {"caller's key in the chat", "rounds", "p50 ms", "p90 ms", "max ms", "target", "verdict"});
    caller.add({"ESC alone -> closing line", std::to_string(callerEscape.size()),
                fixed(percentile(callerEscape, 50), 2), fixed(percentile(callerEscape, 90), 2),
                fixed(percentile(callerEscape, 100), 2), "hold " + fixed(hold, 0) + " + <= 30 ms",
                verdict(percentile(callerEscape, 0) >= hold &&
                        percentile(callerEscape, 100) <= hold + 30)});
    caller.add({"baseline: a character -> its echo", std::to_string(callerCharacter.size()),
                fixed(percentile(callerCharacter, 50), 2),
                fixed(percentile(callerCharacter, 90), 2),
                fixed(percentile(callerCharacter, 100), 2), "", ""});
    caller.print("Lone ESC: the caller ends a chat");
    return 0;
}
