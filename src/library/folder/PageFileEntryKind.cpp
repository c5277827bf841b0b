#include "library/folder/PageFileEntryKind.h"

#include "model/LibraryErrors.h"

namespace VeltoPageLibrary {

void requireRegularPageFile(const std::filesystem::path &url, velto::FileSystem &fileManager) {
    std::optional<velto::FileStatus> status;
    try {
        status = fileManager.status(url, true);
    } catch (const velto::FileSystemError &) {
        return;
    }
    if (!status || status->type == velto::FileType::regular) {
        return;
    }
    // Code 0: the trouble is the entry's own, so it is confined to its page.
    const char *reason = status->type == velto::FileType::directory ? folderInsteadOfFileReason : notRegularFileReason;
    throw velto::PageFileError::unreadable(url, reason);
}

} // namespace VeltoPageLibrary
