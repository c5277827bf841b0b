#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto {

/// The question asked before archived pages are deleted for good, from the tray menu or from Settings:
/// "Delete 1 archived page?", "This permanently deletes the archived Markdown file. This can’t be undone.",
/// answered by "Delete page"; the plural throughout for any other count. A page whose file lies outside the Pages
/// folder, in a folder linked into it, goes from Archived Pages while its file stays where it is: the question says
/// so, and so does the notice once it is done.
struct ArchivedPagesDeletionQuestion {
    QString title;
    QString message;
    QString button;

    /// `outside`: how many of the pages' files lie outside the Pages folder.
    static ArchivedPagesDeletionQuestion forCount(std::size_t count, std::size_t outside = 0);

    /// The files, of those at `relativePaths` in `pagesFolder`, that lie outside it: reached through a link. Velto
    /// removes nothing through a link.
    static std::vector<std::filesystem::path> filesOutsidePagesFolder(const std::filesystem::path &pagesFolder,
                                                                      const std::vector<std::string> &relativePaths);

    /// What the deletion did with the files it left outside the Pages folder; nothing when there were none.
    static std::optional<QString> keptFilesNotice(const std::vector<std::filesystem::path> &outside);
};

} // namespace velto
