// The drop-file kinds that configuration line 5 names, and a configuration
// that names the wrong one: each kind's file under each other kind is
// refused with a word naming both, before a reader takes it for nonsense;
// every file of the right kind is read.
#include "door/drop_file_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/door_failure.h"
#include "unit/drop_file_rig.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

struct KindFile {
    const char* name;
    DropFileKind kind;
    std::string bytes;
};

std::vector<KindFile> filesOfEveryKind() {
    const std::vector<std::string> doorSys = doorSys52();
    return {
        {"DOOR.SYS of 52 lines", DropFileKind::kDoorSys, joinLines(doorSys, "\r\n")},
        {"DOOR.SYS of 31 lines, LF", DropFileKind::kDoorSys,
         joinLines(firstLines(doorSys, 31), "\n")},
        {"DOOR.SYS of a local node, CR", DropFileKind::kDoorSys,
         joinLines(withLines(firstLines(doorSys, 20), {{1, "COM0:"}}), "\r")},
        {"CALLINFO.BBS", DropFileKind::kWildcat, joinLines(callInfo40(), "\r\n")},
        {"CALLINFO.BBS of a local call, LF", DropFileKind::kWildcat,
         joinLines(withLines(callInfo40(), {{6, "MONO"}, {28, "LOCAL"}}), "\n")},
        {"DORINFO1.DEF", DropFileKind::kRbbs,
         joinLines(dorInfo13("COM1", "38400 BAUD,N,8,1"), "\r\n")},
        {"DORINFO1.DEF of 12 lines, local", DropFileKind::kRbbs,
         joinLines(firstLines(dorInfo13("COM0", "0 BAUD,N,8,1"), 12), "\n")},
        {"DOOR32.SYS of a telnet node", DropFileKind::kDoor32, joinLines(door32Sys(), "\r\n")},
        {"DOOR32.SYS with no handle", DropFileKind::kDoor32,
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "-1"}}), "\n")},
        {"PCBOARD.SYS record", DropFileKind::kPcBoard, PcBoardRecord().bytes()},
        // Minutes 0x0D0A: the binary field holds a line end of its own.
        {"PCBOARD.SYS of 144 bytes, binary port", DropFileKind::kPcBoard,
         PcBoardRecord(144).minutes(0x0D0A).port('\x02').bytes()},
    };
}

// Configuration line 5 as sysops write it.
struct NamedKind {
    DropFileKind kind;
    // Passed as the configured type and expected back in the refusal letter for letter, so a mixed
    // spelling such as Rbbs checks both the matching and the quoting.
    const char* line5;
};
// One entry for each kind in filesOfEveryKind, so each file meets its own kind once and the four
// others once each. With 11 files that makes 55 pairs: 11 read and 44 refused. A new kind needs an
// entry here as well as a file there.
constexpr NamedKind kLineFive[] = {
    {DropFileKind::kWildcat, "WILDCAT"}, {DropFileKind::kDoorSys, "door.sys"},
    {DropFileKind::kPcBoard, "PCBOARD"}, {DropFileKind::kRbbs, "Rbbs"},
    {DropFileKind::kDoor32, "DOOR32"},
};

// Letter case is ignored, but the rest of the name must match whole: a leading or trailing space
// or a missing dot gives no kind. DOOR32 goes without its extension, unlike DOOR.SYS.
TEST(DropFileKind, MatchesNamesInUpperCaseOnly) {
    EXPECT_EQ(dropFileKindOf("door.sys"), DropFileKind::kDoorSys);
    EXPECT_EQ(dropFileKindOf("Rbbs"), DropFileKind::kRbbs);
    EXPECT_EQ(dropFileKindOf("pcBoard"), DropFileKind::kPcBoard);
    EXPECT_EQ(dropFileKindOf("WILDCAT"), DropFileKind::kWildcat);
    EXPECT_EQ(dropFileKindOf("WILDCAT "), std::nullopt);
    EXPECT_EQ(dropFileKindOf(" DOOR.SYS"), std::nullopt);
    EXPECT_EQ(dropFileKindOf("DOORSYS"), std::nullopt);
    EXPECT_EQ(dropFileKindOf("Door32"), DropFileKind::kDoor32);
    EXPECT_EQ(dropFileKindOf("DOOR32.SYS"), std::nullopt);
}

TEST(DropFileShape, EachKindsFileUnderEachOtherKindIsRefusedNamingBoth) {
    for (const KindFile& file : filesOfEveryKind()) {
        for (const NamedKind& configured : kLineFive) {
            SCOPED_TRACE(std::string(file.name) + " under " + configured.line5);
            // A new rig for each pair: the blank-field checks below mean something only for a
            // context that no earlier read has filled.
            DropFileRig rig;
            writeFile(rig.rt, "DROP.FIL", file.bytes);
            const std::optional<DoorFailure> failure = rig.failureFrom(configured.line5);
            // Checked ahead of the branch, so it covers a read and a refusal alike.
            EXPECT_EQ(rig.rt.files().openCount(), 0);
            if (configured.kind == file.kind) {
                EXPECT_FALSE(failure) << failure->sysopLine();
                continue;
            }
            // Asserted rather than expected, because the lines below dereference the failure.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code, FailureCode::kBadFileMode);
            const std::string path = std::filesystem::absolute(rig.rt.path("DROP.FIL")).string();
            EXPECT_EQ(failure->sysopLine(),
                      "cannot read the drop file " + path + ": line 5 of door.cfg says " +
                          configured.line5 + " but DROP.FIL is a " +
                          DropFileShape::fileName(file.kind) + " file: set line 5 to " +
                          DropFileShape::kindName(file.kind));
            // Refused before any reader took a field from it.
            EXPECT_EQ(rig.context().callerName, "");
            EXPECT_EQ(rig.context().minutesLeft, "");
        }
    }
}

