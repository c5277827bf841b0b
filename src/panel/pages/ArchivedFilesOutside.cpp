/*
 * Collects the relative file paths of the document's pages whose IDs are in the given set,
 * skipping pages with no file path and IDs no page has, and passes them with the store's folder to
 * the deletion question's outside-folder check.
 */
#include "panel/pages/ArchivedFilesOutside.h"

#include "store/Store.h"
#include "ui/ArchivedPagesDeletionQuestion.h"

namespace velto {

std::vector<std::filesystem::path> archivedFilesOutsidePagesFolder(const VeltoStore &store,
                                                                   const std::set<Uuid> &pageIDs) {
    std::vector<std::string> relativePaths;
    for (const VeltoPage &page : store.document().pages) {
        if (pageIDs.contains(page.id) && page.relativeFilePath) {
            relativePaths.push_back(*page.relativeFilePath);
        }
    }
    return ArchivedPagesDeletionQuestion::filesOutsidePagesFolder(store.folderURL(), relativePaths);
}

} // namespace velto
