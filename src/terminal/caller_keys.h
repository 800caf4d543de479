#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line/serial_port.h"
#include "platform/clock.h"

namespace rattlebone {

// The caller's keys as a terminal of today sends them, decoded from the
// bytes of the caller's line. A key is one CP437 byte, or a whole escape
// sequence (a cursor or function key, or a terminal's answer to a query)
// given as its bytes, ESC first: a key nobody types text with, which line
// input and the chat ignore.
//
// - CSI: ESC "[", then bytes 0x20-0x3F (parameters and intermediates, taken
//   in any order), then one final byte 0x40-0x7E. The Linux console's
//   ESC "[" "[" takes one byte 0x40-0x7E after it. SS3: ESC "O", bytes
//   0x30-0x3F, one final byte 0x40-0x7E.
// - A byte that cannot belong to the sequence (a control byte, DEL, a byte
//   of 128 or more) ends it there: the bytes so far are the ignored key and
//   that byte is read afresh as the next key. A sequence that reaches
//   kSequenceCap bytes without its final byte ends as an ignored key too,
//   and what follows is read afresh.
// - ESC followed by any other byte is the key ESC, then that byte. An ESC
//   with nothing after it for kHoldSeconds is the key ESC; a sequence left
//   unfinished that long is an ignored key.
// - In UTF-8 mode bytes of 128 and more are UTF-8: a character that code
//   page 437 has becomes its byte; one it lacks, a glyph of a control byte
//   (which must never act as that control) and every malformed or
//   unfinished sequence become "?". A character split across reads is
//   joined, waiting kHoldSeconds at most for its rest. Bytes below 128 are
//   ASCII and pass as they are; without UTF-8 every byte does.
class CallerKeys {
  public:
    // How long the start of a key waits for the rest of it. A terminal
    // writes a key's sequence at once, so its bytes come together or, on a
    // slow line, one byte time apart (33 ms at 300 bps); a network can part
    // them by a few tens of milliseconds. A person does not press another
    // key 200 ms after ESC, so an ESC alone is taken within a blink.
    static constexpr double kHoldSeconds = 0.2;
    static constexpr std::size_t kSequenceCap = 32;
    // Bytes taken from the line at once.
    static constexpr std::size_t kReadBlock = 4096;
    static constexpr char kEscape = 27;

    CallerKeys(SerialPort& line, Clock& clock, bool utf8);

    // The caller's next key, or "" while no whole key has arrived. Reads
    // the line only when the bytes already taken hold no whole key.
    std::string next();
    // The next whole key among the bytes already taken from the line, or
    // "": the line is not read and no held key is settled, so a reader can
    // take a whole block of keys with no look at the line or the clock in
    // between. `peekTaken` leaves the key in place.
    std::string nextTaken();
    std::string peekTaken() const;
    // Drops the plain characters at the start of the bytes already taken
    // (printable ASCII, and without UTF-8 every byte of 128 or more), up to
    // the first byte that may begin any other key: a run of keys that a
    // full line drops whole, passed over without a key made of each.
    void dropCharacters();

    // True for a key that is an escape sequence (to be ignored), false for
    // one byte, a lone ESC included.
    static bool isSequence(const std::string& key) { return key.size() > 1; }

    // The longest a wait for input may last so that a held ESC or an
    // unfinished character is settled on time: `longest`, or less.
    double wait(double longest);

  private:
    enum class Scan { kKey, kUnfinished, kEmpty };
    // Looks at the start of `bytes`: a whole key (its text in `key`, its
    // length in `used`), the start of one, or nothing.
    Scan scan(std::string_view bytes, std::string& key, std::size_t& used) const;
    static Scan scanSequence(std::string_view bytes, std::string& key, std::size_t& used);
    static Scan scanUtf8(std::string_view bytes, std::string& key, std::size_t& used);
    // The bytes taken and not yet handed out.
    std::string_view unread() const { return std::string_view(pending_).substr(start_); }
    // What an unfinished key becomes once it has waited long enough.
    std::string settle();

    SerialPort& line_;
    Clock& clock_;
    bool utf8_;
    // Bytes read from the line; those before `start_` are handed out
    // already (dropped when the line is next read, not byte by byte).
    std::string pending_;
    std::size_t start_ = 0;
    double lastRead_ = 0.0;  // when bytes were last added to pending_
};

}  // namespace rattlebone
