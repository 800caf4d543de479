// Floods from a caller at the bet prompt, and what they cost the door.
// - A paste: 10 MiB of text, no ENTER until its end, on a pty and on a
//   telnet socket (TCP over loopback, the door the telnet server). The door
//   must read it all, keep the bet field to its five characters and answer
//   the ENTER after it. The figure is the door's CPU time per MiB, against
//   cat reading the same bytes from the same kind of line (its standard
//   output /dev/null); the target is within 10 times cat.
// - An ENTER flood: 1 MiB of ENTER at the bet prompt on a pty, then Q. The
//   figures are the door's CPU time and the bytes it sends back, per MiB.
// FLOOD_BYTES=N in the environment pastes N bytes instead, ENTER_BYTES=N
// floods N ENTERs.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "bench_support.h"

using namespace rattlebone::bench;
using rattlebone::testing::PtyTerminal;

namespace {

std::size_t sizeFrom(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : fallback;
}

const std::size_t kPasteBytes = sizeFrom("FLOOD_BYTES", 10 << 20);
const std::size_t kEnterBytes = sizeFrom("ENTER_BYTES", 1 << 20);
constexpr double kMiB = 1 << 20;
constexpr char kPromptEnd[] = "> to Quit: ";

// Writes `bytes` to `fd` (left non-blocking), letting `drain` take what
// comes back on the descriptors `watched` while the reader catches up.
// False when the reader takes nothing for 10 s.
bool pour(int fd, std::string_view bytes, const std::vector<int>& watched,
          const std::function<void()>& drain) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    double lastProgress = now();
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            lastProgress = now();
            continue;
        }
        if (now() - lastProgress > 10) return false;
        std::vector<pollfd> fds{{fd, POLLOUT, 0}};
        for (int w : watched) fds.push_back({w, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        drain();
    }
    return true;
}

// A caller's end of the line: what the door has sent, searched from where
// the last search stopped, so that megabytes of answers cost one pass.
struct Caller {
    int fd = -1;
    std::function<void()> feed;                   // takes what has arrived
    std::function<const std::string&()> received;  // everything so far
    std::vector<int> watched;                     // descriptors the door writes to

