#pragma once

// A read lease on a file about to be removed (fcntl F_SETLEASE, F_RDLCK). A file's bytes prove only what was written
// before they were read: a program that opened the file for writing earlier (a shell's `exec 3>>a.md`, an editor that
// keeps its file open, a shared writable mapping) may write into it after any proof, and its line would go with the
// file. The kernel grants a read lease only while no process holds the file open for writing, so a granted lease says
// there is no such program; one that opens the file for writing while the lease is held waits until it is given back,
// and the lease shows it. Where a file system or the file's owner refuses leases (a file of another user, a network
// file system), the lease tells nothing, and the proof by the bytes alone stands.

namespace velto {

class ReadLease {
public:
    /// Asks for the lease on a descriptor opened for reading only. Never fails: a refusal is what it says.
    static ReadLease take(int descriptor);

    ReadLease(ReadLease &&other) noexcept;
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;
    ReadLease &operator=(ReadLease &&) = delete;
    /// Gives the lease back, so that a writer that waits for it goes on.
    ~ReadLease();

    /// The kernel refused the lease because a process holds the file open for writing, or mapped shared and writable.
    bool refusedForAWriter() const { return refusedForAWriter_; }
    /// A process has asked to open the file for writing since the lease was granted (it waits for the lease).
    bool brokenByAWriter() const;

private:
    ReadLease(int descriptor, bool held, bool refusedForAWriter)
        : descriptor_(descriptor)
        , held_(held)
        , refusedForAWriter_(refusedForAWriter) {}

    int descriptor_;
    bool held_;
    bool refusedForAWriter_;
};

/// Makes sure that the signal the kernel sends a lease holder when a writer breaks its lease (SIGIO) never ends the
/// process, whose default it is: a handler that does nothing is installed once, where no handler is set yet.
void ignoreLeaseBreakSignal();

} // namespace velto
