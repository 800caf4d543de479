#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "door/drop_file_kind.h"
#include "platform/file_service.h"

namespace rattlebone {

// Tells a drop file's kind from its shape, so that a configuration naming
// the wrong kind is refused with a word on what the file is, rather than
// read as nonsense (a DOOR.SYS read as DOOR32.SYS finds "Y" where the
// minutes should be). Each kind's mark is one that no file of another kind
// has: DOOR.SYS begins "COMn:", DOOR32.SYS with two whole numbers in a file
// of a dozen lines, CALLINFO.BBS holds its COLOR/MONO and LOCAL/REMOTE
// lines, DORINFO1.DEF its port "COMn" and a speed on lines 4 and 5, and the
// PCBOARD.SYS record starts with four "-1"/" 0" switches. A file that has
// no mark, or the marks of two kinds, is no kind at all here, and the
// reader of the configured kind takes it as it always has.
class DropFileShape {
  public:
    // The first lines of a file, as far as the marks need.
    struct Sample {
        std::vector<std::string> lines;  // from line 1, without the line ends
        bool whole = false;              // the file has no further lines
    };

    static constexpr std::size_t kSampleLines = 64;
    static constexpr std::size_t kSampleBytes = 4096;

    // The sample of a text file: its first kSampleLines lines.
    static Sample ofTextFile(FileService& files, const std::string& path);
    // The sample of a record file (PCBOARD.SYS, which is opened as one):
    // its first kSampleBytes bytes cut into lines as a text file would be.
    static Sample ofRecordFile(FileService& files, const std::string& path);
    static Sample ofBytes(const std::string& bytes, bool whole);

    // The kind whose mark the sample carries, when exactly one does.
    static std::optional<DropFileKind> plainKind(const Sample& sample);

    // Fails (code 54) when the file at `path` plainly is of a kind other
    // than `kind`, which `configPath` names on its line 5 as `kindText`.
    static void requireKind(FileService& files, const std::string& path, DropFileKind kind,
                            const std::string& configPath, const std::string& kindText);

    // Line 5 naming no kind the door reads, as the sysop is told of it, and
    // what to do about it.
    static std::string unknownKind(const std::string& configPath, const std::string& bbsType);
    static constexpr const char* kKindAdvice =
        "set line 5 to the kind of drop file the board writes";

    // The file a kind's BBS writes ("CALLINFO.BBS") and the name line 5
    // gives the kind ("WILDCAT").
    static const char* fileName(DropFileKind kind);
    static const char* kindName(DropFileKind kind);
};

}  // namespace rattlebone
