#include "store/UnsavedTexts.h"

#include "library/folder/PageFileNaming.h"
#include "library/removal/FileRemoval.h"
#include "library/removal/LinesThePageLacks.h"
#include "library/unsaved/UnsavedTextFiles.h"
#include "model/ContentChecksum.h"
#include "platform/FilePermissions.h"
#include "store/PendingEdits.h"
#include "store/Store.h"

namespace velto {
namespace {

/// A kept file is read back whole to be proven: it may hold a text typed past the largest page file.
constexpr std::size_t largestKeptFileBytes = 4 * largestReadableFileBytes;

/// Writes the text over the kept file while that holds exactly what was kept there; false when it holds anything
/// else (someone wrote into it, or it is gone), which stays as it is.
bool replaceKeptFile(FileSystem &fileSystem, const VeltoKeptText &kept, std::string_view text) {
    std::string bytes;
    try {
        bytes = fileSystem.readFile(kept.file, largestKeptFileBytes);
    } catch (const FileSystemError &) {
        return false; // gone, or no longer a file to read: the text goes into a new one
    }
    if (contentChecksum(bytes) != kept.checksum) {
        return false;
    }
    return fileSystem.replaceIfUnchanged(kept.file, text, bytes) == ReplacementOutcome::replaced;
}

/// Notes the kept file as its page's text. The text is kept whether or not that succeeds: without the note it is
/// named at the next launch instead of put back.
void notePageOfKeptText(FileSystem &fileSystem, const std::filesystem::path &folder, VeltoKeptText &keeping) {
    try {
        VeltoPageLibrary::notePageOfKeptText(fileSystem, folder, keeping.file, *keeping.notedPage);
    } catch (const FileSystemError &) {
        keeping.notedPage.reset(); // tried again at the next keep
    }
}

/// The whole text of a kept file; nothing when it cannot be read now.
std::optional<std::string> keptFileText(FileSystem &fileSystem, const std::filesystem::path &file) {
    try {
        return fileSystem.readFile(file, largestKeptFileBytes);
    } catch (const FileSystemError &) {
        return std::nullopt;
    }
}

/// Names the file to the user instead of putting it back; one whose notes cannot be written now is tried again at the
/// next launch.
void nameInstead(FileSystem &fileSystem, const std::filesystem::path &folder, const std::filesystem::path &file) {
    try {
        VeltoPageLibrary::nameInsteadOfBringingBack(fileSystem, folder, file);
    } catch (const std::exception &) {
    }
}

/// Removes a kept file whose every line `pageText` holds, while the file still holds `text`, and forgets it;
/// otherwise it is named to the user.
void removeIfHeldOrName(FileSystem &fileSystem, const std::filesystem::path &folder, const std::filesystem::path &file,
                        std::string_view text, std::string_view pageText) {
    try {
        auto removal = VeltoPageLibrary::removeIfThePageHoldsEveryLine(file, text, pageText, false, fileSystem);
        if (removal && *removal != ProvenRemovalOutcome::kept) {
            VeltoPageLibrary::forgetUnsavedTextFile(fileSystem, folder, file);
        } else {
            VeltoPageLibrary::nameInsteadOfBringingBack(fileSystem, folder, file);
        }
    } catch (const std::exception &) {
        // Left as it is: noted as its page's, it is tried again at the next launch.
    }
}

/// The page's text as the store holds it; nothing for a page not held with its text.
std::optional<std::string_view> heldText(const VeltoStore &store, const Uuid &pageID) {
    const VeltoPage *page = findPage(store.document(), pageID);
    const VeltoPageFileContent *content = page != nullptr ? page->content.asLoaded() : nullptr;
    if (content == nullptr) {
        return std::nullopt;
    }
    return content->body.text();
}

} // namespace

std::vector<VeltoUnsavedText> unsavedTexts(const VeltoStore &store) {
    std::vector<VeltoUnsavedText> texts;
    if (store.loadState().recoveryIssue() != nullptr) {
        return texts;
    }
    auto take = [&](const VeltoPage &page) {
        const VeltoPageFileContent *content = page.content.asLoaded();
        // A page whose only change is its archive flag holds nothing typed: its text is in its file already.
        const bool typedInto = hasPendingChange(store.mutations(), page.id) &&
                               !store.mutations().archiveMetadataPageRevisions.contains(page.id);
        if (content != nullptr && !content->body.text().empty() && typedInto) {
            auto baseline = store.pageBaselines().find(page.id);
            texts.push_back({page.id, content->body,
                             store.folderURL() / VeltoPageLibrary::pageFileName(VeltoPageLibrary::namingRecord(page)),
                             baseline != store.pageBaselines().end() ? baseline->second.checksum : std::nullopt});
        }
    };
    take(store.document().currentPage);
    for (const VeltoPage &page : store.document().pages) {
        take(page);
    }
    return texts;
}

bool holdsUnsavedText(const VeltoStore &store) {
    return !unsavedTexts(store).empty();
}

void keepUnsavedTexts(const std::vector<VeltoUnsavedText> &texts, FileSystem &fileSystem,
                      const std::filesystem::path &folder, Date now, VeltoKeptTexts &kept) {
    for (const VeltoUnsavedText &unsaved : texts) {
        const std::string_view text = unsaved.text.text();
        auto previous = kept.files.find(unsaved.pageID);
        if (previous != kept.files.end() && previous->second.textVersion == unsaved.text.version()) {
            continue;
        }
        try {
            VeltoKeptText keeping;
            keeping.checksum = contentChecksum(text);
            keeping.textVersion = unsaved.text.version();
            keeping.notedPage = VeltoPageLibrary::KeptTextPage{unsaved.pageID, unsaved.pageFileChecksum};
            const bool replaced = previous != kept.files.end() && replaceKeptFile(fileSystem, previous->second, text);
            if (replaced) {
                keeping.file = previous->second.file;
                if (previous->second.notedPage != keeping.notedPage) {
                    notePageOfKeptText(fileSystem, folder, keeping);
                }
            } else {
                if (previous != kept.files.end()) {
                    // Someone wrote into the earlier file (or took it): it is theirs now, named, never put back.
                    nameInstead(fileSystem, folder, previous->second.file);
                }
                std::optional<std::filesystem::perms> pagePermissions;
                if (unsaved.pageFile) {
                    pagePermissions = filePermissions(*unsaved.pageFile);
                }
                keeping.file = VeltoPageLibrary::keepUnsavedText(fileSystem, folder, text, now, pagePermissions,
                                                                 keeping.notedPage);
            }
            kept.files.insert_or_assign(unsaved.pageID, std::move(keeping));
            kept.notKept.erase(unsaved.pageID);
        } catch (const std::exception &error) {
            kept.failures.emplace_back(error.what());
            kept.notKept.insert_or_assign(unsaved.pageID, error.what());
        }
    }
}

void keepUnsavedTexts(const VeltoStore &store, FileSystem &fileSystem, const std::filesystem::path &folder, Date now,
                      VeltoKeptTexts &kept) {
    keepUnsavedTexts(unsavedTexts(store), fileSystem, folder, now, kept);
}

std::vector<Uuid> bringKeptTextsHome(VeltoStore &store, FileSystem &fileSystem, const std::filesystem::path &folder,
                                     Date now, VeltoKeptTexts &kept) {
    std::vector<VeltoPageLibrary::KeptTextOfPage> noted;
    try {
        noted = VeltoPageLibrary::keptTextsOfPages(fileSystem, folder);
    } catch (const std::exception &) {
        return {}; // the notes cannot be read now: the files stay for a later launch
    }
    // The files of each page, oldest first: the newest text is the page's latest.
    std::map<Uuid, std::vector<VeltoPageLibrary::KeptTextOfPage>> byPage;
    for (VeltoPageLibrary::KeptTextOfPage &file : noted) {
        byPage[file.page.pageID].push_back(std::move(file));
    }
    std::vector<Uuid> broughtHome;
    for (const auto &[pageID, files] : byPage) {
        const VeltoPageLibrary::KeptTextOfPage &newest = files.back();
        std::optional<std::string> text = keptFileText(fileSystem, newest.file);
        if (!text) {
            continue;
        }
        // What the older files are held against: the text as it goes back, or the page's when it does not.
        std::optional<std::string_view> heldAgainst = heldText(store, pageID);
        if (text->size() >= largestReadableFileBytes) {
            heldAgainst.reset(); // more than a page's file may take: the user takes out what they need
            nameInstead(fileSystem, folder, newest.file);
        } else if (heldAgainst && !VeltoPageLibrary::holdsLinesThePageLacks(*text, *heldAgainst, false)) {
            // Every line is in the page already (put there by hand, say): nothing to bring back.
            removeIfHeldOrName(fileSystem, folder, newest.file, *text, *heldAgainst);
        } else if (const VeltoKeptTextTaken taken =
                       store.takeKeptTextIntoPage(pageID, *text, newest.page.fileChecksum, now);
                   taken != VeltoKeptTextTaken::notHeld) {
            // Held as the page's kept file, taken back once saved; a copy beside the page is saved with the next
            // save, which writes nothing into the page itself.
            const VeltoPage *page = findPage(store.document(), pageID);
            kept.files.insert_or_assign(pageID, VeltoKeptText{newest.file, contentChecksum(*text),
                                                              page->content.asLoaded()->body.version(), newest.page});
            broughtHome.push_back(pageID);
            heldAgainst = *text;
        } else {
            heldAgainst.reset();
            nameInstead(fileSystem, folder, newest.file);
        }
        for (std::size_t older = 0; older + 1 < files.size(); ++older) {
            if (!heldAgainst) {
                nameInstead(fileSystem, folder, files[older].file);
            } else if (std::optional<std::string> olderText = keptFileText(fileSystem, files[older].file)) {
                removeIfHeldOrName(fileSystem, folder, files[older].file, *olderText, *heldAgainst);
            }
        }
    }
    return broughtHome;
}

void withdrawKeptTexts(FileSystem &fileSystem, const std::filesystem::path &folder, VeltoKeptTexts &kept) {
    for (const auto &[pageID, keptText] : kept.files) {
        const std::optional<std::string> &checksum = keptText.checksum;
        auto holdsTheKeptText = [&checksum](std::string_view bytes) { return contentChecksum(bytes) == checksum; };
        try {
            if (VeltoPageLibrary::removeIfProven(keptText.file, holdsTheKeptText, fileSystem, {}, nullptr,
                                                 largestKeptFileBytes) != ProvenRemovalOutcome::kept) {
                VeltoPageLibrary::forgetUnsavedTextFile(fileSystem, folder, keptText.file);
            } else {
                // Written into since: the user's file now, named, and never put back into the page.
                VeltoPageLibrary::nameInsteadOfBringingBack(fileSystem, folder, keptText.file);
            }
        } catch (const std::exception &error) {
            kept.failures.emplace_back(error.what()); // the file stays, and is named as a kept file
        }
    }
    kept.files.clear();
    kept.notKept.clear(); // the texts are in their pages
}

} // namespace velto
