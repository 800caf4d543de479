#pragma once

#include <string>

#include "platform/file_service.h"
#include "standings/ftn_address.h"

namespace rattlebone {

// A mailer's binkley-style outbound (BSO), the layout binkd and the common
// tossers share: for a node of the outbound's own zone the directory itself,
// for another zone DIRECTORY.ZZZ (the zone in three hexadecimal digits); a
// node's files named NNNNFFFF (its net and node in four hexadecimal digits
// each), a point's NNNNFFFF.pnt/0000PPPP. A file attach (".flo", or ".hlo",
// ".clo", ".dlo", ".ilo" for the flavours hold, crash, direct and
// immediate) lists the files to send the node, one a line; "^" before a
// path has the mailer delete the file once it is sent.
//
// While a mailer is in session with a node it holds the node's busy flag
// (NNNNFFFF.bsy), and so does anyone who changes the node's files: an
// attach is added only while this side holds the flag, and not at all
// while another does.
class BsoOutbound {
  public:
    // `directory` is the outbound of zone `zone`.
    BsoOutbound(FileService& files, std::string directory, int zone)
        : files_(files), directory_(std::move(directory)), zone_(zone) {
        while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
    }

    // The node's files' path without their extension.
    std::string baseOf(const FtnAddress& node) const;
    // Attaches the file at `path` (absolute) for `node` with the flavour's
    // letter (f, h, c, d or i), to be deleted once sent: false, and nothing
    // changed, when the node's busy flag is up.
    bool attach(const FtnAddress& node, const std::string& flavour, const std::string& path,
                Where where = Where::current());

  private:
    FileService& files_;
    std::string directory_;
    int zone_;
};

}  // namespace rattlebone
