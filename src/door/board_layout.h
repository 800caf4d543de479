#pragma once

#include <string>

#include "door/bbs_software.h"
#include "door/drop_file_kind.h"

namespace rattlebone {

// How a board fills the drop files it writes: which of a file's names the
// caller is known by, so that one board user is one player in the ledger
// whichever kind of drop file the door entry asks the board for, and in
// what unit it writes the time left. The names are the drop file's
// lines as written; `realNames` (--real-names) takes the real name wherever
// the file also holds one.
//
//   board       DOOR.SYS   DOOR32.SYS   DORINFO1.DEF
//   generic     line 10    line 7       lines 7 and 8
//   synchronet  line 10    line 7       lines 7 and 8
//   enigma      line 36    line 7       line 7 (the board repeats it on 8)
//   wwiv        line 36    line 7       lines 7 and 8
//   mystic      line 36    line 7       lines 7 and 8
//
// With `realNames`, DOOR.SYS line 10 and DOOR32.SYS line 6. Where the line
// chosen is empty, the file's other name stands in.
class BoardLayout {
  public:
    BoardLayout(BbsSoftware bbs, bool realNames) : bbs_(bbs), realNames_(realNames) {}

    // DOOR.SYS: line 10 (the full name) and line 36 (the alias, in the
    // 52-line form; "" where the file has none).
    std::string doorSys(const std::string& line10, const std::string& line36) const;
    // DOOR32.SYS: line 6 (the real name) and line 7 (the handle).
    std::string door32(const std::string& realName, const std::string& handle) const;
    // DORINFO1.DEF: lines 7 and 8, the first and the last name.
    std::string dorInfo(const std::string& first, const std::string& last) const;
    // True where the board writes the time left of this kind in seconds
    // rather than minutes: WWIV's DOOR32.SYS line 9 and PCBOARD.SYS offset
    // 109.
    bool timeLeftInSeconds(DropFileKind kind) const {
        return bbs_ == BbsSoftware::kWwiv &&
               (kind == DropFileKind::kDoor32 || kind == DropFileKind::kPcBoard);
    }

  private:
    BbsSoftware bbs_;
    bool realNames_;
};

}  // namespace rattlebone
