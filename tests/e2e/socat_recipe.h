#pragma once

// The examples' socat recipe (examples/recipes/telnet-socat.sh) run by a
// test, and the loopback ports it listens on.

#include <netinet/in.h>
#include <sys/types.h>

#include <string>

#include "support/scratch_directory.h"

namespace rattlebone::testing {

sockaddr_in loopback(int port);
// A socket bound to 127.0.0.1 on a port the system picks; `port` is set.
int boundLoopback(int& port);
// True once something listens on the port: binding it then fails.
bool listening(int port);
// A loopback port free a moment ago.
int freeLoopbackPort();

// The recipe, listening on a port of the test's choosing, in a directory
// of its own holding the examples' door-doorsys.cfg and DOOR.SYS; the door
// binary is the one just built.
class SocatRecipe {
  public:
    explicit SocatRecipe(int port);
    ~SocatRecipe();
    SocatRecipe(const SocatRecipe&) = delete;
    SocatRecipe& operator=(const SocatRecipe&) = delete;
    // Waits until socat listens; false when it never does.
    bool ready() const;
    const ScratchDirectory& directory() const { return directory_; }

  private:
    int port_;
    ScratchDirectory directory_;
    pid_t pid_ = -1;
};

}  // namespace rattlebone::testing
