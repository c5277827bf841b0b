/*
 * Words the question asked before archived pages are deleted, finds which of those pages' files
 * are reached through a symbolic link below the Pages folder, and words the notice shown once the
 * deletion is done. forCount chooses among three messages by how many of the files lie outside;
 * filesOutsidePagesFolder checks every step of each path without following links; keptFilesNotice
 * lists the given paths, each resolved where it can be.
 */
#include "ui/ArchivedPagesDeletionQuestion.h"

#include "ui/CountedText.h"

#include <cstdint>
#include <system_error>

namespace velto {

namespace {

/// What becomes of the pages whose files lie outside the Pages folder, where Velto removes no file.
QString outsideSentence(std::int64_t outside, bool allOfThem) {
    using CountedText::agreeing;
    // With allOfThem the sentence carries no number ("The pages’ files lie …"); otherwise the
    // count leads it, so 2 of 5 pages give "2 pages’ files lie …".
    const QString whose = allOfThem ? agreeing(outside, "The page’s file lies", "The pages’ files lie")
                                    : CountedText::counted(outside, "page’s file lies", "pages’ files lie");
    return whose + QStringLiteral(" outside your Pages folder, in a linked folder: ") +
           agreeing(outside, "Velto removes that page from Archived Pages and leaves its file where it is.",
                    "Velto removes those pages from Archived Pages and leaves their files where they are.");
}

} // namespace

ArchivedPagesDeletionQuestion ArchivedPagesDeletionQuestion::forCount(std::size_t count, std::size_t outside) {
    using CountedText::agreeing;
    const auto pages = static_cast<std::int64_t>(count);
    const QString deletes = QStringLiteral("This permanently deletes the archived %1.")
                                .arg(agreeing(pages, "Markdown file", "Markdown files"));
    QString message;
    // Three cases: no file outside gives only the deletion sentence; every file outside gives only
    // the outside sentence, counted by `count` so a larger `outside` is never shown; otherwise
    // both, so 5 pages with 2 outside read "This permanently deletes the archived Markdown files.
    // 2 pages’ files lie outside …".
    if (outside == 0) {
        message = deletes;
    } else if (outside >= count) {
        message = outsideSentence(static_cast<std::int64_t>(count), true);
    } else {
        message = deletes + QLatin1Char(' ') + outsideSentence(static_cast<std::int64_t>(outside), false);
    }
    return {QStringLiteral("Delete %1?").arg(CountedText::counted(pages, "archived page", "archived pages")),
            message + QStringLiteral(" This can’t be undone."), agreeing(pages, "Delete page", "Delete pages")};
}

std::vector<std::filesystem::path>
ArchivedPagesDeletionQuestion::filesOutsidePagesFolder(const std::filesystem::path &pagesFolder,
                                                       const std::vector<std::string> &relativePaths) {
    std::vector<std::filesystem::path> outside;
    for (const std::string &relativePath : relativePaths) {
        // Each step below the Pages folder, the file's own name included, is looked at without following a link.
        std::filesystem::path step = pagesFolder;
        // A link at any depth, the file's own name included, puts the file outside; a step that
        // cannot be read is not a link, and the loop goes on.
        for (const std::filesystem::path &part : std::filesystem::path(relativePath)) {
            step /= part;
            std::error_code error;
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(step, error))) {
                // The path is kept as given, not resolved, and `break` adds each file at most
                // once.
                outside.push_back(pagesFolder / relativePath);
                break;
            }
        }
    }
    return outside;
}

std::optional<QString>
ArchivedPagesDeletionQuestion::keptFilesNotice(const std::vector<std::filesystem::path> &outside) {
    if (outside.empty()) {
        return std::nullopt;
    }
    QString list;
    for (const std::filesystem::path &file : outside) {
        std::error_code error;
        // Resolving the links shows where the file really lies; when that fails, the path is shown
        // as given.
        const std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
        list += QStringLiteral("\n• “%1”").arg(QString::fromStdString((error ? file : real).string()));
    }
    const auto kept = static_cast<std::int64_t>(outside.size());
    return CountedText::agreeing(kept,
                                 "Velto removed the page from Archived Pages. Its file lies outside your Pages "
                                 "folder and stays where it is; delete it in your file manager if you no longer "
                                 "need it:",
                                 "Velto removed the pages from Archived Pages. Their files lie outside your Pages "
                                 "folder and stay where they are; delete them in your file manager if you no longer "
                                 "need them:") +
           list;
}

} // namespace velto
