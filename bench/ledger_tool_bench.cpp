// The ledger tool at board scale and past it: `rattlebone ledger top`,
// `check`, `list` and `repair` on ledgers of 1,000,000 and 10,000,000
// records (50 MB and 500 MB, written once into a temporary directory and
// deleted at the end), each the real binary in a process of its own.
// Figures: wall time and peak RSS (wait4's ru_maxrss) against the bare
// read of the same file, `cat FILE > /dev/null`, in the same run with the
// file in the page cache. Targets: within 3 times the bare read, under
// 8 MiB.
//
// The ledgers hold distinct names (the worst case for finding a name's
// later records) and, at the end, a later record of the first name and an
// account that is no number, so that the check has two findings and the
// repair writes the whole file. `bench_ledger_tool [BINARY]` runs another
// build of the door (an earlier one, for a before-and-after).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ledger/player_record.h"

using namespace rattlebone;
using namespace rattlebone::bench;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs `argv` in `directory` with its output to /dev/null.
Run runProgram(const std::vector<std::string>& argv, const std::string& directory) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const double start = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = now() - start;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void appendDamage(const std::string& path, const std::string& date) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const PlayerRecord& record :
         {PlayerRecord{playerName(1), date, 1, 5},
          PlayerRecord{playerName(0), date, 1, std::numeric_limits<double>::quiet_NaN()}}) {
        const PlayerRecord::Bytes bytes = record.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = argc > 1 ? argv[1] : RATTLEBONE_BINARY;
    printMachine();
    std::cout << "binary: " << binary << "\n";
    const fs::path directory = fs::temp_directory_path() / ("ledger-tool-bench-" +
                                                            std::to_string(::getpid()));
    fs::create_directories(directory);
    Table table({"records", "command", "status", "wall s", "cat s", "/ cat", "peak RSS MiB",
                 "cat RSS MiB", "target", "verdict"});
    for (std::uint64_t records : {1'000'000ull, 10'000'000ull}) {
        const std::string ledger = (directory / "crapuser.dat").string();
        writeLedgerFile(ledger, records, todayText());
        appendDamage(ledger, todayText());
        const std::vector<std::string> bare = {"/bin/sh", "-c", "cat crapuser.dat > /dev/null"};
        runProgram(bare, directory.string());  // into the page cache
        const std::vector<std::vector<std::string>> commands = {
            {"top"}, {"check"}, {"list"}, {"list", "--csv"}, {"repair"}};
        for (const std::vector<std::string>& command : commands) {
            const Run cat = runProgram(bare, directory.string());
            std::vector<std::string> args = {binary, "ledger"};
            args.insert(args.end(), command.begin(), command.end());
            const Run tool = runProgram(args, directory.string());
            std::string name;
            for (const std::string& word : command) name += (name.empty() ? "" : " ") + word;
            const double ratio = tool.seconds / cat.seconds;
            table.add({std::to_string(records), name, std::to_string(tool.status),
                       fixed(tool.seconds, 3), fixed(cat.seconds, 3), fixed(ratio, 1),
                       fixed(tool.peakMiB, 1), fixed(cat.peakMiB, 1), "<= 3x, < 8 MiB",
                       verdict(ratio <= 3 && tool.peakMiB < 8)});
        }
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove(entry.path());
    }
    fs::remove_all(directory);
    table.print("rattlebone ledger on large ledgers (the file in the page cache)");
    return 0;
}
