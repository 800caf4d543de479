#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "call/call_context.h"
#include "call/door_config.h"
#include "door/board_layout.h"
#include "door/drop_file_kind.h"
#include "line/serial_port.h"
#include "platform/file_service.h"

namespace rattlebone {

class Terminal;

// Reads the drop file the BBS left for this call and fills the call's
// context from it: who the caller is, the minutes left, whether the call is
// local and, for a remote call, the port, speeds, line settings, UART
// register numbers and the line-feed flag. A graphics setting in the file
// switches the caller's ANSI mode. A DOOR32.SYS file may instead name a
// descriptor the BBS handed down (a telnet socket or a terminal), which then
// is the caller's line.
class DropFileReader {
  public:
    // WILDCAT and DOOR.SYS lines kept; no reader uses a line after the 36th
    // (the alias of a 52-line DOOR.SYS), and the lines after these are not
    // read at all.
    static constexpr std::size_t kDropLineSlots = 36;
    static constexpr int kPcBoardRecordLength = 128;

    // The text lines of a WILDCAT or DOOR.SYS file: slot n holds line n
    // (from 1), the empty text where the file has no such line.
    class DropLines {
      public:
        const std::string& line(std::size_t n) const { return slots_.at(n - 1); }
        std::string& slot(std::size_t n) { return slots_.at(n - 1); }

      private:
        std::array<std::string, kDropLineSlots> slots_{};
    };

    // DOOR32.SYS lines read; the file's further lines are not read.
    static constexpr int kDoor32Lines = 11;

    // `line` answers whether a descriptor named in a DOOR32.SYS file is a
    // caller's line. `layout` says how the board fills the file: which of
    // its names the caller is known by, and the unit of the time left.
    DropFileReader(FileService& files, Terminal& terminal, SerialPort& line,
                   BoardLayout layout = {BbsSoftware::kGeneric, false})
        : files_(files), terminal_(terminal), line_(line), layout_(layout) {}

    // Runs the reader of the kind named by `bbsType`; with no matching kind
    // nothing is read and the context keeps every value. The drop file is
    // found in any letter case of its name (FileSpellings). A file whose shape
    // plainly is another kind's is refused before it is read (code 54).
    void readDropFile(const DoorConfig& config, CallContext& call);

    void readWildcat(const DoorConfig& config, CallContext& call);
    void readDoorSys(const DoorConfig& config, CallContext& call);
    void readPcBoard(const DoorConfig& config, CallContext& call);
    void readRbbs(const DoorConfig& config, CallContext& call);
    void readDoor32(const DoorConfig& config, CallContext& call);

  private:
    void readKind(DropFileKind kind, const DoorConfig& config, CallContext& call);
    DropLines readLines(const std::string& path);
    void setAnsi(CallContext& call, bool on);

    FileService& files_;
    Terminal& terminal_;
    SerialPort& line_;
    BoardLayout layout_;
};

}  // namespace rattlebone
