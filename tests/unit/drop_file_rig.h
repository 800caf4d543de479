#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/call_parts.h"
#include "door/drop_file_reader.h"
#include "platform/door_failure.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

// A drop file read in-process as the start-up sequence reads it, and the
// fields of the call's context that the reader writes.
namespace rattlebone::testing::dropfiles {

inline constexpr std::uint16_t kCom1Control = 0x3FC, kCom1Status = 0x3FE;
inline constexpr std::uint16_t kCom2Control = 0x2FC, kCom2Status = 0x2FE;
inline const std::string kEight = ",N,8,1,CS,DS,CD";
inline const std::string kSeven = ",E,7,1,CS,DS,CD";

enum class Ansi { kOn, kOff, kUnchanged };

// The CallContext fields a reader writes.
struct Fields {
    bool local = false;
    std::string callerName, minutesLeft, comPort, connectSpeed, portSpeed, lineSettings, speedShown;
    std::uint16_t control = 0, status = 0;
    bool lineFeed = false;
    Ansi ansi = Ansi::kUnchanged;
    std::string bbsName = "CONFIG BBS";
};

struct Case {
    const char* name;
    std::string bbsType;
    std::string file;  // the drop file's bytes
    std::string lockedSpeed;
    Fields expected;
};

// One call's context and terminal, set up as the start-up sequence leaves
// them before the drop file is read. The reader's result is the context it
// fills.
class DropFileRig {
  public:
    DropFileRig() : parts_(rt) {}

    CallContext& context() { return parts_.context; }

    void read(const std::string& bbsType, const std::string& lockedSpeed) {
        DoorConfig config;
        config.bbsName = "CONFIG BBS";
        config.dropFilePath = dropFilePath;
        config.bbsType = bbsType;
        config.lockedSpeed = lockedSpeed;
        config.path = "door.cfg";
        CallContext& call = context();
        call.bbsName = config.bbsName;
        call.portSpeed = config.lockedSpeed;
        // `ansi` true with plain codes is a state no reader leaves, so a
        // switch on, a switch off and no switch all show apart afterwards.
        call.ansi = true;
        parts_.terminal.disableAnsiCodes();
        DropFileReader(rt.files(), parts_.terminal, rt.serial(), BoardLayout(bbs, realNames))
            .readDropFile(config, call);
    }

    // The failure reading raises; nothing for none.
    std::optional<DoorFailure> failureFrom(const std::string& bbsType,
                                           const std::string& lockedSpeed = "NO") {
        try {
            read(bbsType, lockedSpeed);
        } catch (const DoorFailure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    // The failure code reading raises, 0 for none.
    int failureOf(const std::string& bbsType, const std::string& lockedSpeed = "NO") {
        std::optional<DoorFailure> failure = failureFrom(bbsType, lockedSpeed);
        return failure ? failure->code : 0;
    }

    Ansi ansi() {
        bool codes = !parts_.terminal.codes().clearScreen.empty();
        if (context().ansi && codes) return Ansi::kOn;
        if (!context().ansi && !codes) return Ansi::kOff;
        EXPECT_TRUE(context().ansi && !codes) << "ansi flag and codes disagree";
        return Ansi::kUnchanged;
    }

    void expectFields(const Fields& want) {
        const CallContext& got = context();
        EXPECT_EQ(got.local, want.local);
        EXPECT_EQ(got.callerName, want.callerName);
        EXPECT_EQ(got.minutesLeft, want.minutesLeft);
        EXPECT_EQ(got.comPort, want.comPort);
        EXPECT_EQ(got.connectSpeed, want.connectSpeed);
        EXPECT_EQ(got.portSpeed, want.portSpeed);
        EXPECT_EQ(got.lineSettings, want.lineSettings);
        EXPECT_EQ(got.speedShown, want.speedShown);
        EXPECT_EQ(got.modemControlPort, want.control);
        EXPECT_EQ(got.modemStatusPort, want.status);
        EXPECT_EQ(got.sendLineFeed, want.lineFeed);
        EXPECT_EQ(ansi(), want.ansi);
        EXPECT_EQ(got.bbsName, want.bbsName);
    }

    ScriptedRuntime rt{"door.cfg"};
    // Line 4 of the configuration (or --dropfile).
    std::string dropFilePath = "DROP.FIL";
    // The sysop's --bbs and --real-names.
    BbsSoftware bbs = BbsSoftware::kGeneric;
    bool realNames = false;

  private:
    CallParts parts_;
};

inline void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFileRig rig;
        writeFile(rig.rt, "DROP.FIL", c.file);
        rig.read(c.bbsType, c.lockedSpeed);
        rig.expectFields(c.expected);
    }
}

inline Fields remote(std::string name, std::string minutes, std::string port, std::string speed,
                     std::string portSpeed, std::string settings, std::uint16_t control,
                     std::uint16_t status, Ansi ansi) {
    Fields f;
    f.callerName = std::move(name);
    f.minutesLeft = std::move(minutes);
    f.comPort = std::move(port);
    f.connectSpeed = std::move(speed);
    f.portSpeed = std::move(portSpeed);
    f.lineSettings = std::move(settings);
    f.control = control;
    f.status = status;
    f.lineFeed = true;
    f.ansi = ansi;
    return f;
}

inline Fields localCall(std::string name, std::string minutes, std::string portSpeed) {
    Fields f;
    f.local = true;
    f.callerName = std::move(name);
    f.minutesLeft = std::move(minutes);
    f.portSpeed = std::move(portSpeed);
    f.speedShown = "Local";
    return f;
}

// A local mark in DOOR32.SYS (which boards also write for remote callers on
// standard I/O) still carries the emulation line.
inline Fields localCallWithAnsi(std::string name, std::string minutes) {
    Fields f = localCall(std::move(name), std::move(minutes), "NO");
    f.ansi = Ansi::kOn;
    return f;
}

}  // namespace rattlebone::testing::dropfiles