    // The offset just past `text` after `from`, or npos at the timeout.
    std::size_t waitFor(std::string_view text, std::size_t from, double seconds = 120) {
        const double deadline = now() + seconds;
        for (std::size_t searched = from;;) {
            feed();
            const std::string& got = received();
            const std::size_t found = got.find(text, searched);
            if (found != std::string::npos) return found + text.size();
            if (got.size() > text.size()) searched = std::max(from, got.size() - text.size());
            if (now() > deadline) return std::string::npos;
            std::vector<pollfd> fds;
            for (int w : watched) fds.push_back({w, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 50);
        }
    }
    bool send(std::string_view bytes) { return pour(fd, bytes, watched, feed); }
    // The ANSI question answered "y", the title's ENTER (as `enter`), and
    // the offset just past the first bet prompt (npos when it never comes).
    std::size_t toBetPrompt(std::string_view enter) {
        std::size_t at = waitFor("Do you want ANSI? (y/n): ", 0, 10);
        if (at == std::string::npos || !send("y") || !send(enter)) return std::string::npos;
        at = waitFor("ENTER", at, 10);
        if (at == std::string::npos || !send(enter)) return std::string::npos;
        return waitFor(kPromptEnd, at, 10);
    }
};

// The door on the caller's pty (COM1), headless, as a board runs it.
struct PtyCall {
    RemoteCall call;
    Caller caller{call.line.masterDescriptor(),
                  [this] {
                      while (call.line.feed()) {
                      }
                      call.console.feed();
                  },
                  [this]() -> const std::string& { return call.line.received(); },
                  {call.line.masterDescriptor(), call.console.masterDescriptor()}};
    pid_t pid() const { return call.door.pid(); }
};

// A TCP connection over loopback: the accepted end in pair[0], the
// connecting one in pair[1].
bool loopbackPair(int pair[2]) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
              ::listen(listener, 1) == 0;
    pair[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = ok && ::connect(pair[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    pair[0] = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    return pair[0] >= 0;
}

// The door on a TCP connection handed down as descriptor 7 (DOOR32.SYS,
// comm type 2), the telnet server on it.
struct TelnetCall {
    TelnetCall() {
        int pair[2] = {-1, -1};
        loopbackPair(pair);
        caller.fd = pair[1];
        const int line = pair[0];
        door.directory().write("door.cfg",
                               "RATTLE BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\n"
                               "RATLBONE.SCR\r\n3\r\nNO\r\n");
        door.directory().write("DOOR32.SYS",
                               "2\r\n7\r\n115200\r\nRATTLE BBS 1.0\r\n1\r\nJane Caller\r\nJANEC\r\n"
                               "50\r\n45\r\n1\r\n2\r\n");
        door.passDescriptor(line, 7);
        door.start({"--telnet", "door.cfg"});
        ::close(line);
        caller.watched = {caller.fd, console.masterDescriptor()};
    }
    ~TelnetCall() { ::close(caller.fd); }
    pid_t pid() const { return door.pid(); }

    PtyTerminal console;
    rattlebone::testing::DoorProcess door{console};
    std::string wire;
    Caller caller{-1,
                  [this] {
                      char buffer[65536];
                      ssize_t got;
                      while ((got = ::recv(caller.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                          wire.append(buffer, static_cast<std::size_t>(got));
                      console.feed();
                  },
                  [this]() -> const std::string& { return wire; },
                  {}};
};

struct Figures {
    double cpu = -1;  // seconds on a CPU (schedstat)
    double wall = 0;  // seconds
    std::size_t sentBack = 0;
};

// `flood` at the bet prompt, then `end`; the door's CPU time until the
// caller has seen `answer` after it, and the bytes it sent meanwhile.
template <typename Call>
Figures floodAtBetPrompt(Call& call, std::string_view enter, const std::string& flood,
                         std::string_view end, std::string_view answer) {
    Figures figures;
    std::size_t from = call.caller.toBetPrompt(enter);
    if (from == std::string::npos) {
        std::cerr << "the call never reached the bet prompt\n";
        return figures;
    }
    ProcSample before = sample(call.pid());
    const double start = now();
    if (!call.caller.send(flood) || !call.caller.send(end)) {
        std::cerr << "the door stopped reading the flood\n";
        return figures;
    }
    const std::size_t at = call.caller.waitFor(answer, from);
    if (at == std::string::npos) {
        std::cerr << "the door never answered after the flood\n";
        return figures;
    }
    ProcSample after = sample(call.pid());
    figures.wall = now() - start;
    figures.cpu = after.runSeconds - before.runSeconds;
    figures.sentBack = at - from;
    return figures;
}

// The CPU seconds of `cat` reading `bytes` from `input` (its standard
// input), once it has read them all (its read count in /proc).
double catCpu(int input, int writer, const std::string& bytes) {
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input, STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl("/bin/cat", "cat", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto readSoFar = [child] {
        std::ifstream in("/proc/" + std::to_string(child) + "/io");
        std::string key;
        long long value = -1;
        while (in >> key >> value)
            if (key == "rchar:") return value;
        return -1LL;
    };
    ::usleep(100000);
    const long long base = readSoFar();
    ProcSample before = sample(child);
    pour(writer, bytes, {}, [] {});
    const double deadline = now() + 30;
    while (readSoFar() - base < static_cast<long long>(bytes.size()) && now() < deadline)
        ::usleep(1000);
    ProcSample after = sample(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return after.runSeconds - before.runSeconds;
}

double catOnPty(const std::string& bytes) {
    PtyTerminal pty;
    termios raw = pty.slaveModes();
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.slaveDescriptor(), TCSANOW, &raw);
    return catCpu(pty.slaveDescriptor(), pty.masterDescriptor(), bytes);
}

double catOnSocket(const std::string& bytes) {
    int pair[2];
    if (!loopbackPair(pair)) return -1;
    const double cpu = catCpu(pair[0], pair[1], bytes);
    ::close(pair[0]);
    ::close(pair[1]);
    return cpu;
}

// The median of a run's figures; -1 when one of them failed.
double medianOf(const std::vector<double>& values) {
    for (double value : values)
        if (value < 0) return -1;
    return percentile(values, 50);
}

std::string perMiB(double value, std::size_t bytes, int decimals) {
    return value < 0 ? "failed" : fixed(value / (static_cast<double>(bytes) / kMiB), decimals);
}

}  // namespace

int main() {
    printMachine();
    // Digits and letters, as a pasted text would hold, no ENTER.
    std::string paste;
    paste.reserve(kPasteBytes);
    const std::string pattern = "1234567890 the quick brown fox jumps over the lazy dog. ";
    while (paste.size() < kPasteBytes) paste += pattern;
    paste.resize(kPasteBytes);

    // The five characters kept make a bet of 12345, more than the account:
    // the prompt comes again. Each paste figure is the median of three runs
    // (cat takes a few milliseconds of CPU for 10 MiB).
    std::vector<double> ptyCpu, ptyWall, telnetCpu, telnetWall, catPty, catSocket;
    for (int round = 0; round < 3; ++round) {
        {
            PtyCall call;
            const Figures door = floodAtBetPrompt(call, "\r", paste, "\r", kPromptEnd);
            ptyCpu.push_back(door.cpu);
            ptyWall.push_back(door.wall);
            call.call.quit();
        }
        {
            TelnetCall call;
            const Figures door = floodAtBetPrompt(call, "\r\n", paste, "\r\n", kPromptEnd);
            telnetCpu.push_back(door.cpu);
            telnetWall.push_back(door.wall);
            call.caller.send("q\r\n");
            call.door.waitExit(std::chrono::seconds(10));
        }
        catPty.push_back(catOnPty(paste));
        catSocket.push_back(catOnSocket(paste));
    }
    Figures enters;
    {
        PtyCall call;
        enters = floodAtBetPrompt(call, "\r", std::string(kEnterBytes, '\r'), "q\r", "Closing ");
        call.call.door.waitExit(std::chrono::seconds(30));
    }

    const std::string size = std::to_string(kPasteBytes >> 10) + " KiB";
    Table paste_table({"line", "paste", "door CPU s per MiB", "wall s", "cat CPU s per MiB",
                       "x cat", "target", "verdict"});
    auto row = [&](const char* line, const std::vector<double>& cpus,
                   const std::vector<double>& walls, const std::vector<double>& cats) {
        const double door = medianOf(cpus), cat = medianOf(cats);
        const double times = door / std::max(cat, 1e-6);
        paste_table.add({line, size, perMiB(door, kPasteBytes, 4), fixed(medianOf(walls), 3),
                         perMiB(cat, kPasteBytes, 4), fixed(times, 1) + "x", "within 10x",
                         verdict(door >= 0 && cat >= 0 && times <= 10)});
    };
    row("pty", ptyCpu, ptyWall, catPty);
    row("telnet socket (TCP loopback)", telnetCpu, telnetWall, catSocket);
    paste_table.print("A caller's paste at the bet prompt, against cat on the same kind of line");

    Table enter_table({"line", "ENTERs", "door CPU s per MiB", "bytes sent back per MiB",
                       "wall s", "target", "verdict"});
    const double backPerMiB = static_cast<double>(enters.sentBack) /
                              (static_cast<double>(kEnterBytes) / kMiB);
    enter_table.add({"pty", std::to_string(kEnterBytes >> 10) + " Ki",
                     perMiB(enters.cpu, kEnterBytes, 3), fixed(backPerMiB, 0),
                     fixed(enters.wall, 3), "<= 1 s, <= 1 MiB back",
                     verdict(enters.cpu >= 0 && enters.cpu / (kEnterBytes / kMiB) <= 1 &&
                             backPerMiB <= kMiB)});
    enter_table.print("A caller's flood of ENTER at the bet prompt, then Q");
    return 0;
}
