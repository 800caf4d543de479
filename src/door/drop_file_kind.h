#pragma once

#include <optional>
#include <string>

namespace rattlebone {

// The drop-file formats the door reads, chosen by configuration line 5.
enum class DropFileKind { kWildcat, kDoorSys, kPcBoard, kRbbs, kDoor32 };

// The kind named by `bbsType`, compared in upper case with "WILDCAT",
// "DOOR.SYS", "PCBOARD", "RBBS" and "DOOR32"; none for any other text
// (blanks around a name included).
std::optional<DropFileKind> dropFileKindOf(const std::string& bbsType);

}  // namespace rattlebone
