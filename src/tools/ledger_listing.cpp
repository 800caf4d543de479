#include "tools/ledger_listing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "ledger/ledger_field.h"
#include "text/number_text.h"

namespace rattlebone {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kGap = "  ";

// The width of a shown field in columns: one for each UTF-8 character.
std::size_t columns(const std::string& utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = columns(text);
    if (used >= width) return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

// The shortest text that reads back as the same double.
std::string exactNumber(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

Json asJson(const LedgerRow& row) {
    Json entry;
    entry["record"] = row.record;
    entry["name"] = LedgerField::shown(row.player.name);
    entry["date"] = LedgerField::shown(row.player.date);
    entry["playsToday"] = row.player.playsToday;
    // JSON has no NaN or infinity: such an account is null.
    if (std::isfinite(row.player.account))
        entry["account"] = row.player.account;
    else
        entry["account"] = nullptr;
    return entry;
}

// The fields of a row as the table and CSV show them.
std::vector<std::string> cells(const LedgerRow& row, bool exact) {
    const PlayerRecord& p = row.player;
    return {std::to_string(row.record), LedgerField::shown(p.name), LedgerField::shown(p.date),
            std::to_string(p.playsToday),
            exact ? exactNumber(p.account) : LedgerListing::accountText(p.account)};
}

struct Column {
    const char* heading;
    bool right;
};

std::string table(const std::vector<Column>& columnsOf,
                  const std::vector<std::vector<std::string>>& body) {
    std::vector<std::size_t> width;
    for (const Column& column : columnsOf) width.push_back(columns(column.heading));
    for (const auto& line : body)
        for (std::size_t i = 0; i < line.size(); ++i)
            width[i] = std::max(width[i], columns(line[i]));
    auto render = [&](const std::vector<std::string>& line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) out += kGap;
            out += padded(line[i], width[i], columnsOf[i].right);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out + "\n";
    };
    std::vector<std::string> headings;
    for (const Column& column : columnsOf) headings.emplace_back(column.heading);
    std::string out = render(headings);
    for (const auto& line : body) out += render(line);
    return out;
}

}  // namespace

std::string LedgerListing::accountText(double account) {
    std::string text = NumberText::ofDouble(account);
    return text.front() == ' ' ? text.substr(1) : text;
}

std::vector<LedgerRow> LedgerListing::ranked(const std::vector<LedgerRow>& rows,
                                             std::size_t count) {
    std::vector<LedgerRow> list;
    std::unordered_set<std::string> seen;
    for (const LedgerRow& row : rows)
        if (seen.insert(row.player.name).second) list.push_back(row);
    auto worth = [](const LedgerRow& row) {
        return std::isfinite(row.player.account) ? row.player.account : 0.0;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const LedgerRow& a, const LedgerRow& b) { return worth(a) > worth(b); });
    if (list.size() > count) list.resize(count);
    return list;
}

std::string LedgerListing::rows(const std::vector<LedgerRow>& rows, Format format, bool ranks) {
    if (format == Format::kJson) {
        Json list = Json::array();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Json entry = asJson(rows[i]);
            if (ranks) {
                Json withRank;
                withRank["rank"] = i + 1;
                withRank.update(entry);
                entry = std::move(withRank);
            }
            list.push_back(std::move(entry));
        }
        return list.dump(2) + "\n";
    }
    if (format == Format::kCsv) {
        std::string out =
            ranks ? "rank,record,name,date,plays,account\n" : "record,name,date,plays,account\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::string> line = cells(rows[i], true);
            if (ranks) line.insert(line.begin(), std::to_string(i + 1));
            for (std::size_t j = 0; j < line.size(); ++j)
                out += (j > 0 ? "," : "") + csvField(line[j]);
            out += "\n";
        }
        return out;
    }
    std::vector<Column> head = {
        {ranks ? "Rank" : "Record", true},
        {"Player", false},
        {"Last play", false},
        {"Plays", true},
        {"Account", true},
    };
    std::vector<std::vector<std::string>> body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> line = cells(rows[i], false);
        if (ranks) line[0] = std::to_string(i + 1);
        body.push_back(std::move(line));
    }
    return table(head, body);
}

std::string LedgerListing::one(const LedgerRow& row, Format format) {
    if (format == Format::kJson) return asJson(row).dump(2) + "\n";
    if (format == Format::kCsv) return LedgerListing::rows({row}, Format::kCsv, false);
    const std::vector<std::string> line = cells(row, false);
    return "Player:     " + line[1] + "\n" + "Record:     " + line[0] + "\n" +
           "Last play:  " + line[2] + "\n" + "Plays:      " + line[3] + "\n" +
           "Account:    " + line[4] + "\n";
}

}  // namespace rattlebone
