#include "library/folder/CopyPermissions.h"

namespace VeltoPageLibrary {

namespace {

constexpr std::uint32_t readAndWriteForAll = 0666;
constexpr std::uint32_t readAndWriteForTheOwner = 0600;

} // namespace

velto::NewFilePermissions permissionsOfACopy(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    std::optional<velto::FileStatus> page;
    try {
        // A link at the page's name (another program put one there, to another page's file, say) tells nothing of
        // whom this page's words were for: the file it leads to is another's, often more open (a 0644 page's file at
        // a 0600 page's name made the 0600 page's conflict copy 0644). Its copy is private.
        auto entry = fileManager.status(url, false);
        if (entry && entry->type == velto::FileType::symbolicLink) {
            return readAndWriteForTheOwner;
        }
        page = fileManager.status(url);
    } catch (const velto::FileSystemError &) {
        // Not to be looked at: private.
    }
    if (!page || page->type != velto::FileType::regular) {
        return readAndWriteForTheOwner;
    }
    return (page->permissions & readAndWriteForAll) | readAndWriteForTheOwner;
}

} // namespace VeltoPageLibrary
