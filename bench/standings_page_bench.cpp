// The standings' web page: what writing it adds to a stored play, which
// publishes under the ledger's lock. Figures: the time to make the page and
// its JSON file from a full top ten (in memory), their sizes, and the whole
// publish from a ledger of 1,000 players with the bulletins alone and with
// the page beside them (every file replaced whole and flushed to the disk).

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "standings/score_bulletin.h"
#include "standings/standings_page.h"
#include "support/plain_standings.h"
#include "support/scripted_runtime.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ScriptedRuntime;

namespace {

constexpr int kPlayers = 1000;

void writeLedger(const std::string& path, const std::string& date) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    PlayerRecord record;
    record.date = date;
    record.playsToday = 1;
    for (int n = 1; n <= kPlayers; ++n) {
        record.name = "PLAYER <" + std::to_string(n) + "> & CO";
        record.account = 250 + (n * 7919) % 100000 / 4.0;
        PlayerRecord::Bytes bytes = record.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

template <typename Step>
double medianMs(int reps, Step&& step) {
    std::vector<double> times;
    for (int i = 0; i < reps + 1; ++i) {
        const double start = now();
        step();
        if (i > 0) times.push_back((now() - start) * 1e3);  // the first warms up
    }
    return percentile(times, 50);
}

}  // namespace

int main() {
    printMachine();
    ScriptedRuntime rt("LOCAL");
    writeLedger(rt.path("crapuser.dat"), rt.clock().dateText());
    FileService& files = rt.files();
    FileGuard ledger(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));

    std::vector<PlayerRecord> top;
    for (int n = 1; n <= 10; ++n) {
        PlayerRecord record;
        record.name = "PLAYER <" + std::to_string(n) + "> & CO";
        record.date = rt.clock().dateText();
        record.account = 1e6 / n;
        top.push_back(record);
    }
    const auto list = rattlebone::testing::plainStandings(top);
    const std::string asOf = rt.clock().dateText();
    const std::string ansi = ScoreBulletin::ansiText(list, asOf);
    const Standings standings = ScoreBulletin::standingsOf(list, asOf, "Rattle & Roll BBS");
    std::size_t pageBytes = 0, jsonBytes = 0;
    const double pageMs =
        medianMs(1001, [&] { pageBytes = StandingsPage::html(standings, ansi).size(); });
    const double jsonMs =
        medianMs(1001, [&] { jsonBytes = StandingsPage::json(standings).size(); });

    const double bulletinsMs = medianMs(
        31, [&] { ScoreBulletin(files, rt.clock()).publish(ledger.handle(), "R.BBS", "R.SCR"); });
    const double withPageMs = medianMs(31, [&] {
        ScoreBulletin(files, rt.clock())
            .publish(ledger.handle(), "R.BBS", "R.SCR", {"standings.html", "Rattle & Roll BBS"});
    });

    Table table({"step", "ms (p50)", "bytes"});
    table.add({"page from a full top ten, in memory", fixed(pageMs, 3), std::to_string(pageBytes)});
    table.add({"JSON from a full top ten, in memory", fixed(jsonMs, 3), std::to_string(jsonBytes)});
    table.add({"publish, the two bulletins (1,000 players)", fixed(bulletinsMs, 3), ""});
    table.add({"publish, the bulletins and the page with its JSON", fixed(withPageMs, 3), ""});
    table.print("Standings page: what a stored play spends on it under the ledger's lock");
    return 0;
}
