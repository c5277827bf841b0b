#include "library/save/PageFileWrites.h"

#include "library/folder/PageFileLocation.h"
#include "library/folder/PageFileNaming.h"
#include "library/removal/FileRemoval.h"
#include "library/removal/KeptConflictCopy.h"
#include "model/LibraryErrors.h"
#include "platform/Clock.h"

#include <cerrno>
#include <string_view>

namespace VeltoPageLibrary {

namespace {

/// " The conflict copy “a.md” it made stays in the folder.", or nothing when none stays.
std::string keptConflictsSentence(const std::vector<VeltoSaveConflict> &keptConflicts) {
    if (keptConflicts.empty()) {
        return {};
    }
    std::string names;
    for (const auto &conflict : keptConflicts) {
        names +=
            (names.empty() ? "\u201c" : ", \u201c") + pageFileName(namingRecord(conflict.preservedPage)) + "\u201d";
    }
    if (keptConflicts.size() == 1) {
        return " The conflict copy " + names + " it made stays in the folder.";
    }
    return " The conflict copies " + names + " it made stay in the folder.";
}

/// Whether a write of the page's file failed on that file's own account, whatever the folder allows: the entry at its
/// name is a link that leads out of the Pages folder (EXDEV) or round in a loop, or lies in a folder that is such a
/// link (ELOOP), or it is a folder, named pipe, socket or device. Another page's file is written all the same.
bool isRefusalOfTheEntry(const velto::FileSystemError &error) {
    return error.code() == EXDEV || error.code() == ELOOP || error.code() == EISDIR || error.isNotARegularFile();
}

/// The page file's path beneath the Pages folder as the write names it: where it leads on disk, links followed, when
/// that lies beneath the folder, as the load reads it (a link "../Notes/keep.md" in the folder Notes, an absolute one,
/// one through a link to "."); otherwise the path as it is, which the write beneath the folder then refuses.
std::filesystem::path pathBeneath(const std::filesystem::path &url, const std::filesystem::path &pagesFolder,
                                  velto::FileSystem &fileManager) {
    const std::filesystem::path leadsTo = resolvingAllLinks(url, fileManager).lexically_relative(pagesFolder);
    if (leadsTo.empty() || *leadsTo.begin() == ".." || leadsTo == ".") {
        return url.lexically_relative(pagesFolder);
    }
    return leadsTo;
}

/// The replacement of a checked file. A file that fails to be read while it is compared (a failing disk) is no
/// change by another program: it stays as it was, and the save fails as a read of it fails anywhere else.
velto::ReplacementOutcome replaceUnlessChanged(const PageFileWrite &file, std::optional<std::string_view> expected,
                                               const std::filesystem::path &pagesFolder, velto::FileSystem &fileManager,
                                               std::optional<std::filesystem::path> &theirFile) {
    try {
        return fileManager.replaceIfUnchangedBeneath(pagesFolder, pathBeneath(file.url, pagesFolder, fileManager),
                                                     file.text, expected, theirFile);
    } catch (const velto::FileSystemError &error) {
        if (error.operation() != "Reading") {
            throw;
        }
        throw velto::PageFileError::unreadable(file.url, error.localizedDescription(), error.code());
    }
}

/// "The page file “a.md” could not be saved: No space left on device.", or the error's own sentence when it names the
/// file. A refused permission, the system's words for which say neither whose nor what to do, is said as a sentence.
std::string refusalSentence(const std::filesystem::path &url, const velto::FileSystemError &error) {
    std::string reason = error.localizedDescription();
    if (reason.find("\u201c" + url.filename().string() + "\u201d") != std::string::npos) {
        return reason;
    }
    if (error.code() == EACCES || error.code() == EPERM) {
        reason = "you don\u2019t have permission to change it. Allow changes to the file and its folder, and Velto "
                 "saves it";
    }
    return "The page file \u201c" + url.filename().string() + "\u201d could not be saved: " + reason + ".";
}

/// The replacement of a checked file, or nothing when the file refused it on its own account and `refused` takes the
/// refusal: the permission to change the file or to add one beside it, an entry that is no file of the folder
/// (isRefusalOfTheEntry), or a read of the file taken out that failed on its own. Every other error is thrown.
std::optional<velto::ReplacementOutcome>
replaceUnlessRefused(const PageFileWrite &file, std::optional<std::string_view> expected,
                     const std::filesystem::path &pagesFolder, velto::FileSystem &fileManager,
                     std::vector<RefusedPageFile> *refused, std::optional<std::filesystem::path> &theirFile) {
    try {
        return replaceUnlessChanged(file, expected, pagesFolder, fileManager, theirFile);
    } catch (const velto::PageFileError &error) {
        if (refused == nullptr || !error.isConfinedToItsFile()) {
            throw;
        }
        refused->push_back({file.url, error.what(), false, true});
    } catch (const velto::FileSystemError &error) {
        const bool refusedByTheEntry = isRefusalOfTheEntry(error);
        if (refused == nullptr || (error.code() != EACCES && error.code() != EPERM && !refusedByTheEntry)) {
            throw;
        }
        refused->push_back({file.url, refusalSentence(file.url, error),
                            !refusedByTheEntry && fileManager.refusesWriting(file.url.parent_path()), false});
    }
    return std::nullopt;
}

/// Writes a file that the save's check did not look at: a new page, a conflict copy, or a page of a library whose
/// manifest is gone, as a recovery writes every page. A file already there that refuses on its own account while its
/// folder takes new files (a license file shipped read-only), or that is no file of the folder (isRefusalOfTheEntry),
/// goes into `refused`, when given, and stays as it is: the other pages are written on. So does a file already there
/// whose folder refuses changes (its owner made it 0555): a recovery writes every page anew, and one such folder failed
/// the whole recovery, while the ordinary save of the same file, a replacement, leaves only that page out. A refusal
/// of the folder for a file not there yet (a new page) is thrown.
bool writeUnlessTheFileRefuses(const PageFileWrite &file, const std::filesystem::path &pagesFolder,
                               velto::FileSystem &fileManager, std::vector<RefusedPageFile> *refused) {
    try {
        fileManager.writeAtomicallyBeneath(pagesFolder, pathBeneath(file.url, pagesFolder, fileManager), file.text,
                                           file.permissions);
        return true;
    } catch (const velto::FileSystemError &error) {
        const bool refusedPermission = error.code() == EACCES || error.code() == EPERM;
        const bool folderRefuses = refusedPermission && fileManager.refusesWriting(file.url.parent_path());
        bool alreadyThere = false;
        if (folderRefuses) {
            try {
                alreadyThere = fileManager.status(file.url, false).has_value();
            } catch (const velto::FileSystemError &) {
            }
        }
        bool refusedByTheFile = isRefusalOfTheEntry(error) || (refusedPermission && (!folderRefuses || alreadyThere));
        if (refused == nullptr || !refusedByTheFile) {
            throw;
        }
        refused->push_back({file.url, refusalSentence(file.url, error), folderRefuses, false});
        return false;
    }
}

/// The file another program's change was left in by the replacement of the page's file that met it: a conflict copy
/// of the page, which this save reports, when it holds a line that the page's file lacks now; otherwise it goes.
/// Nothing when no copy was made; a file that cannot be read or kept now stays for the clean-up of stale temporary
/// files, and the save fails for the change it met, not for that.
std::vector<VeltoSaveConflict> keptTheirFile(const PageFileWrite &file, const std::filesystem::path &theirFile,
                                             const std::filesystem::path &pagesFolder, velto::FileSystem &fileManager) {
    try {
        const std::string text = fileManager.readFile(theirFile);
        std::string pageText;
        try {
            pageText = fileManager.readFile(file.url);
        } catch (const velto::FileSystemError &) {
            // A page file that cannot be read lacks every line.
        }
        // Another program's whole file, never a write cut short: its last line counts as it is.
        if (removeIfThePageHoldsEveryLine(theirFile, text, pageText, false, fileManager)) {
            return {};
        }
        // As private as the page's file as well as theirs: another program's file is often made open to others (0644)
        // whatever the page it replaced allowed, and the copy of a private (0600) page's words stays private.
        if (auto copy =
                keepAsConflictCopy(theirFile, text, velto::systemClock().now(), fileManager, std::nullopt, file.url)) {
            nameByWhereItLies(*copy, theirFile, pagesFolder);
            return {{file.pageID, std::move(*copy)}};
        }
    } catch (const std::exception &) {
    }
    return {};
}

} // namespace

PageFileChangedDuringSaveError::PageFileChangedDuringSaveError(const std::filesystem::path &url,
                                                               bool earlierFilesWritten,
                                                               std::vector<VeltoSaveConflict> keptConflicts)
    : std::runtime_error("The page file \u201c" + url.filename().string() +
                         "\u201d changed while Velto was saving it. Velto saves again in a moment." +
                         keptConflictsSentence(keptConflicts))
    , url_(url)
    , earlierFilesWritten_(earlierFilesWritten)
    , keptConflicts_(std::move(keptConflicts)) {}

void writePageFiles(const std::vector<PageFileWrite> &files, const ObservedPageFiles &observed,
                    const std::filesystem::path &pagesFolder, velto::FileSystem &fileManager,
                    std::set<std::filesystem::path> &replaced, std::vector<RefusedPageFile> *refused) {
    bool anyWritten = false;
    for (const auto &file : files) {
        if (!observed.contains(file.url) && writeUnlessTheFileRefuses(file, pagesFolder, fileManager, refused)) {
            anyWritten = true;
        }
    }
    for (const auto &file : files) {
        auto found = observed.find(file.url);
        if (found == observed.end()) {
            continue;
        }
        std::optional<std::string_view> expected;
        if (found->second) {
            expected = *found->second;
        }
        std::optional<std::filesystem::path> theirFile;
        auto outcome = replaceUnlessRefused(file, expected, pagesFolder, fileManager, refused, theirFile);
        if (!outcome) {
            continue;
        }
        if (*outcome == velto::ReplacementOutcome::changedMeanwhile) {
            std::vector<VeltoSaveConflict> kept;
            if (theirFile) {
                kept = keptTheirFile(file, *theirFile, pagesFolder, fileManager);
            }
            throw PageFileChangedDuringSaveError(file.url, anyWritten || !kept.empty(), std::move(kept));
        }
        replaced.insert(file.url);
        anyWritten = true;
    }
}

} // namespace VeltoPageLibrary
