#include "library/folder/CopyPermissions.h"

namespace VeltoPageLibrary {

namespace {

constexpr std::uint32_t readAndWriteForAll = 0666;
constexpr std::uint32_t readAndWriteForTheOwner = 0600;

} // namespace

velto::NewFilePermissions permissionsOfACopy(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    std::optional<velto::FileStatus> page;
    try {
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
