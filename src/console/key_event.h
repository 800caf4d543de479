#pragma once

#include <cstdint>
#include <string>

namespace rattlebone {

// PC keyboard shift-state bits, as the BIOS keeps them.
namespace ShiftState {
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
}  // namespace ShiftState

// PC scan codes of the keys the door cares about.
namespace ScanCode {
inline constexpr std::uint8_t kD = 32;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF7 = 65;
inline constexpr std::uint8_t kF10 = 68;
}  // namespace ScanCode

// One key pressed on the sysop's keyboard.
struct KeyEvent {
    // What a read of the keyboard gives for it: one byte, or byte 0 followed
    // by the scan code for an extended key (arrows, function keys, Alt
    // combinations).
    std::string key;
    std::uint8_t shiftState = 0;
    std::uint8_t scanCode = 0;

    static KeyEvent character(unsigned char byte) {
        return KeyEvent{std::string(1, static_cast<char>(byte)), 0, 0};
    }
    static KeyEvent extended(std::uint8_t scan, std::uint8_t shift = 0) {
        return KeyEvent{std::string{'\0', static_cast<char>(scan)}, shift, scan};
    }
};

}  // namespace rattlebone
