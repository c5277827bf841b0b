/*
 * Takes snapshots of a folder tree without following links, and reads tokens and front matter out
 * of file bytes. viewOfFolder starts the recursive viewInto with an empty prefix. viewInto lists
 * each folder's names and sorts them, then lstats each entry and records its kind, permissions,
 * inode, and either its bytes or its link target under a "/"-joined relative path. It then
 * descends into subfolders. Owner permissions are lifted only while an entry is looked at.
 * tokenCounts finds the tokens that tokenText makes, and pageFileIdentity reads the identifiers
 * from a page's front matter.
 */
#include "FolderScan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::torture {

namespace fs = std::filesystem;

namespace {

/// Runs `look` on the entry with its owner's read (and, for a folder, search) permission lifted for the moment, when
/// this process needs it; the permissions are put back afterwards.
template <typename Look> void withOwnerAccess(const fs::path &path, mode_t mode, mode_t needed, Look look) {
    // Root is skipped because it can read regardless of permission bits. The chmod runs only when
    // a needed bit is missing, and `lifted` is true only when it succeeded, so only a change
    // actually made is undone, back to the original permission bits.
    bool lifted = ::geteuid() != 0 && (mode & needed) != needed && ::chmod(path.c_str(), mode | needed) == 0;
    look();
    if (lifted) {
        ::chmod(path.c_str(), mode & 07777);
    }
}

std::string fileBytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

fs::file_type typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return fs::file_type::regular;
    }
    if (S_ISDIR(mode)) {
        return fs::file_type::directory;
    }
    if (S_ISLNK(mode)) {
        return fs::file_type::symlink;
    }
    if (S_ISFIFO(mode)) {
        return fs::file_type::fifo;
    }
    if (S_ISSOCK(mode)) {
        return fs::file_type::socket;
    }
    return fs::file_type::unknown;
}

void viewInto(FolderView &view, const fs::path &folder, const std::string &prefix) {
    struct stat folderStatus {};
    if (::lstat(folder.c_str(), &folderStatus) != 0) {
        return;
    }
    std::vector<std::string> names;
    // Reading the names needs the folder's read permission. The directory is closed before any
    // entry is examined.
    withOwnerAccess(folder, folderStatus.st_mode, S_IRUSR | S_IXUSR, [&] {
        if (DIR *directory = ::opendir(folder.c_str())) {
            while (dirent *entry = ::readdir(directory)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            ::closedir(directory);
        }
    });
    std::sort(names.begin(), names.end());
    // The folder's own search permission is needed to look at what it holds.
    withOwnerAccess(folder, folderStatus.st_mode, S_IRUSR | S_IXUSR, [&] {
        for (const auto &name : names) {
            fs::path path = folder / name;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) {
                continue;
            }
            SeenEntry seen;
            seen.type = typeOf(status.st_mode);
            seen.permissions = status.st_mode & 07777;
            seen.inode = status.st_ino;
            std::string relative = prefix + name;
            // lstat means a link to a file is recorded as a symlink with its target as written;
            // its bytes are never read.
            if (seen.type == fs::file_type::regular) {
                withOwnerAccess(path, status.st_mode, S_IRUSR, [&] { seen.bytes = fileBytes(path); });
            } else if (seen.type == fs::file_type::symlink) {
                std::error_code error;
                seen.linkTarget = fs::read_symlink(path, error).string();
            }
            view[relative] = seen;
            if (seen.type == fs::file_type::directory) {
                // The descent runs inside the parent's lifted access, so the parent stays
                // searchable while the subfolder lifts its own bits.
                viewInto(view, path, relative + "/");
            }
        }
    });
}

} // namespace

FolderView viewOfFolder(const fs::path &folder) {
    FolderView view;
    viewInto(view, folder, "");
    return view;
}

std::string tokenText(long number) {
    std::string digits = std::to_string(number);
    // Digits are zero-padded to six, so 123 gives "tk000123x". Longer numbers are not cut: 1234567
    // gives "tk1234567x".
    return "tk" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits + "x";
}

std::map<std::string, int> tokenCounts(const std::string &text) {
    std::map<std::string, int> counts;
    std::size_t at = 0;
    while ((at = text.find("tk", at)) != std::string::npos) {
        std::size_t end = at + 2;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
            ++end;
        }
        // A token needs at least six digits after "tk" (end - at >= 8) followed at once by 'x'.
        // "tk12x" is passed over by moving two characters on. A match resumes after its 'x', so
        // each repeat counts.
        if (end - at >= 8 && end < text.size() && text[end] == 'x') {
            ++counts[text.substr(at, end + 1 - at)];
            at = end + 1;
        } else {
            at += 2;
        }
    }
    return counts;
}

bool isHidden(const std::string &relativePath) {
    std::size_t start = 0;
    while (start < relativePath.size()) {
        // Any path component starting with a dot makes the path hidden: "notes/.a.md" is hidden,
        // "a.b/c.md" is not, and an empty path is not.
        if (relativePath[start] == '.') {
            return true;
        }
        std::size_t slash = relativePath.find('/', start);
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return false;
}

PageFileIdentity pageFileIdentity(const std::string &bytes) {
    PageFileIdentity identity;
    // Without a "---" first line there is no front matter, and both fields stay empty.
    if (!bytes.starts_with("---\n") && !bytes.starts_with("---\r\n")) {
        return identity;
    }
    std::istringstream lines(bytes);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The block ends at "---" or "...", or at the end of the text when neither comes. Only
        // leading spaces are trimmed from keys and values. When both "id" and "velto-id" appear,
        // the later one wins.
        if (line == "---" || line == "...") {
            break;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        key.erase(0, key.find_first_not_of(' '));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "id" || key == "velto-id") {
            identity.pageID = value;
        } else if (key == "conflict-of" || key == "velto-conflict-of") {
            identity.conflictOf = value;
        }
    }
    return identity;
}

} // namespace velto::torture
