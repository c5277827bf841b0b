#pragma once

#include "library/unsaved/UnsavedTextFiles.h"
#include "model/CopyOnWriteText.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Typed text the store holds on no disk, written whole into files outside the Pages folder (which may refuse writes,
// or the page's size) while saves fail and at a quit whose final save failed, to be named at the next launch.
namespace velto {

class VeltoStore;

/// The text of a page that holds a change not on disk, shared with the store: taking it copies nothing, and the
/// store's later edits never change it, so it may be written from another thread.
struct VeltoUnsavedText {
    Uuid pageID;
    CopyOnWriteText text;
    /// The page's file, whose readers the kept file keeps; nothing for a page without one.
    std::optional<std::filesystem::path> pageFile;
    /// The checksum of what the store holds to be in the page's file, under the typed text; none for no file or an
    /// empty one. A later launch compares the file with it before it puts the text back.
    std::optional<std::string> pageFileChecksum = std::nullopt;
};

/// One file a page's text was kept in: what it holds, by checksum, so that it is only ever written over or removed
/// while it holds exactly that; and the version of the text, so that an unchanged text is not written again.
struct VeltoKeptText {
    std::filesystem::path file;
    std::optional<std::string> checksum;
    std::uint64_t textVersion = 0;
    /// The page and file checksum noted with the file, so that the note is written again only when they change.
    std::optional<VeltoPageLibrary::KeptTextPage> notedPage = std::nullopt;
};

/// The files texts were kept in, one a page however often its text is kept again, and why a text could not be kept.
struct VeltoKeptTexts {
    std::map<Uuid, VeltoKeptText> files;
    std::vector<std::string> failures;
    /// The pages whose text the last keep could not write, with why: that text is in no file, only in the page Velto
    /// holds (an earlier text of the page stays in its file of `files`, when it has one).
    std::map<Uuid, std::string> notKept;
};

/// Whether the last keep left typed text in no file.
inline bool lastKeepFailed(const VeltoKeptTexts &kept) {
    return !kept.notKept.empty();
}

/// The loaded pages that hold a change not on disk, the current page first; none while the library waits for its
/// recovery, which saves nothing.
std::vector<VeltoUnsavedText> unsavedTexts(const VeltoStore &store);

/// Whether a page holds typed text that is on no disk: a change whose save is still to come, or was refused.
bool holdsUnsavedText(const VeltoStore &store);

/// Writes each text into the file `kept` holds for its page, while that file still holds what was kept there, else
/// into a new file of `folder`, which `kept` then holds. A text kept unchanged before is not written again.
/// Failures are added to `kept`, and each page whose text could not be written is in `kept.notKept` until a keep of
/// it succeeds. Runs on any thread: it reads only the texts.
void keepUnsavedTexts(const std::vector<VeltoUnsavedText> &texts, FileSystem &fileSystem,
                      const std::filesystem::path &folder, Date now, VeltoKeptTexts &kept);

/// keepUnsavedTexts of the store's unsaved texts, on the store's thread.
void keepUnsavedTexts(const VeltoStore &store, FileSystem &fileSystem, const std::filesystem::path &folder, Date now,
                      VeltoKeptTexts &kept);

/// At a launch, puts the texts that earlier runs kept for pages of the store back into those pages (the newest text
/// of a page; see VeltoStore::takeKeptTextIntoPage), for the next save to write. Each file put back is held in `kept`
/// as its page's, so that withdrawKeptTexts takes it back once the text is saved, and a keep while saves still fail
/// writes over it. A file whose every line its page holds already goes at once; an older file of the same page goes
/// where the newer text holds every line of it. A text that cannot go back (its page gone, or held without its text)
/// is named to the user instead. Answers the pages the texts went back into. Never fails: what cannot be read stays.
std::vector<Uuid> bringKeptTextsHome(VeltoStore &store, FileSystem &fileSystem, const std::filesystem::path &folder,
                                     Date now, VeltoKeptTexts &kept);

/// Takes back the kept files once their texts are saved as pages: each file that still holds what was kept there is
/// removed and no longer named at the next launch; a file changed since (someone wrote into it) stays, and is named.
void withdrawKeptTexts(FileSystem &fileSystem, const std::filesystem::path &folder, VeltoKeptTexts &kept);

} // namespace velto
