/*
 * Builds a month's standings from the ledger and turns them into a packet file attached for the
 * hub. sendStandings runs the whole path: it makes the folders, reads the key and builds a table
 * for each month with standingsOf. Then queue fills in number and time, and queueJson encodes,
 * writes, attaches and logs. The state object supplies the folders, the clock, the numbers and the
 * log, so its prepare must run before a packet is written. A busy outbound is a result, not a
 * failure: the packet is taken away again and Sent says so.
 */
#include "standings/league_send.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "ledger/ledger_reader.h"
#include "ledger/top_players.h"
#include "standings/bso_outbound.h"
#include "standings/league_packet.h"
#include "text/log_field.h"

namespace rattlebone {

std::vector<LeagueSend::Sent> LeagueSend::sendStandings(Where where) {
    state_.prepare(where);
    const LeagueKey key = LeagueKey::read(files_, config_.hub.keyFile, where);
    // The clock's month is read once, so both tables rest on the same reading: with 2025-01 here,
    // the other is 2024-12, even if the month turns during the send.
    const std::string month = state_.thisMonth();
    const std::string before = LeagueTable::monthBefore(month);
    std::vector<Sent> sent;
    // Last month's standings go while the ledger still has them; this
    // month's always, so that a board whose callers have not played yet
    // stands in the league with none.
    LeagueTable last = standingsOf(files_, config_, before, 0, "", where);
    // Last month is queued first and so takes the lower sequence number of the two.
    if (!last.players.empty())
        sent.push_back(queue(std::move(last), config_.hub.address, key, where));
    sent.push_back(
        queue(standingsOf(files_, config_, month, 0, "", where), config_.hub.address, key, where));
    return sent;
}

LeagueTable LeagueSend::standingsOf(FileService& files, const LeagueConfig& config,
                                    const std::string& month, std::uint64_t sequence,
                                    const std::string& made, Where where) {
    LeagueTable table;
    table.kind = LeagueTable::Kind::kStandings;
    table.from = config.address;
    table.to = config.hub.address;
    table.board = config.name;
    table.month = month;
    table.sequence = sequence;
    table.made = made;
    // Tested before the reader opens anything, so that a wrong path is reported with advice on the
    // setting. The failure is caught by reference and passed on with a bare throw, which keeps
    // what was added to it.
    if (files.entryKind(config.ledger) != FileService::EntryKind::kRegularFile) {
        try {
            raiseFailure(FailureCode::kFileNotFound, "there is no ledger there",
                         files.shownPath(config.ledger), where);
        } catch (DoorFailure& failure) {
            failure.describe("read the ledger for the league");
            failure.advice = "the league file's \"ledger\" line names the door's crapuser.dat";
            throw;
        }
    }
    // Every name counts once, by its first record, as in the bulletins.
    std::unordered_set<std::string> seen;
    auto take = [&](const LedgerRow& row) {
        LeagueTable::Player player;
        player.name = TopPlayers::shown(row.player.name);
        // The name is marked as seen before its month is looked at, so the first record decides
        // even when it is then left out. If a name's first row is dated in March and its second in
        // April, April's table does not have that player. Rows with an empty name are skipped
        // without being marked.
        if (player.name.empty() || !seen.insert(player.name).second) return;
        player.lastPlay = TopPlayers::shown(row.player.date);
        if (LeagueTable::monthOf(player.lastPlay) != month) return;
        // JSON has no infinity or NaN, and playerOf refuses an account that is not a finite
        // number, so such an account counts as 0. The sort below also needs this, since NaN has no
        // place in an order.
        player.account = std::isfinite(row.player.account) ? row.player.account : 0;
        table.players.push_back(std::move(player));
    };
    whileDoing("read the ledger for the league", config.ledger, [&] {
        LedgerReader(files, config.ledger)
            .readAll([&](std::uint64_t first, std::span<const unsigned char> chunk) {
                LedgerReader::forEachRow(first, chunk, take);
            });
    });
    // Equal accounts keep the order of the ledger. The sort comes before the cut to kMaxPlayers,
    // so the players dropped are those with the smallest accounts.
    std::stable_sort(table.players.begin(), table.players.end(),
                     [](const LeagueTable::Player& a, const LeagueTable::Player& b) {
                         return a.account > b.account;
                     });
    if (table.players.size() > LeagueTable::kMaxPlayers)
        table.players.resize(LeagueTable::kMaxPlayers);
    return table;
}

LeagueSend::Sent LeagueSend::queue(LeagueTable table, const FtnAddress& to, const LeagueKey& key,
                                   Where where) {
    // Number and time must be set before json() is called, because both are written into the JSON.
    // 0 and the empty text mean not yet given, which is how sendStandings asks for them.
    if (table.sequence == 0) table.sequence = state_.nextSequence(where);
    if (table.made.empty()) table.made = state_.now();
    return queueJson(table.json(), table, to, key, where);
}

// The contents come from json, while the file name, the log line and the result come from table,
// so the two must describe the same standings. The receiver is `to`; table.to is not read here.
LeagueSend::Sent LeagueSend::queueJson(std::string_view json, const LeagueTable& table,
                                       const FtnAddress& to, const LeagueKey& key, Where where) {
    const std::string packet = LeaguePacket::encode(json, table.from, to, key);
    Sent sent;
    sent.month = table.month;
    sent.sequence = table.sequence;
    sent.players = table.players.size();
    sent.bytes = packet.size();
    const std::string path = files_.targetPath(
        state_.outFolder() + "/" + LeaguePacket::fileName(table.from, to, table.sequence));
    // Written before it is attached, so the outbound does not name a packet that is not there yet.
    whileDoing("write the league packet", path, [&] { files_.replaceFile(path, packet, where); });
    BsoOutbound outbound(files_, config_.outbound, config_.address.zone);
    const bool attached =
        whileDoing("attach the league packet in the outbound", config_.outbound,
                   [&] { return outbound.attach(to, config_.flavour, path, where); });
    // With nothing attached the file would stay in out/ with no mailer to take it, so it is
    // removed and sent.file stays empty. The sequence number is spent all the same, and the next
    // packet takes a higher one.
    if (!attached) {
        files_.remove(path, where);
        sent.busy = true;
        state_.log("league-busy to=" + to.text() + " month=" + table.month +
                       " sequence=" + std::to_string(table.sequence),
                   where);
        return sent;
    }
    sent.file = path;
    state_.log("league-sent to=" + to.text() + " month=" + table.month + " sequence=" +
                   std::to_string(table.sequence) + " players=" + std::to_string(sent.players) +
                   " bytes=" + std::to_string(sent.bytes) + " file=" + LogField::quoted(path),
               where);
    return sent;
}

std::string LeagueSend::describe(const Sent& sent, const FtnAddress& to) {
    if (sent.busy)
        return "the outbound for " + to.text() +
               " is busy (its mailer is in a session, or a .bsy flag was left behind): nothing "
               "was sent for " +
               sent.month + "; try again later";
    return "sent " + std::to_string(sent.players) + (sent.players == 1 ? " player" : " players") +
           " for " + sent.month + " to " + to.text() + " as packet " +
           std::to_string(sent.sequence) + " (" + std::to_string(sent.bytes) +
           " bytes): " + sent.file;
}

}  // namespace rattlebone
