#include "door/drop_file_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "call/node_number.h"
#include "door/drop_file_shape.h"
#include "line/port_names.h"
#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "platform/file_spellings.h"
#include "terminal/terminal.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

constexpr const char* kSevenBitSettings = ",E,7,1,CS,DS,CD";
constexpr const char* kEightBitSettings = ",N,8,1,CS,DS,CD";
constexpr const char* kHandshakeOptions = ",CS,DS,CD";

struct UartRegisters {
    std::uint16_t modemControl;
    std::uint16_t modemStatus;
};
constexpr UartRegisters kCom1Registers{0x3FC, 0x3FE};
constexpr UartRegisters kCom2Registers{0x2FC, 0x2FE};

// A field's value without the blanks or NUL bytes that some BBS software
// pads its lines and record fields with.
std::string field(const std::string& text) {
    return std::string(Text::trimPadding(text));
}

void setRegisters(CallContext& call, const UartRegisters& registers) {
    call.modemControlPort = registers.modemControl;
    call.modemStatusPort = registers.modemStatus;
}

void setLocal(CallContext& call) {
    call.local = true;
    call.speedShown = "Local";
}

// The port runs at the locked speed of configuration line 9 unless that
// reads "NO", when it follows the caller's speed.
void applyPortSpeedRule(const DoorConfig& config, CallContext& call) {
    if (Text::upperCase(config.lockedSpeed) == "NO") call.portSpeed = call.connectSpeed;
}

// A data-bits line starting with 7 means seven bits, even parity.
std::string dataBitsSettings(const std::string& line) {
    std::string bits = field(line);
    return !bits.empty() && bits.front() == '7' ? kSevenBitSettings : kEightBitSettings;
}

// The WILDCAT speed code of line 2.
std::string wildcatSpeed(const std::string& line) {
    double code = NumberText::valueOf(field(line));
    if (code == 0) return "2400";
    if (code == 1) return "300";
    if (code == 2) return "1200";
    if (code == 3) return "9600";
    if (code == 4) return "19200";
    if (code == 6) return "38400";
    raiseFailure(FailureCode::kBadSpeed, "line 2 holds no speed code the door knows");
}

// The PCBOARD speed field: any positive whole number, padding removed.
std::string pcBoardSpeed(const unsigned char* bytes, std::size_t width) {
    std::string digits = field(std::string(reinterpret_cast<const char*>(bytes), width));
    bool whole = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    constexpr const char* kNoSpeed = "its speed field holds no speed";
    if (!whole) raiseFailure(FailureCode::kBadSpeed, kNoSpeed);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) raiseFailure(FailureCode::kBadSpeed, kNoSpeed);
    return digits;
}

// The PCBOARD node byte (offset 111): boards write a digit character or the
// node's number as a binary byte; a blank or a zero byte names no node.
std::string pcBoardNode(unsigned char byte) {
    if (byte == 0 || byte == ' ') return "";
    if (byte >= '0' && byte <= '9') return std::string(1, static_cast<char>(byte));
    return std::to_string(byte);
}

// The descriptor a DOOR32.SYS handle line names: a whole number from 0 up;
// nothing for -1, an empty line or any other text.
std::optional<int> handleOf(const std::string& line) {
    std::string digits = field(line);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    return std::stoi(digits);
}

// The CALLINFO.BBS port of line 29: "COM1", or the bare number "1" that
// some boards write.
std::string wildcatPort(const std::string& line) {
    std::string port = field(line);
    return Text::allDigits(port) ? "COM" + port : port;
}

// The PCBOARD port byte as a digit character. Boards store it as the digit
// ("1") or as the number itself (a byte 1); a byte the file does not hold
// (the record of a short or missing file) stays as it is.
unsigned char pcBoardPort(unsigned char byte, bool inFile) {
    return inFile && byte <= 9 ? static_cast<unsigned char>('0' + byte) : byte;
}

// The whole minutes of a time left that a board writes in seconds (a year
// at most; none below 0).
long wholeMinutes(double seconds) {
    return static_cast<long>(std::clamp(seconds / 60, 0.0, 525600.0));
}

// The leading number of an RBBS speed line such as "38400 BAUD,N,8,1".
std::string leadingNumber(const std::string& line) {
    std::size_t end = 0;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) ++end;
    return line.substr(0, end);
}

}  // namespace

std::optional<DropFileKind> dropFileKindOf(const std::string& bbsType) {
    const std::string kind = Text::upperCase(bbsType);
    if (kind == "WILDCAT") return DropFileKind::kWildcat;
    if (kind == "DOOR.SYS") return DropFileKind::kDoorSys;
    if (kind == "PCBOARD") return DropFileKind::kPcBoard;
    if (kind == "RBBS") return DropFileKind::kRbbs;
    if (kind == "DOOR32") return DropFileKind::kDoor32;
    return std::nullopt;
}

