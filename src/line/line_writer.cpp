#include "line/line_writer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rattlebone {
namespace {

// The longest single wait inside a stalled write, so that a hang-up during
// the stall is seen promptly.
constexpr std::chrono::milliseconds kWriteSlice{250};

bool isHangUpError(int err) {
    return err == EPIPE || err == ECONNRESET || err == EIO || err == ENXIO || err == ENOTCONN ||
           err == ESHUTDOWN || err == ENODEV;
}

}  // namespace

void LineWriter::lineOpened(int descriptor, bool socket) {
    descriptor_ = descriptor;
    socket_ = socket;
    stalled_ = false;
}

std::optional<std::size_t> LineWriter::writeNow(std::string_view bytes) {
    ssize_t put = socket_
                      ? ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                      : ::write(descriptor_, bytes.data(), bytes.size());
    if (put > 0) return static_cast<std::size_t>(put);
    if (put < 0 && isHangUpError(errno)) return std::nullopt;
    return 0;
}

bool LineWriter::write(std::string_view bytes, Where where) {
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    while (!bytes.empty()) {
        ssize_t put =
            socket_ ? ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                    : ::write(descriptor_, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            lastProgress = Clock::now();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The caller has gone: the next carrier test ends the call.
            if (isHangUpError(errno)) return false;
            // A line that refuses writes is failed once, like a stalled one.
            stalled_ = true;
            raiseLineWriteFailure(descriptor_, errno, {}, where);
        }
        // No room on the line: wait for it while the caller is there.
        if (!carrierPresent_()) return true;
        if (abandon_ && abandon_()) {
            // The rest of the call's output is dropped as well.
            stalled_ = true;
            return true;
        }
        auto stalled =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (stalled >= stallLimit_) {
            stalled_ = true;
            raiseLineWriteFailure(descriptor_, 0,
                                  "nothing went out for " + std::to_string(stalled.count()) + " ms",
                                  where);
        }
        auto slice = std::min(kWriteSlice, stallLimit_ - stalled);
        pollfd fds[2] = {{descriptor_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        const nfds_t count = wake_ >= 0 ? 2 : 1;
        int rc = ::poll(fds, count, static_cast<int>(std::max<long long>(1, slice.count())));
        const pollfd& room = fds[0];
        if (rc > 0 && !(room.revents & POLLOUT) && (room.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return false;
        if (rc > 0 && count == 2 && (fds[1].revents & POLLIN) && drainWake_) drainWake_();
    }
    return true;
}

}  // namespace rattlebone
