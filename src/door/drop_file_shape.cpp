/*
 * Tells which of five drop file formats a file is in from the text at a few fixed line positions,
 * and raises a failure when that contradicts the configured kind. requireKind drives it: the file
 * becomes a Sample, through ofTextFile or, for PCBoard, through ofRecordFile and ofBytes, and
 * plainKind runs the five looksLike tests on it. The tests see nothing but the Sample, so a mark
 * must lie within kSampleLines and kSampleBytes. No state is kept between calls.
 */
#include "door/drop_file_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "text/text.h"

namespace rattlebone {
namespace {

using Sample = DropFileShape::Sample;

// DOOR32.SYS has 11 lines and DORINFO1.DEF 13; a few more are allowed for
// boards that add their own, far fewer than DOOR.SYS or CALLINFO.BBS have.
constexpr std::size_t kShortFileLines = 20;

// Line n (from 1) without its padding, in upper case; "" past the sample.
std::string field(const Sample& sample, std::size_t n) {
    // Lines count from 1, so n must not be 0: it would pass this check and wrap the index below.
    if (n > sample.lines.size()) return "";
    return Text::upperCase(Text::trimPadding(sample.lines[n - 1]));
}

// `whole` is needed because a sample cut at its line or byte limit says nothing about how long the
// file really is.
bool shortFile(const Sample& sample) {
    return sample.whole && sample.lines.size() <= kShortFileLines;
}

// "COM" and a port number, followed by `rest`.
bool comPortThen(std::string_view text, std::string_view rest) {
    if (!text.starts_with("COM") || !text.ends_with(rest)) return false;
    // Keeps the unsigned length below from wrapping when `rest` overlaps the prefix: "COM" with
    // the rest "M" would ask for 3 - 3 - 1 characters. "COM1:" with ":" leaves "1" to be tested.
    if (text.size() < 3 + rest.size()) return false;
    return Text::allDigits(text.substr(3, text.size() - 3 - rest.size()));
}

bool wholeNumber(std::string_view text) {
    // One minus is dropped, so "-1" is tested as "1".
    if (text.starts_with('-')) text.remove_prefix(1);
    return Text::allDigits(text);
}

// Line 1, the port: "COM1:", "COM0:" for a local call.
bool looksLikeDoorSys(const Sample& sample) {
    return comPortThen(field(sample, 1), ":");
}

// Line 1, the comm type, one digit; line 2, the handle, -1 or a number.
bool looksLikeDoor32(const Sample& sample) {
    const std::string type = field(sample, 1);
    return shortFile(sample) && type.size() == 1 && Text::allDigits(type) &&
           wholeNumber(field(sample, 2));
}

// Line 6, the graphics ("COLOR" or "MONO"); line 28, "LOCAL" or "REMOTE".
bool looksLikeCallInfo(const Sample& sample) {
    const std::string graphics = field(sample, 6);
    // A file of fewer than 28 lines gives "" here and so fails the test.
    const std::string where = field(sample, 28);
    return (graphics == "COLOR" || graphics == "MONO") && (where == "LOCAL" || where == "REMOTE");
}

// Line 4, the port ("COM1", "COM0" for a local call); line 5, the speed
// ("38400 BAUD,N,8,1").
bool looksLikeDorInfo(const Sample& sample) {
    const std::string speed = field(sample, 5);
    // One leading digit is enough, as the "3" of "38400 BAUD,N,8,1". The test for empty keeps the
    // answer from resting on what allDigits says of empty text.
    return shortFile(sample) && comPortThen(field(sample, 4), "") && !speed.empty() &&
           Text::allDigits(speed.substr(0, 1));
}

// The record's first four fields, display, printer, page bell and caller
// alarm, each "-1" (on) or " 0" (off).
bool looksLikePcBoard(const Sample& sample) {
    // The raw line is read, not field(), since trimming could take the space of a leading " 0" and
    // shift every pair. Eight characters are needed for four full pairs: "-1 0-1 0" is cut at 0,
    // 2, 4 and 6.
    if (sample.lines.empty() || sample.lines[0].size() < 8) return false;
    const std::string_view head(sample.lines[0]);
    for (std::size_t at = 0; at < 8; at += 2) {
        const std::string_view flag = head.substr(at, 2);
        if (flag != "-1" && flag != " 0") return false;
    }
    return true;
}

}  // namespace

Sample DropFileShape::ofTextFile(FileService& files, const std::string& path) {
    FileGuard file(files, files.openTextInput(path));
    Sample sample;
    while (sample.lines.size() < kSampleLines && !files.atEnd(file.handle()))
        sample.lines.push_back(files.readLine(file.handle()));
    // Asked after the loop, so that a file of exactly kSampleLines lines still counts as whole.
    sample.whole = files.atEnd(file.handle());
    return sample;
}

Sample DropFileShape::ofRecordFile(FileService& files, const std::string& path) {
    FileGuard file(files, files.openRecordFile(path, 1));
    const std::uint64_t length = files.length(file.handle());
    std::array<unsigned char, kSampleBytes> bytes{};
    const std::uint64_t count = std::min<std::uint64_t>(length, bytes.size());
    // `got` and not `count` sets the sample's size, so a short read leaves no zero bytes from the
    // array in it. The sample is whole only when every byte of the file was read: one of 5000
    // bytes gives at most 4096 and is not.
    const std::uint64_t got = count == 0 ? 0 : files.readRecords(file.handle(), 1, count, bytes);
    return ofBytes(std::string(reinterpret_cast<const char*>(bytes.data()), got), got == length);
}

Sample DropFileShape::ofBytes(const std::string& bytes, bool whole) {
    // Line ends as a text file's: CR LF, LF or CR.
    Sample sample;
    std::size_t start = 0;
    // A line end at the very end adds no empty line after it, because `start` has then reached the
    // size.
    while (start < bytes.size() && sample.lines.size() < kSampleLines) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            sample.lines.push_back(bytes.substr(start));
            start = bytes.size();
            break;
        }
        sample.lines.push_back(bytes.substr(start, end - start));
        // CR LF is stepped over as one line end: in "A\r\nB", `end` is 1 and the next line starts
        // at 3. For a CR that is the last byte, compare sees one character, finds no pair and
        // steps by 1.
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // When the line limit stopped the loop, bytes are left over and the sample is not whole, even
    // if `bytes` was the entire file.
    sample.whole = whole && start >= bytes.size();
    return sample;
}

