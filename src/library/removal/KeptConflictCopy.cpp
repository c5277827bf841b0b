#include "library/removal/KeptConflictCopy.h"

#include "library/folder/CopyPermissions.h"
#include "library/folder/PageFileNaming.h"
#include "library/removal/FileRemoval.h"
#include "model/Page.h"
#include "platform/Text.h"

#include <string_view>

namespace VeltoPageLibrary {

namespace {

velto::VeltoPage conflictCopyOf(const std::string &text, velto::Date now,
                                const std::optional<velto::Uuid> &originOfUnnamedText) {
    auto content = velto::VeltoPageFileContent::parse(text);
    auto origin = content.veltoPageID();
    if (!origin) {
        origin = content.conflictOriginalPageID() ? content.conflictOriginalPageID() : originOfUnnamedText;
    }
    content.writeVeltoMetadata(std::nullopt, content.isArchived(), origin);
    velto::VeltoPage copy;
    copy.id = velto::Uuid::random();
    copy.createdAt = now;
    copy.updatedAt = now;
    copy.fileSlug = "conflict-copy";
    copy.archivedAt = content.isArchived() ? std::optional<velto::Date>(now) : std::nullopt;
    copy.content = velto::VeltoPageContent::loaded(std::move(content));
    return copy;
}

} // namespace

std::optional<velto::VeltoPage> keepAsConflictCopy(const std::filesystem::path &file, const std::string &text,
                                                   velto::Date now, velto::FileSystem &fileManager,
                                                   const std::optional<velto::Uuid> &originOfUnnamedText,
                                                   const std::optional<std::filesystem::path> &pageFile) {
    if (!velto::text::isValidUTF8(text)) {
        return std::nullopt;
    }
    velto::VeltoPage copy = conflictCopyOf(text, now, originOfUnnamedText);
    auto url = file.parent_path() / pageFileName(namingRecord(copy));
    // As private as the file whose words it keeps, and as its page is now: a leftover written while the page was open
    // to others, kept after its owner made the page private (0600), made a 0644 copy of the page's words.
    velto::NewFilePermissions permissions = permissionsOfACopy(file, fileManager);
    if (pageFile) {
        permissions = *permissions & *permissionsOfACopy(*pageFile, fileManager);
    }
    if (fileManager.replaceIfUnchanged(url, copy.persistedFileText().text.view(), std::nullopt, permissions) !=
        velto::ReplacementOutcome::replaced) {
        return std::nullopt; // another program made a file of that name meanwhile: the file stays
    }
    removeIfHolding(file, text, fileManager);
    return copy;
}

void nameByWhereItLies(velto::VeltoPage &copy, const std::filesystem::path &file,
                       const std::filesystem::path &pagesFolder) {
    const std::filesystem::path folder = file.parent_path().lexically_relative(pagesFolder);
    if (folder.empty() || folder == "." || *folder.begin() == "..") {
        return; // directly in the Pages folder, where the name its date and identifier give it puts it
    }
    copy.relativeFilePath = (folder / pageFileName(namingRecord(copy))).generic_string();
}

bool isKeptFileName(const std::filesystem::path &path) {
    const std::string stem = path.stem().string();
    const std::string_view opening = " (kept ";
    constexpr std::size_t digits = 6;
    if (stem.size() < opening.size() + digits + 1 || !stem.ends_with(')')) {
        return false;
    }
    const std::size_t start = stem.size() - 1 - digits - opening.size();
    if (stem.compare(start, opening.size(), opening) != 0) {
        return false;
    }
    for (std::size_t index = start + opening.size(); index < stem.size() - 1; ++index) {
        char character = stem[index];
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace VeltoPageLibrary
