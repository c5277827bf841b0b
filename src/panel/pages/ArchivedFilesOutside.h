#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <set>
#include <vector>

namespace velto {

class VeltoStore;

/// The files of the given archived pages that lie outside the store's Pages folder, in a folder linked into it:
/// deleting those pages leaves their files where they are.
std::vector<std::filesystem::path> archivedFilesOutsidePagesFolder(const VeltoStore &store,
                                                                   const std::set<Uuid> &pageIDs);

} // namespace velto
