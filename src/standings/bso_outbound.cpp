#include "standings/bso_outbound.h"

#include <cstdio>

namespace rattlebone {
namespace {

std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// Removes the busy flag at `path` when it goes out of scope.
class BusyFlag {
  public:
    BusyFlag(FileService& files, std::string path) : files_(files), path_(std::move(path)) {}
    ~BusyFlag() {
        try {
            files_.remove(path_);
        } catch (const DoorFailure&) {
            // A flag that cannot be removed is the mailer's to clear as
            // stale; nothing more can be done about it here.
        }
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

  private:
    FileService& files_;
    std::string path_;
};

}  // namespace

std::string BsoOutbound::baseOf(const FtnAddress& node) const {
    std::string folder = directory_;
    if (node.zone != zone_) folder += "." + hex(node.zone, 3);
    std::string base = folder + "/" + hex(node.net, 4) + hex(node.node, 4);
    if (node.point != 0) base += ".pnt/" + hex(node.point, 8);
    return base;
}

bool BsoOutbound::attach(const FtnAddress& node, const std::string& flavour,
                         const std::string& path, Where where) {
    const std::string base = baseOf(node);
    // The zone's and the point's directories are made when they are not
    // there, as mailers make them.
    if (node.zone != zone_) files_.makeDirectory(directory_ + "." + hex(node.zone, 3), where);
    if (node.point != 0) files_.makeDirectory(base.substr(0, base.rfind('/')), where);
    const std::string busy = base + ".bsy";
    if (!files_.createIfFree(busy, where)) return false;
    BusyFlag flag(files_, busy);
    const int handle = files_.openAppend(base + "." + flavour + "lo", where);
    try {
        files_.write(handle, "^" + path + "\n", where);
    } catch (...) {
        files_.close(handle);
        throw;
    }
    files_.close(handle);
    return true;
}

}  // namespace rattlebone
