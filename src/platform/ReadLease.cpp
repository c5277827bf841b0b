#include "platform/ReadLease.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include <fcntl.h>

namespace velto {

namespace {

void leaseBroken(int) {
    // Nothing to do at once: the remover asks the lease itself before the file goes (brokenByAWriter).
}

} // namespace

void ignoreLeaseBreakSignal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            return; // the process handles it already, or ignores it
        }
        struct sigaction handler {};
        handler.sa_handler = leaseBroken;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &handler, nullptr);
    });
}

ReadLease ReadLease::take(int descriptor) {
    ignoreLeaseBreakSignal();
    if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
        return ReadLease(descriptor, true, false);
    }
    // EAGAIN: a process holds the file open for writing. EACCES (another user's file), EINVAL (a file system
    // without leases, leases switched off): the lease tells nothing either way.
    return ReadLease(descriptor, false, errno == EAGAIN);
}

ReadLease::ReadLease(ReadLease &&other) noexcept
    : descriptor_(other.descriptor_)
    , held_(std::exchange(other.held_, false))
    , refusedForAWriter_(other.refusedForAWriter_) {}

ReadLease::~ReadLease() {
    if (held_) {
        ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
    }
}

bool ReadLease::brokenByAWriter() const {
    // While a break is pending the kernel reports the lease the holder must go down to: none, for a writer.
    return held_ && ::fcntl(descriptor_, F_GETLEASE) != F_RDLCK;
}

} // namespace velto
