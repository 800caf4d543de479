#pragma once

#include <functional>
#include <string>

#include "call/call_context.h"
#include "door/call_options.h"
#include "line/port_names.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

// `rattlebone check CONFIG`: reads what a call would read (the
// configuration, the drop file, the ledger's place and the paths of every
// file the door writes) as the door would, changes nothing, and tells the
// sysop each thing that would go wrong with what to do about it, in the
// door's own words. A problem keeps a call from starting or from ending
// well; a note is an extra the calls would go without.
class DoorCheck {
  public:
    using Say = std::function<void(const std::string&)>;

    DoorCheck(RuntimeServices& runtime, CallOptions options, SerialDeviceTable ports)
        : runtime_(runtime), options_(std::move(options)), ports_(std::move(ports)) {}

    // Says one line per finding and a last line with the verdict; true
    // when a call would start and no problem was found.
    bool run(const std::string& configPath, const Say& say);

  private:
    void problem(const std::string& line);
    void note(const std::string& line);
    // The caller's line the drop file names, as the door would open it.
    void checkLine(const CallContext& call);
    // Whether the files the door writes can be written.
    void checkWrites(const std::string& configPath, const std::string& bulletin,
                     const std::string& scoreFile);
    // What of the league (--league) the calls would go without.
    void checkLeague();

    RuntimeServices& runtime_;
    CallOptions options_;
    SerialDeviceTable ports_;
    const Say* say_ = nullptr;
    int problems_ = 0;
};

}  // namespace rattlebone
