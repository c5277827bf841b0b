#include "platform/HeldFolder.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace velto {

namespace fs = std::filesystem;

namespace {

/// The path with every link followed where it exists; as given where it does not (a folder not made yet).
fs::path realPathOrAsGiven(const fs::path &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? fs::path(resolved.get()) : path;
}

/// "a/b" for "/root/a/b" below "/root"; nothing when the path is the root or lies elsewhere. Compared as written:
/// the library names files by joining names to the folder's path, never with "." or "..".
std::optional<fs::path> below(const fs::path &path, const fs::path &root) {
    const std::string &rootText = root.native();
    const std::string &pathText = path.native();
    std::string prefix = rootText.ends_with("/") ? rootText : rootText + "/";
    if (!pathText.starts_with(prefix) || pathText.size() == prefix.size()) {
        return std::nullopt;
    }
    fs::path relative = pathText.substr(prefix.size());
    for (const auto &piece : relative) {
        if (piece == ".." || piece == ".") {
            return std::nullopt; // a name that may lead out is no name beneath the folder; the door refuses it
        }
    }
    return relative;
}

bool sameFolder(const fs::path &a, const fs::path &b) {
    return a.lexically_normal() == b.lexically_normal() || (a.lexically_normal() / "") == (b.lexically_normal() / "");
}

thread_local std::vector<const HeldFolder *> callFolders;

} // namespace

HeldFolder::HeldFolder(fs::path path)
    : path_(std::move(path))
    , resolved_(realPathOrAsGiven(path_)) {}

std::optional<fs::path> HeldFolder::relativePathOf(const fs::path &path) const {
    if (auto relative = below(path, path_)) {
        return relative;
    }
    return below(path, resolved_);
}

bool HeldFolder::isTheFolder(const fs::path &path) const {
    return sameFolder(path, path_) || sameFolder(path, resolved_);
}

bool HeldFolder::liesAbove(const fs::path &path) const {
    return below(path_, path).has_value() || below(resolved_, path).has_value();
}

int HeldFolder::descriptor() const {
    std::lock_guard lock(mutex_);
    if (descriptor_.get() < 0) {
        int fd;
        do {
            fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            posix::throwErrno(path_, "Opening");
        }
        descriptor_ = posix::FileDescriptor(fd);
    }
    return descriptor_.get();
}

const std::vector<const HeldFolder *> &foldersOfThisCall() {
    return callFolders;
}

std::optional<NameBeneathHeldFolder> heldFolderBeneathWhich(const fs::path &path) {
    // The innermost door's folders come last, and are asked first.
    for (auto folder = callFolders.rbegin(); folder != callFolders.rend(); ++folder) {
        if (auto relative = (*folder)->relativePathOf(path)) {
            return NameBeneathHeldFolder{*folder, std::move(*relative)};
        }
    }
    return std::nullopt;
}

CallThroughDoor::CallThroughDoor(const std::vector<const HeldFolder *> &folders)
    : added_(folders.size()) {
    callFolders.insert(callFolders.end(), folders.begin(), folders.end());
}

CallThroughDoor::~CallThroughDoor() {
    callFolders.resize(callFolders.size() - added_);
}

} // namespace velto