std::optional<DropFileKind> DropFileShape::plainKind(const Sample& sample) {
    std::optional<DropFileKind> found;
    int marks = 0;
    auto mark = [&](bool carries, DropFileKind kind) {
        if (!carries) return;
        found = kind;
        ++marks;
    };
    mark(looksLikeDoorSys(sample), DropFileKind::kDoorSys);
    mark(looksLikeDoor32(sample), DropFileKind::kDoor32);
    mark(looksLikeCallInfo(sample), DropFileKind::kWildcat);
    mark(looksLikeDorInfo(sample), DropFileKind::kRbbs);
    mark(looksLikePcBoard(sample), DropFileKind::kPcBoard);
    // `found` holds the latest match, so it means something only at a count of one.
    if (marks != 1) return std::nullopt;
    return found;
}

void DropFileShape::requireKind(FileService& files, const std::string& path, DropFileKind kind,
                                const std::string& configPath, const std::string& kindText) {
    const Sample sample =
        kind == DropFileKind::kPcBoard ? ofRecordFile(files, path) : ofTextFile(files, path);
    const std::optional<DropFileKind> plain = plainKind(sample);
    // With no plain kind there is nothing to contradict the configuration, so the file passes.
    if (!plain || *plain == kind) return;
    try {
        raiseFailure(FailureCode::kBadFileMode,
                     "line 5 of " + configPath + " says " + kindText + " but " + path + " is a " +
                         fileName(*plain) + " file",
                     files.shownPath(path));
    } catch (DoorFailure& failure) {
        // Caught by reference, so `throw;` passes on the same failure object with the advice now
        // in it.
        failure.advice = "set line 5 to " + std::string(kindName(*plain));
        throw;
    }
}

std::string DropFileShape::unknownKind(const std::string& configPath,
                                       const std::string& bbsType) {
    return "line 5 of the configuration " + configPath + " names the kind \"" + bbsType +
           "\", none of WILDCAT, DOOR.SYS, PCBOARD, RBBS or DOOR32";
}

const char* DropFileShape::fileName(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::kWildcat:
            return "CALLINFO.BBS";
        case DropFileKind::kDoorSys:
            return "DOOR.SYS";
        case DropFileKind::kPcBoard:
            return "PCBOARD.SYS";
        case DropFileKind::kRbbs:
            return "DORINFO1.DEF";
        case DropFileKind::kDoor32:
            return "DOOR32.SYS";
    }
    return "";
}

// unknownKind spells out the same five words in its message, so a change here needs one there.
const char* DropFileShape::kindName(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::kWildcat:
            return "WILDCAT";
        case DropFileKind::kDoorSys:
            return "DOOR.SYS";
        case DropFileKind::kPcBoard:
            return "PCBOARD";
        case DropFileKind::kRbbs:
            return "RBBS";
        case DropFileKind::kDoor32:
            return "DOOR32";
    }
    return "";
}

}  // namespace rattlebone
