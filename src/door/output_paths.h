#pragma once

#include <string>

#include "call/call_context.h"
#include "call/door_config.h"
#include "door/call_options.h"
#include "platform/file_service.h"

namespace rattlebone {

// The files a call writes beside the ledger: the score bulletins (lines 6
// and 7 of the configuration), the call log (--log) and the web page with
// its JSON file (--web). The bulletins and the page are put in place by
// replacement after every play and the log is appended to, so a name that
// is one of the door's own files would destroy it: the ledger with every
// player in it, its lock file, the failure log, the configuration or the
// drop file, or one of these outputs another. Such a name is refused at
// start-up, before any file is written, in any letter case and through any
// link.
class OutputPaths {
  public:
    // An option that names a kept file.
    struct Refusal {
        std::string line;      // for the sysop
        bool callLog = false;  // --log is the option refused
    };

    // `configPath` "" for a LOCAL game, which reads no configuration and no
    // drop file. A bulletin line that names a kept file raises failure 64
    // (bad file name); an option that does is a malformed command line:
    // false, with `refusal` filled in.
    static bool check(FileService& files, const DoorConfig& config, const std::string& configPath,
                      const CallOptions& options, Refusal& refusal);
};

}  // namespace rattlebone