void DropFileReader::readDropFile(const DoorConfig& given, CallContext& call) {
    std::optional<DropFileKind> kind = dropFileKindOf(given.bbsType);
    if (!kind) return;
    // The drop file in any letter case (a board's DOOR.SYS where the
    // configuration says door.sys); a missing one fails by the name given.
    DoorConfig config = given;
    config.dropFilePath =
        FileSpellings::find(files_, given.dropFilePath).value_or(given.dropFilePath);
    const std::string configPath = config.path.empty() ? "the configuration" : config.path;
    try {
        whileDoing("read the drop file", config.dropFilePath, [&] {
            DropFileShape::requireKind(files_, config.dropFilePath, *kind, configPath,
                                       config.bbsType);
            readKind(*kind, config, call);
        });
    } catch (DoorFailure& failure) {
        if (failure.code == FailureCode::kFileNotFound && failure.advice.empty())
            failure.advice = "line 4 of " + configPath +
                             " (or --dropfile) must name the drop file the board writes for "
                             "the call";
        throw;
    }
    // Some boards pad a name with NUL bytes (a C string in a fixed field):
    // the name is the same without them, and none reaches the ledger.
    std::erase(call.callerName, '\0');
}

void DropFileReader::readKind(DropFileKind kind, const DoorConfig& config, CallContext& call) {
    switch (kind) {
        case DropFileKind::kWildcat:
            readWildcat(config, call);
            break;
        case DropFileKind::kDoorSys:
            readDoorSys(config, call);
            break;
        case DropFileKind::kPcBoard:
            readPcBoard(config, call);
            break;
        case DropFileKind::kRbbs:
            readRbbs(config, call);
            break;
        case DropFileKind::kDoor32:
            readDoor32(config, call);
            break;
    }
}

void DropFileReader::setAnsi(CallContext& call, bool on) {
    call.ansi = on;
    if (on)
        terminal_.enableAnsiCodes();
    else
        terminal_.disableAnsiCodes();
}

DropFileReader::DropLines DropFileReader::readLines(const std::string& path) {
    FileGuard file(files_, files_.openTextInput(path));
    DropLines lines;
    // Files longer than the slots are common (a 52-line DOOR.SYS); the rest
    // is left unread.
    for (std::size_t n = 1; n <= kDropLineSlots && !files_.atEnd(file.handle()); ++n)
        lines.slot(n) = files_.readLine(file.handle());
    return lines;
}

void DropFileReader::readWildcat(const DoorConfig& config, CallContext& call) {
    const DropLines lines = readLines(config.dropFilePath);
    call.callerName = lines.line(1);
    call.minutesLeft = field(lines.line(5));
    if (field(lines.line(28)) == "LOCAL") {
        setLocal(call);
        return;
    }
    call.comPort = wildcatPort(lines.line(29));
    setRegisters(call, call.comPort == "COM1" ? kCom1Registers : kCom2Registers);
    call.connectSpeed = wildcatSpeed(lines.line(2));
    applyPortSpeedRule(config, call);
    const std::string graphics = field(lines.line(6));
    if (graphics == "COLOR") setAnsi(call, true);
    if (graphics == "MONO") setAnsi(call, false);
    call.sendLineFeed = true;
    call.lineSettings = dataBitsSettings(lines.line(27));
}

void DropFileReader::readDoorSys(const DoorConfig& config, CallContext& call) {
    const DropLines lines = readLines(config.dropFilePath);
    // A 52-line file names the caller twice, on line 10 and on line 36; the
    // board decides which of them its other drop files carry.
    call.callerName = layout_.doorSys(lines.line(10), field(lines.line(36)));
    call.minutesLeft = field(lines.line(19));
    call.node = nodeNumber(field(lines.line(4)));
    const std::string port = field(lines.line(1));
    if (port == "COM0:") {
        setLocal(call);
        return;
    }
    call.comPort = port.substr(0, 4);
    setRegisters(call, call.comPort == "COM1" ? kCom1Registers : kCom2Registers);
    call.connectSpeed = field(lines.line(2));
    applyPortSpeedRule(config, call);
    const std::string graphics = field(lines.line(20));
    if (graphics == "GR") setAnsi(call, true);
    if (graphics == "NG") setAnsi(call, false);
    call.sendLineFeed = true;
    call.lineSettings = dataBitsSettings(lines.line(3));
}

