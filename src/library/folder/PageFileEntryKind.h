#pragma once

#include "platform/FileSystem.h"

#include <filesystem>

// A page's file is a regular file, but the user or another program may put anything at its name: a folder
// (`rm a.md; mkdir a.md`), a named pipe, a socket or a device. Such an entry holds no one's page: it is named to the
// user once with what it is, and its page is held aside as one whose file cannot be read, while the load, the saves
// and the recovery go on for every other page. It is never opened for reading: a named pipe would wait for a writer
// for ever.
namespace VeltoPageLibrary {

/// Why an entry at a page's name is no page file, in the words of the notice that names the files a load could not
/// read.
inline constexpr const char *folderInsteadOfFileReason = "It is a folder, not a file.";
inline constexpr const char *notRegularFileReason = "It isn’t a regular file but a named pipe, socket or device.";

/// Throws PageFileError::unreadable naming `url` with the reason above when the entry there (a link inside the folder
/// followed) is a folder, a named pipe, a socket or a device. Nothing for a regular file, for no entry at all, and
/// for an entry whose status cannot be read, which the read that follows meets on its own.
void requireRegularPageFile(const std::filesystem::path &url, velto::FileSystem &fileManager);

} // namespace VeltoPageLibrary
