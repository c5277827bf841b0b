#include "library/removal/StaleTemporaryFiles.h"

#include "library/folder/LibraryFolder.h"
#include "library/folder/PageFileNaming.h"
#include "library/metadata/DeletionIndex.h"
#include "library/metadata/MissingFileObservations.h"
#include "library/metadata/WriterStates.h"
#include "library/removal/FileRemoval.h"
#include "library/removal/KeptConflictCopy.h"
#include "model/PageFileContent.h"
#include "platform/Text.h"

#include <cerrno>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace VeltoPageLibrary {

namespace {

// The hidden files the process's file system makes beside a file: ".page.md.tmp-3f2a9c01b2d4-<tag>" holds the new bytes
// of a write and names what they are meant to be (velto::intendedBytesTag; an earlier version's name ends after the
// twelve digits), ".page.md.aside-3f2a9c01b2d4" a file taken aside to be proven before it is removed.
constexpr std::string_view temporaryKind = "tmp";
constexpr std::string_view asideKind = "aside";
constexpr std::size_t siblingSuffixDigits = 12;
constexpr std::size_t intendedBytesTagDigits = 16;

bool isLowercaseHexDigit(char character) {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
}

bool areLowercaseHexDigits(std::string_view text) {
    for (char character : text) {
        if (!isLowercaseHexDigit(character)) {
            return false;
        }
    }
    return true;
}

/// The length of the end of a hidden sibling's name that follows the file's name: ".<kind>-" and twelve lower-case
/// hexadecimal digits, then, in a tagged name, "-" and the sixteen of the tag. Nothing when the name is no hidden
/// sibling of the kind: "." and a file name before that end.
std::optional<std::size_t> siblingSuffixLength(const std::string &name, std::string_view kind) {
    const std::string opening = "." + std::string(kind) + "-";
    if (name.empty() || name.front() != '.') {
        return std::nullopt;
    }
    for (bool tagged : {true, false}) {
        const std::size_t digitsLength = siblingSuffixDigits + (tagged ? 1 + intendedBytesTagDigits : 0);
        const std::size_t suffixLength = opening.size() + digitsLength;
        if (name.size() < 1 + 1 + suffixLength) {
            continue;
        }
        const std::string_view suffix = std::string_view(name).substr(name.size() - suffixLength);
        const std::string_view digits = suffix.substr(opening.size());
        bool matches = suffix.starts_with(opening) && areLowercaseHexDigits(digits.substr(0, siblingSuffixDigits)) &&
                       (!tagged || (digits[siblingSuffixDigits] == '-' &&
                                    areLowercaseHexDigits(digits.substr(siblingSuffixDigits + 1))));
        if (matches) {
            return suffixLength;
        }
    }
    return std::nullopt;
}

bool isHiddenSiblingName(const std::string &name, std::string_view kind) {
    return siblingSuffixLength(name, kind).has_value();
}

/// The tag of the bytes a temporary file was meant to hold, from its name; nothing for an earlier version's name.
std::optional<std::string> intendedBytesTagOf(const std::filesystem::path &temporary) {
    const std::string name = temporary.filename().string();
    auto suffixLength = siblingSuffixLength(name, temporaryKind);
    if (!suffixLength || *suffixLength != temporaryKind.size() + 2 + siblingSuffixDigits + 1 + intendedBytesTagDigits) {
        return std::nullopt;
    }
    return name.substr(name.size() - intendedBytesTagDigits);
}

/// The file a hidden sibling was made beside: "page.md" for ".page.md.tmp-3f2a…"; nothing for the short form
/// ".velto.tmp-3f2a…" of a name too long to take the prefix, which names no file.
std::optional<std::filesystem::path> fileOfSibling(const std::filesystem::path &sibling, std::string_view kind) {
    std::string name = sibling.filename().string();
    std::string file = name.substr(1, name.size() - 1 - siblingSuffixLength(name, kind).value_or(0));
    if (file == "velto") {
        return std::nullopt;
    }
    return sibling.parent_path() / file;
}

/// Whether a recorded folder lies below the Pages folder: metadata from another writer is not trusted to.
bool isInsideFolder(const std::filesystem::path &relativeFolder) {
    if (relativeFolder.empty() || relativeFolder.is_absolute()) {
        return false;
    }
    for (const auto &component : relativeFolder) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

/// The folders where atomic writes put their temporary files beside the page files they replace.
std::vector<std::filesystem::path> pageFoldersWithWrites(const std::filesystem::path &folderURL,
                                                         const std::set<std::string> &pageFolders) {
    std::vector<std::filesystem::path> folders{folderURL};
    for (const auto &relativeFolder : pageFolders) {
        if (isInsideFolder(relativeFolder)) {
            folders.push_back(folderURL / relativeFolder);
        }
    }
    return folders;
}

/// The folders where atomic writes put the temporary files of the library's own metadata.
std::vector<std::filesystem::path> metadataFoldersWithWrites(const std::filesystem::path &folderURL) {
    return {metadataDirectory(folderURL), writersDirectory(folderURL), deletionIndexDirectory(folderURL),
            legacyTombstonesDirectory(folderURL), missingFilesDirectory(folderURL)};
}

/// What the page file holds; nothing when it cannot be read, or the file is a short form's that names none.
std::string pageTextOf(const std::optional<std::filesystem::path> &pageFile, velto::FileSystem &fileManager) {
    try {
        if (pageFile) {
            return fileManager.readFile(*pageFile);
        }
    } catch (const velto::FileSystemError &) {
    }
    return {};
}

/// The identifier of the page whose file text this is; nothing for a file without one.
std::optional<velto::Uuid> pageIDIn(const std::string &pageText) {
    if (pageText.empty() || !velto::text::isValidUTF8(pageText)) {
        return std::nullopt;
    }
    return velto::VeltoPageFileContent::parse(pageText).veltoPageID();
}

/// Whether the temporary still has the mode of one being written (velto::temporaryBeingWrittenPermissions): a kill
/// may have cut it short. When its mode cannot be told, it is judged as it would have been before there was one.
bool stillHasTheModeOfOneBeingWritten(const std::filesystem::path &temporary, velto::FileSystem &fileManager) {
    try {
        auto status = fileManager.status(temporary, false);
        return !status || status->permissions == velto::temporaryBeingWrittenPermissions;
    } catch (const velto::FileSystemError &) {
        return true;
    }
}

/// Whether the temporary's last line may be a piece of a line that a kill cut short. A tagged one that no longer has
/// the mode of one being written was written whole: given its final mode once synced, or the page's previous file,
/// which an exchange took out of place (another program's whole text, perhaps). Such a one is kept unless the page
/// holds every line of it. One that still has that mode was cut short unless it holds what its name says it was
/// meant to hold, or the page's file does (then it is the file that one was exchanged with: a page file that was
/// itself 0400, which the library refuses to replace but another program may have made so between the check and the
/// exchange, is judged so too). A name of an earlier version tells nothing, and any last line may be cut short.
bool lastLineMayBeCutShort(const std::filesystem::path &temporary, const std::string &text, const std::string &pageText,
                           velto::FileSystem &fileManager) {
    auto intended = intendedBytesTagOf(temporary);
    if (!intended) {
        return true;
    }
    if (!stillHasTheModeOfOneBeingWritten(temporary, fileManager)) {
        return false;
    }
    return velto::intendedBytesTag(text) != *intended && velto::intendedBytesTag(pageText) != *intended;
}

/// A leftover that is no UTF-8 text, which no page holds and so no conflict copy can: it comes out of hiding under a
/// visible name beside the page's file, where every load names it as a page file it cannot read, as it names any
/// other. Never over another file; one that cannot be moved stays for a later load.
void keepUnderVisibleName(const std::filesystem::path &temporary, const std::optional<std::filesystem::path> &pageFile,
                          velto::FileSystem &fileManager) {
    const std::filesystem::path beside = pageFile.value_or(temporary.parent_path() / "velto.md");
    fileManager.moveItem(temporary, velto::keptFileName(beside));
}

/// A stale temporary file beside page files. The text a killed exchange left behind, the page's file as the library
/// recorded it, goes: the save was replacing it with the user's newer text. So does one whose every line the page's
/// file holds, in order and as often. Any other is kept as one conflict copy of the page it sits beside, which
/// shows it where the user sees conflict copies, or, when it is no UTF-8 text that a page can hold, under a visible
/// name. The copy, when one was made.
std::optional<velto::VeltoPage> tidyStalePageTemporary(const std::filesystem::path &folderURL,
                                                       const std::filesystem::path &temporary,
                                                       const RecordedPageVersions &recorded, velto::Date now,
                                                       velto::FileSystem &fileManager) {
    std::string text;
    try {
        text = fileManager.readFile(temporary);
    } catch (const velto::FileSystemError &) {
        return std::nullopt; // too large or unreadable: it may be someone's only copy
    }
    const std::optional<std::filesystem::path> pageFile = fileOfSibling(temporary, temporaryKind);
    if (pageFile && recorded.isRecorded(pageFile->lexically_relative(folderURL).generic_string(), text)) {
        removeIfHolding(temporary, text, fileManager);
        return std::nullopt;
    }
    // The swap of a replacement that met another program's change, or a process killed right after the swap, leaves
    // there the page's previous file, which may hold that program's last lines and nothing else may; a write killed
    // before its exchange leaves its own text. Either is a whole text, kept unless the page holds every line of it.
    // Only a write cut off before its end may end in a torn piece of a line that a line of the page begins with.
    const std::string pageText = pageTextOf(pageFile, fileManager);
    if (removeIfThePageHoldsEveryLine(temporary, text, pageText,
                                      lastLineMayBeCutShort(temporary, text, pageText, fileManager), fileManager)) {
        return std::nullopt;
    }
    if (!velto::text::isValidUTF8(text)) {
        keepUnderVisibleName(temporary, pageFile, fileManager);
        return std::nullopt;
    }
    auto copy = keepAsConflictCopy(temporary, text, now, fileManager, pageIDIn(pageText), pageFile);
    if (copy) {
        // Where the copy was written, beside the temporary file, for the load to name it.
        auto written = temporary.parent_path() / pageFileName(namingRecord(*copy));
        copy->relativeFilePath = written.lexically_relative(folderURL).generic_string();
    }
    return copy;
}

/// The hidden siblings of the kind in the folder old enough to be left by work that never finished.
std::vector<std::filesystem::path> staleSiblingsIn(const std::filesystem::path &folder, std::string_view kind,
                                                   velto::Date now, velto::FileSystem &fileManager) {
    std::vector<std::filesystem::path> stale;
    std::vector<std::string> names;
    try {
        names = fileManager.contentsOfDirectory(folder);
    } catch (const velto::FileSystemError &) {
        return stale; // no such folder, or one that cannot be listed: nothing of ours to tidy there
    }
    for (const auto &name : names) {
        if (!isHiddenSiblingName(name, kind)) {
            continue;
        }
        auto url = folder / name;
        try {
            auto status = fileManager.status(url, false);
            if (status && status->type == velto::FileType::regular &&
                now - status->modificationDate >= staleTemporaryFileAge) {
                stale.push_back(url);
            }
        } catch (const velto::FileSystemError &) {
            // Left for a later load.
        }
    }
    return stale;
}

/// Moves the file taken aside back to its name; where another file has come there since, beside it under the
/// "(kept …)" name, as a removal that did not go ahead puts it back while it runs, so that it is found.
void putBack(const std::filesystem::path &aside, const std::filesystem::path &file, velto::FileSystem &fileManager) {
    try {
        fileManager.moveItem(aside, file);
    } catch (const velto::FileSystemError &error) {
        if (error.code() != EEXIST) {
            throw;
        }
        fileManager.moveItem(aside, velto::keptFileName(file));
    }
}

/// A file taken aside by a removal that never finished was never proven: it goes back to its name. The short form of
/// a name too long for the prefix names no file: such a file comes back as a "(kept …)" page file, to be found.
void putBackFilesLeftAside(const std::filesystem::path &folder, velto::Date now, velto::FileSystem &fileManager) {
    for (const auto &aside : staleSiblingsIn(folder, asideKind, now, fileManager)) {
        auto file = fileOfSibling(aside, asideKind);
        try {
            if (file) {
                putBack(aside, *file, fileManager);
            } else {
                fileManager.moveItem(aside, velto::keptFileName(folder / "velto.md"));
            }
        } catch (const velto::FileSystemError &) {
            // Left for a later load.
        }
    }
}

} // namespace

bool isTemporaryFileName(const std::string &name) {
    return isHiddenSiblingName(name, temporaryKind);
}

bool isAsideFileName(const std::string &name) {
    return isHiddenSiblingName(name, asideKind);
}

std::optional<std::filesystem::path> fileOfHiddenSibling(const std::filesystem::path &sibling) {
    return fileOfSibling(sibling, isTemporaryFileName(sibling.filename().string()) ? temporaryKind : asideKind);
}

std::vector<velto::VeltoPage> removeStaleTemporaryFiles(const std::filesystem::path &folderURL,
                                                        const std::set<std::string> &pageFolders,
                                                        const RecordedPageVersions &recorded, velto::Date now,
                                                        velto::FileSystem &fileManager) {
    std::vector<velto::VeltoPage> copies;
    for (const auto &folder : pageFoldersWithWrites(folderURL, pageFolders)) {
        putBackFilesLeftAside(folder, now, fileManager);
        for (const auto &temporary : staleSiblingsIn(folder, temporaryKind, now, fileManager)) {
            try {
                if (auto copy = tidyStalePageTemporary(folderURL, temporary, recorded, now, fileManager)) {
                    copies.push_back(std::move(*copy));
                }
            } catch (const std::exception &) {
                // Left for a later load.
            }
        }
    }
    // The library's own metadata, which only this library writes: what a write never finished is in no one's words.
    for (const auto &folder : metadataFoldersWithWrites(folderURL)) {
        putBackFilesLeftAside(folder, now, fileManager);
        for (const auto &temporary : staleSiblingsIn(folder, temporaryKind, now, fileManager)) {
            try {
                removeUnchangedFile(temporary, fileManager);
            } catch (const velto::FileSystemError &) {
                // Left for a later load.
            }
        }
    }
    return copies;
}

} // namespace VeltoPageLibrary