void DropFileReader::readPcBoard(const DoorConfig& config, CallContext& call) {
    // A missing file is created empty by the open and leaves the record all
    // zero bytes; only record 1 is read, whatever the file's length.
    std::array<unsigned char, kPcBoardRecordLength> record{};
    std::uint64_t length = 0;
    {
        FileGuard file(files_, files_.openRecordFile(config.dropFilePath, kPcBoardRecordLength));
        length = files_.length(file.handle());
        files_.readRecord(file.handle(), 1, record);
    }
    call.callerName.assign(reinterpret_cast<const char*>(record.data() + 84), 25);
    switch (record[11]) {
        case '7':
            call.lineSettings = kSevenBitSettings;
            setAnsi(call, false);
            break;
        case 'N':
            call.lineSettings = kEightBitSettings;
            setAnsi(call, false);
            break;
        case 'Y':
            call.lineSettings = kEightBitSettings;
            setAnsi(call, true);
            break;
        default:
            break;
    }
    call.sendLineFeed = true;
    call.node = pcBoardNode(record[111]);
    const auto minutes = static_cast<std::int16_t>(record[109] | (record[110] << 8));
    const long left =
        layout_.timeLeftInSeconds(DropFileKind::kPcBoard) ? wholeMinutes(minutes) : minutes;
    call.minutesLeft = NumberText::ofSingle(static_cast<float>(left));
    constexpr std::size_t kPortOffset = 125;
    const unsigned char port = pcBoardPort(record[kPortOffset], length > kPortOffset);
    if (port == '0') {
        setLocal(call);
        return;
    }
    setRegisters(call, port == '1' ? kCom1Registers : kCom2Registers);
    call.comPort = std::string("COM") + static_cast<char>(port);
    call.connectSpeed = pcBoardSpeed(record.data() + 13, 5);
    applyPortSpeedRule(config, call);
}

void DropFileReader::readRbbs(const DoorConfig& config, CallContext& call) {
    std::string speedLine;
    {
        FileGuard file(files_, files_.openTextInput(config.dropFilePath));
        const int h = file.handle();
        call.bbsName = files_.readLine(h);
        files_.readLine(h);  // sysop's first name
        files_.readLine(h);  // sysop's last name
        call.comPort = field(files_.readLine(h));
        speedLine = field(files_.readLine(h));
        files_.readLine(h);  // networked flag
        const std::string firstName = files_.readLine(h);
        call.callerName = layout_.dorInfo(firstName, files_.readLine(h));
        files_.readLine(h);  // caller's city
        setAnsi(call, field(files_.readLine(h)) == "1");
        files_.readLine(h);  // caller's security level
        call.minutesLeft = field(files_.readLine(h));
    }
    // COM0 is the local console; COM10 and the like are ports as any other.
    if (Text::upperCase(call.comPort) == "COM0") {
        setLocal(call);
        return;
    }
    call.sendLineFeed = true;
    call.connectSpeed = leadingNumber(speedLine);
    // A locked speed is both shown and opened; otherwise the port follows
    // the caller's speed.
    if (Text::upperCase(config.lockedSpeed) != "NO")
        call.connectSpeed = config.lockedSpeed;
    else
        call.portSpeed = call.connectSpeed;
    const std::size_t comma = speedLine.find(',');
    call.lineSettings = comma == std::string::npos ? std::string(kEightBitSettings)
                                                   : speedLine.substr(comma) + kHandshakeOptions;
    if (call.comPort == "COM1") setRegisters(call, kCom1Registers);
    if (call.comPort == "COM2") setRegisters(call, kCom2Registers);
}

void DropFileReader::readDoor32(const DoorConfig& config, CallContext& call) {
    // Lines 1 to 11 are read in order: a shorter file fails as reading past
    // its end. Slot 0 is not used.
    std::string lines[kDoor32Lines + 1];
    {
        FileGuard file(files_, files_.openTextInput(config.dropFilePath));
        for (int n = 1; n <= kDoor32Lines; ++n) lines[n] = files_.readLine(file.handle());
    }
    // The handle (line 7) is the name the board shows the caller by and the
    // one the score bulletins publish; the real name (line 6) with
    // --real-names, or where the board keeps no handle.
    call.callerName = layout_.door32(field(lines[6]), field(lines[7]));
    call.minutesLeft = field(lines[9]);
    if (layout_.timeLeftInSeconds(DropFileKind::kDoor32) && Text::allDigits(call.minutesLeft))
        call.minutesLeft = std::to_string(wholeMinutes(NumberText::valueOf(call.minutesLeft)));
    call.node = nodeNumber(field(lines[11]));
    // Boards disagree on the comm type, so the handle decides: a descriptor
    // that is an open socket or terminal is the caller's line. Descriptors 0
    // to 2 are the door's own standard streams (and 0 is what boards write
    // for "no handle"), never a line of their own.
    const std::optional<int> handle = handleOf(lines[2]);
    const bool live = handle && *handle > 2 && line_.isLiveLine(*handle);
    // The emulation holds for every call: boards mark remote callers of
    // doors on standard I/O as local too.
    const std::string emulation = field(lines[10]);
    if (emulation == "0") setAnsi(call, false);
    if (emulation == "1") setAnsi(call, true);
    if (!live && field(lines[1]) == "0") {
        setLocal(call);
        return;
    }
    call.comPort = live ? inheritedPortName(*handle) : std::string(kStandardStreamsPort);
    call.connectSpeed = field(lines[3]);
    // The BBS has set the line up: it is opened as it is, with no speed or
    // character format of the door's (configuration line 9 does not apply).
    call.portSpeed.clear();
    call.lineSettings.clear();
    call.sendLineFeed = true;
    // Comm type 2 says telnet, but boards that proxy the caller hand the
    // door a socket already stripped of it: the line stays raw unless the
    // command line says it carries telnet (--telnet-answer).
}

}  // namespace rattlebone
