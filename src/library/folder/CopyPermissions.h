#pragma once

#include "platform/FileSystem.h"

#include <filesystem>

namespace VeltoPageLibrary {

/// The permission bits of a file made from the words of the page file at `url`: a conflict copy, a recovered page, a
/// page copied to a new Pages folder. It may be read and written by whom the page may, and read and written by its
/// owner, who must be able to open it, never by more: a copy of a private page stays private whatever the umask.
/// Where the page's file cannot be looked at, its copy is private to its owner (0600).
velto::NewFilePermissions permissionsOfACopy(const std::filesystem::path &url, velto::FileSystem &fileManager);

} // namespace VeltoPageLibrary
