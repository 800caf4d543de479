#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rattlebone {

// The rules for a ledger record's fields that the sysop's tools share
// with the door.
class LedgerField {
  public:
    // A player's name in the ledger's form, as a check-in makes it: upper
    // case (ASCII letters), cut to 30 characters or blank-padded to 30.
    static std::string playerName(std::string_view name);

    // True when a field holds nothing but blanks and NUL bytes.
    static bool isBlank(std::string_view field);

    // True for a date MM-DD-YYYY that the calendar has (leap years
    // included; years 0001 to 9999).
    static bool isCalendarDate(std::string_view date);
    // True for ten bytes in the form of a date, two digits, a dash, two
    // digits, a dash and four digits, whether or not the calendar has it:
    // what every record the door writes holds, and bytes of another kind
    // of file next to never do.
    static bool hasDateShape(std::string_view date);

    // A hash of the 30 bytes of a name field, every bit mixed from all of
    // them: the key by which a check finds a name's later records.
    static std::uint64_t nameHash(const unsigned char* name);

    // A field as the sysop reads it: trailing blanks and NUL bytes removed,
    // every code page 437 character in UTF-8, a control byte as its PC
    // glyph and a NUL byte as a blank, so that no field can send a
    // terminal a control sequence.
    static std::string shown(std::string_view field);
};

}  // namespace rattlebone
