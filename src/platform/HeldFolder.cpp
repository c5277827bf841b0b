#include "platform/HeldFolder.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace velto {

namespace fs = std::filesystem;

namespace {

/// The path with every link followed where it exists; as given where it does not (a folder not made yet).
fs::path realPathOrAsGiven(const fs::path &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? fs::path(resolved.get()) : path;
}

/// Whether a piece of the path is "." or "..": such a name may lead out, and is no name beneath a folder.
bool hasDotPiece(std::string_view text) {
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view piece = text.substr(0, slash);
        if (piece == "." || piece == "..") {
            return true;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        text.remove_prefix(slash + 1);
    }
    return false;
}

/// The text of "a/b" for "/root/a/b" below "/root"; nothing when the path is the root or lies elsewhere. Compared as
/// written: the library names files by joining names to the folder's path, never with "." or "..". Every call through
/// a door asks this of its path, so it reads the texts where they lie.
std::optional<std::string_view> textBelow(std::string_view pathText, std::string_view rootText) {
    if (!pathText.starts_with(rootText)) {
        return std::nullopt;
    }
    std::string_view relative = pathText.substr(rootText.size());
    if (!rootText.ends_with('/')) {
        if (!relative.starts_with('/')) {
            return std::nullopt;
        }
        relative.remove_prefix(1);
    }
    if (relative.empty() || hasDotPiece(relative)) {
        return std::nullopt;
    }
    return relative;
}

std::optional<fs::path> below(const fs::path &path, const fs::path &root) {
    if (auto relative = textBelow(path.native(), root.native())) {
        return fs::path(*relative);
    }
    return std::nullopt;
}

/// Whether the path's text is its own lexical normal form but for a trailing slash: no "." or ".." piece, no doubled
/// slash. The library's own names are written so; only others are normalised to be compared.
bool isWrittenPlainly(std::string_view text) {
    return text.find("//") == std::string_view::npos && !hasDotPiece(text);
}

std::string_view withoutTrailingSlashes(std::string_view text) {
    while (text.size() > 1 && text.ends_with('/')) {
        text.remove_suffix(1);
    }
    return text;
}

bool sameFolder(const fs::path &a, const fs::path &b) {
    if (isWrittenPlainly(a.native()) && isWrittenPlainly(b.native())) {
        return withoutTrailingSlashes(a.native()) == withoutTrailingSlashes(b.native());
    }
    return a.lexically_normal() == b.lexically_normal() || (a.lexically_normal() / "") == (b.lexically_normal() / "");
}

thread_local std::vector<const HeldFolder *> callFolders;

} // namespace

HeldFolder::HeldFolder(fs::path path)
    : path_(std::move(path))
    , resolved_(realPathOrAsGiven(path_))
    , names_{path_, resolved_} {}

std::optional<fs::path> HeldFolder::relativePathOf(const fs::path &path) const {
    if (auto relative = below(path, path_)) {
        return relative;
    }
    return below(path, resolved_);
}

bool HeldFolder::liesBeneath(const fs::path &path) const {
    return textBelow(path.native(), path_.native()).has_value() ||
           textBelow(path.native(), resolved_.native()).has_value();
}

bool HeldFolder::isTheFolder(const fs::path &path) const {
    return sameFolder(path, path_) || sameFolder(path, resolved_);
}

bool HeldFolder::liesAbove(const fs::path &path) const {
    return textBelow(path_.native(), path.native()).has_value() ||
           textBelow(resolved_.native(), path.native()).has_value();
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