TEST(DropFileShape, FilesWithoutAPlainShapeAreLeftToTheReader) {
    // No mark, or two marks at once: the configured reader takes the file
    // and fails (or not) as it always has.
    struct Case {
        const char* name;
        const char* line5;
        std::string bytes;
        int code;  // 0: read without a failure
    };
    const std::vector<Case> cases = {
        {"a missing PCBOARD.SYS reads a zero record", "PCBOARD", "", FailureCode::kBadSpeed},
        {"an empty DOOR32.SYS", "DOOR32", "", FailureCode::kInputPastEnd},
        {"a four-line DOOR.SYS", "DOOR.SYS", "COM1:\r\n9600\r\n8\r\n1\r\n", 0},
        {"DOOR.SYS with the port line cut to COM1 has no mark", "DOOR32",
         joinLines(withLines(doorSys52(), {{1, "COM1"}}), "\r\n"), 0},
        {"a DORINFO1.DEF of a board named 1 whose sysop is 2 has two marks", "DOOR32",
         joinLines(withLines(dorInfo13("COM1", "2400 BAUD,N,8,1"), {{1, "1"}, {2, "2"}}), "\r\n"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFileRig rig;
        // For PCBOARD, empty bytes mean no file at all; for DOOR32, a file of zero bytes is
        // written. The two cases thus keep a missing file apart from an empty one.
        if (!c.bytes.empty() || std::string(c.line5) != "PCBOARD")
            writeFile(rig.rt, "DROP.FIL", c.bytes);
        const std::optional<DoorFailure> failure = rig.failureFrom(c.line5);
        EXPECT_EQ(failure ? failure->code : 0, c.code) << (failure ? failure->sysopLine() : "");
        EXPECT_EQ(rig.rt.files().openCount(), 0);
    }
}

// The kind a fuzz seed's first byte selects, as the drop-file fuzzer does.
const char* seedKind(unsigned char selector) {
    static const char* const kKinds[] = {"WILDCAT", "DOOR.SYS", "PCBOARD", "RBBS"};
    // The bit of value 16 wins over the low two bits, and the rest are ignored: 66 gives 66 & 3 =
    // 2, PCBOARD, while 49 has the 16 set and gives DOOR32 whatever its low bits say.
    return (selector & 16) ? "DOOR32" : kKinds[selector & 3];
}

std::string kindOfSeedName(const std::string& name) {
    for (const auto& [prefix, kind] : {std::pair{"doorsys_", "DOOR.SYS"},
                                       {"door32_", "DOOR32"},
                                       {"pcboard_", "PCBOARD"},
                                       {"rbbs_", "RBBS"},
                                       {"wildcat_", "WILDCAT"}})
        if (name.starts_with(prefix)) return kind;
    // Equal to none of seedKind's results, so a seed with an unknown prefix fails the comparison
    // in the test below.
    return "no kind";
}

std::string fileBytes(const std::filesystem::path& path) {
    // Binary mode keeps CR and LF as stored. A file that can't be opened yields an empty string,
    // which the test asserts against.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DropFileShape, EverySampleAndSeedOfAKindIsTakenAsThatKind) {
    const std::filesystem::path source = RATTLEBONE_SOURCE_DIR;
    struct Sample {
        std::string name, line5, bytes;
    };
    std::vector<Sample> samples = {
        {"examples/DOOR.SYS", "DOOR.SYS", fileBytes(source / "examples/DOOR.SYS")},
        {"examples/DOOR32.SYS", "DOOR32", fileBytes(source / "examples/DOOR32.SYS")},
        {"examples/DORINFO1.DEF", "RBBS", fileBytes(source / "examples/DORINFO1.DEF")},
    };
    for (const auto& seed :
         std::filesystem::directory_iterator(source / "tests/fuzz/corpus/drop_file")) {
        const std::string bytes = fileBytes(seed.path());
        const std::string name = seed.path().filename().string();
        ASSERT_FALSE(bytes.empty()) << name;
        const std::string kind = seedKind(static_cast<unsigned char>(bytes[0]));
        // A seed's name says the kind its first byte selects.
        EXPECT_EQ(kindOfSeedName(name), kind) << name;
        // The first byte only selects the kind; the drop file proper starts at the second.
        samples.push_back({name, kind, bytes.substr(1)});
    }
    // Three samples come from examples, so this asks for at least 8 seeds and keeps a nearly empty
    // corpus from passing unnoticed.
    ASSERT_GT(samples.size(), 10u);
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name + " as " + sample.line5);
        ASSERT_FALSE(sample.bytes.empty());
        DropFileRig rig;
        writeFile(rig.rt, "DROP.FIL", sample.bytes);
        const std::optional<DoorFailure> failure = rig.failureFrom(sample.line5);
        if (failure) {
            // A seed may hold nonsense that its own reader rejects, so other failure codes are
            // accepted. Only kBadFileMode, the code of a wrong-kind refusal, counts against it.
            EXPECT_NE(failure->code, FailureCode::kBadFileMode) << failure->sysopLine();
        }
    }
}

}  // namespace
}  // namespace rattlebone::testing
