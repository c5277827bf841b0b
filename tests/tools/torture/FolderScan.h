#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

// What the torture test sees in a folder, looked at as another program would and without following any link: every
// entry's kind, permission bits, file identity and bytes. The invariants compare such views before and after a step;
// the lines' tokens are counted in them.
namespace velto::torture {

struct SeenEntry {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    mode_t permissions = 0;
    ino_t inode = 0;
    std::string bytes;      // a regular file's content
    std::string linkTarget; // a symbolic link's target as written

    bool operator==(const SeenEntry &) const = default;
};

/// Every entry beneath the folder by its "/"-separated path relative to it; links are listed, never followed. Entries
/// this process may not read are read all the same (their permissions lifted for the moment and put back), so that
/// an owner who is not root sees what root sees.
using FolderView = std::map<std::string, SeenEntry>;
FolderView viewOfFolder(const std::filesystem::path &folder);

/// "tk000123x": the token that makes each written line findable. Fixed width with an end mark, so that no token is
/// the beginning of another.
std::string tokenText(long number);

/// How often each token occurs in the text; a repeated line counts twice.
std::map<std::string, int> tokenCounts(const std::string &text);

/// Whether an entry is the library's own or a hidden file beside a page: ".velto/…", ".page.md.tmp-…".
bool isHidden(const std::string &relativePath);

/// The page identifier and the identifier of the page it is a conflict copy of, from a page file's front matter.
struct PageFileIdentity {
    std::optional<std::string> pageID;
    std::optional<std::string> conflictOf;
};
PageFileIdentity pageFileIdentity(const std::string &bytes);

} // namespace velto::torture
