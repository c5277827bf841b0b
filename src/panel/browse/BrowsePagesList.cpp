/*
 * Finds and lists the pages that Browse Pages shows. FoldedPageTexts keeps a case-folded NFC copy
 * of each page's visible text, keyed by page id. It folds the text a piece at a time, so the work
 * can stop at a deadline and resume later, and each change of text gives the entry a new version.
 * BrowseSearch walks a list of page ids within a time budget, scanning each folded text window by
 * window and remembering where it stopped. BrowsePagesList narrows the active pages to an optional
 * id filter, runs a search to its end, and builds rows, an empty state, and the actions and
 * guidance for a selected row.
 */
#include "panel/browse/BrowsePagesList.h"

#include "model/PageArchiveState.h"
#include "panel/menu/PagePreview.h"
#include "panel/menu/RelativeDates.h"
#include "panel/pages/ActivePages.h"
#include "platform/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace velto {
namespace {

// Whether a piece of text may start at `offset` (a lead byte beyond ASCII): the character there neither
// composes with its neighbours, nor folds into one that composes with what precedes it.
bool startsFreshPiece(std::string_view text, std::size_t offset) {
    // If ICU cannot give its NFC data, no non-ASCII character counts as a boundary, so a piece
    // then runs on to the next ASCII byte or the end of the text.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return false;
    }
    int32_t index = 0;
    UChar32 character = 0;
    // At most four bytes are read, the longest UTF-8 character, and never past the end of the
    // text.
    const int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size() - offset, 4));
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data() + offset), index, length, character);
    // A negative character means the bytes there are not well-formed UTF-8; a character that is
    // not inert may compose with a neighbour, so neither may start a piece.
    if (character < 0 || !nfc->isInert(character)) {
        return false;
    }
    // Folding can turn one character into another that joins with what precedes it, so the
    // boundary test uses the first folded character.
    icu::UnicodeString folded(character);
    folded.foldCase();
    return nfc->hasBoundaryBefore(folded.char32At(0));
}

// Only loaded content carries text that can name an original; any other content state gives no id.
std::optional<Uuid> loadedOriginalID(const VeltoPage &page) {
    if (const VeltoPageFileContent *loaded = page.content.asLoaded()) {
        return loaded->conflictOriginalPageID();
    }
    return std::nullopt;
}

/// A saved conflict copy: its text names an original, or its slug says so.
bool isConflictCandidate(const VeltoPage &page) {
    return loadedOriginalID(page).has_value() || page.fileSlug == "conflict-copy";
}

/// A page kept of one whose file was removed, emptied or could not be read.
bool isRecoveredPage(const VeltoPage &page) {
    // The conflict test comes first, so a page that is both a conflict copy and slugged
    // "recovered-page" counts only as a conflict candidate.
    return !isConflictCandidate(page) && page.fileSlug == "recovered-page";
}

} // namespace

// ---- folded texts ----

std::string FoldedPageTexts::fold(std::string_view text) {
    // The ASCII shortcut lowercases only A to Z and skips ICU and normalization altogether.
    if (text::isASCII(text)) {
        std::string folded(text);
        for (char &c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }
    // The text is brought to NFC before folding and again after it, because case folding can leave
    // text that is not in NFC; query and page texts then compare in one form.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text::nfc(text));
    unicode.foldCase();
    std::string folded;
    unicode.toUTF8String(folded);
    return text::nfc(folded);
}

// Starts at start + length and moves forward until a cut cannot split a character or a composing
// sequence. With length 8 in "abcdefghij", the byte at 8 is 'i' (ASCII), so the piece ends at 8. A
// start near the end gives the text's size.
std::size_t FoldedPageTexts::pieceEnd(std::string_view text, std::size_t start, std::size_t length) {
    std::size_t end = start + length;
    while (end < text.size()) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if (byte < 0x80) {
            return end; // ASCII never composes with what precedes it and folds to ASCII
        }
        // A byte whose top bits are not 10 is a lead byte, the only place a character can begin.
        if ((byte & 0xC0) != 0x80 && startsFreshPiece(text, end)) {
            return end;
        }
        end += 1;
    }
    return text.size();
}

// Looking the page up with [] creates a new entry with version 0, which is treated as stale. When
// the text differs from the copy kept, fold progress is cleared and the shared counter gives a
// fresh version, so a search that had covered the old text starts that page again.
FoldedPageTexts::Entry &FoldedPageTexts::entryFor(const VeltoPage &page) {
    std::string_view text = page.visibleTextView();
    Entry &entry = entries_[page.id];
    if (entry.version == 0 || entry.original != text) {
        entry.original.assign(text);
        entry.folded.clear();
        entry.foldedUpTo = 0;
        entry.version = ++lastVersion_;
    }
    return entry;
}

// Appends folded pieces from where the last call stopped. The deadline is checked only after a
// piece, and only while text remains, so each call folds at least one piece and a text fully
// folded never comes back unfinished. A null text means the folding should be resumed with another
// call.
FoldedPageTexts::Folding FoldedPageTexts::foldUntil(const VeltoPage &page,
                                                    std::chrono::steady_clock::time_point deadline) {
    Entry &entry = entryFor(page);
    const std::string_view text = entry.original;
    while (entry.foldedUpTo < text.size()) {
        const std::size_t end = pieceEnd(text, entry.foldedUpTo, pieceLength);
        entry.folded += fold(text.substr(entry.foldedUpTo, end - entry.foldedUpTo));
        entry.foldedUpTo = end;
        if (entry.foldedUpTo < text.size() && std::chrono::steady_clock::now() >= deadline) {
            return {nullptr, entry.version};
        }
    }
    return {&entry.folded, entry.version};
}

const std::string &FoldedPageTexts::folded(const VeltoPage &page) {
    // The farthest time point as deadline means folding never stops early, so the text pointer is
    // not null here.
    return *foldUntil(page, std::chrono::steady_clock::time_point::max()).text;
}

// Drops the cached folds of pages whose ids are not in keep; erase hands back the next iterator,
// so the loop stays valid.
void FoldedPageTexts::retain(const std::set<Uuid> &keep) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        entry = keep.count(entry->first) ? std::next(entry) : entries_.erase(entry);
    }
}

// ---- sliced search ----

void BrowseSearch::start(std::uint64_t generation, std::string query, std::vector<Uuid> pageIDs) {
    // Each call clears the matches and all progress, so a search can be reused for a new query or
    // page list.
    generation_ = generation;
    foldedQuery_ = FoldedPageTexts::fold(query);
    pageIDs_ = std::move(pageIDs);
    next_ = 0;
    searchedUpTo_ = 0;
    searchedVersion_ = 0;
    matches_.clear();
}

// Spends at most about budget of time and returns true only once every page id has been visited. A
// page id that no longer finds a page is passed over. When time runs out inside a page, next_ and
// searchedUpTo_ stay put, so the following call resumes in the same page.
bool BrowseSearch::step(const VeltoDocument &document, FoldedPageTexts &texts,
                        std::chrono::steady_clock::duration budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (next_ < pageIDs_.size()) {
        if (const VeltoPage *page = findPage(document, pageIDs_[next_])) {
            const FoldedPageTexts::Folding folding = texts.foldUntil(*page, deadline);
            // Stopping here without moving on keeps the page's place for the next step.
            if (folding.text == nullptr) {
                return false;
            }
            if (folding.version != searchedVersion_) {
                // The text changed since part of it was searched: from the start again.
                searchedUpTo_ = 0;
                searchedVersion_ = folding.version;
            }
            const PieceSearch found = searchPieces(*folding.text, deadline);
            if (found == PieceSearch::unfinished) {
                return false;
            }
            if (found == PieceSearch::found) {
                matches_.push_back(page->id);
            }
        }
        moveToNextPage();
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    return next_ >= pageIDs_.size();
}

// Consecutive windows start pieceLength apart and overlap by the query's length, so a match
// beginning anywhere in a piece lies whole in that piece's window. With a piece length of 4 and a
// 3-byte query, the windows cover bytes 0 to 6, then 4 to 10, then 8 to 14.
BrowseSearch::PieceSearch BrowseSearch::searchPieces(std::string_view folded,
                                                     std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // Each window reaches a query's length past its piece, so that a match across two pieces is found.
        const std::size_t end =
            std::min(folded.size(), searchedUpTo_ + FoldedPageTexts::pieceLength + foldedQuery_.size());
        if (folded.substr(searchedUpTo_, end - searchedUpTo_).find(foldedQuery_) != std::string_view::npos) {
            return PieceSearch::found;
        }
        // The window reached the end of the text, so no later window remains to search.
        if (end == folded.size()) {
            return PieceSearch::absent;
        }
        // searchedUpTo_ survives an unfinished return, so the next call goes on from this window.
        searchedUpTo_ += FoldedPageTexts::pieceLength;
        if (std::chrono::steady_clock::now() >= deadline) {
            return PieceSearch::unfinished;
        }
    }
}

// Keeps the pages in their given order and only drops those the search did not match.
void BrowseSearch::keepMatching(std::vector<const VeltoPage *> &pages) const {
    const std::set<Uuid> matching(matches_.begin(), matches_.end());
    std::erase_if(pages, [&](const VeltoPage *page) { return matching.count(page->id) == 0; });
}

// Version 0 never equals a fold's version, which starts at 1, so the next page's search always
// begins at its start.
void BrowseSearch::moveToNextPage() {
    next_ += 1;
    searchedUpTo_ = 0;
    searchedVersion_ = 0;
}

// ---- rows ----

void BrowsePagesList::removeFromFilter(const Uuid &id) {
    // Without a filter, all active pages are candidates and nothing is to erase.
    if (filter_) {
        filter_->erase(id);
    }
}

// Active pages in activity order, narrowed to the filter's ids when a review sets one.
std::vector<const VeltoPage *> BrowsePagesList::candidatePages() const {
    std::vector<const VeltoPage *> pages = activePagesByActivity(document_);
    if (filter_) {
        std::erase_if(pages, [this](const VeltoPage *page) { return filter_->count(page->id) == 0; });
    }
    return pages;
}

void BrowsePagesList::setRows(const std::vector<const VeltoPage *> &pages, const QString &query, Date now) {
    rows_.clear();
    const Uuid currentID = document_.currentPage.id;
    for (const VeltoPage *page : pages) {
        BrowsePageRow row;
        row.id = page->id;
        // A page whose content cannot be read gets a fixed preview instead of a title made from
        // its text.
        row.unavailable = page->content.asUnavailable() != nullptr;
        row.preview = row.unavailable
                          ? QStringLiteral("Can’t be read")
                          : QString::fromStdString(PagePreview::title(page->visibleTextView(), previewLength));
        row.detail = pageDetail(*page, now);
        row.conflictCandidate = isConflictCandidate(*page);
        row.originalPresent = originalOf(*page) != nullptr;
        row.namesItselfAsOriginal = loadedOriginalID(*page) == page->id;
        row.recovered = isRecoveredPage(*page);
        row.isCurrentPage = page->id == currentID;
        rows_.push_back(std::move(row));
    }
    // An earlier empty state is cleared, and a new one is set only when no row was made.
    emptyState_.reset();
    if (!rows_.empty()) {
        return;
    }
    // A review whose copies are still there but that the search narrowed to nothing is told as a search.
    if (filter_ && (query.trimmed().isEmpty() || candidatePages().empty())) {
        // Reached with a filter when the query is blank, or when none of the filtered pages is
        // active any more. For example, a review of two copies that were both archived elsewhere
        // says the copies are gone rather than that nothing matched.
        emptyState_ = {"doc.text.magnifyingglass", "No saved conflict copies",
                       "The saved copies may have been archived or deleted."};
    } else if (filter_) {
        // The review holds conflict copies or recovered pages, not pages at large: the search found none of those.
        emptyState_ = {"magnifyingglass",
                       guidanceOfReview(candidatePages()) == BrowseReviewGuidance::recoveredPage
                           ? "No matching recovered pages"
                           : "No matching conflict copies",
                       "Try a different word or phrase."};
    } else if (!query.trimmed().isEmpty()) {
        // Without a filter, a query that matched nothing is told apart from a library with no
        // active pages.
        emptyState_ = {"magnifyingglass", "No matching pages", "Try a different word or phrase."};
    } else {
        emptyState_ = {"doc.text", "No pages yet", "Start writing in Velto and your pages will appear here."};
    }
}

// Runs the whole search before returning, with one-hour slices repeated until step reports it
// done. folded_ is a member, so folds of unchanged pages are reused by the next reload.
void BrowsePagesList::reload(const QString &query, Date now) {
    std::vector<const VeltoPage *> pages = candidatePages();
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) {
        BrowseSearch search;
        search.start(0, trimmed.toStdString(), identifiersOf(pages));
        while (!search.step(document_, folded_, std::chrono::hours(1))) {
        }
        search.keepMatching(pages);
    }
    setRows(pages, trimmed, now);
}

// A linear scan over the rows; an id with no row gives nullopt.
std::optional<std::size_t> BrowsePagesList::rowOf(const Uuid &id) const {
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].id == id) {
            return index;
        }
    }
    return std::nullopt;
}

// Works only from the id named in loaded content, so an unloaded copy has no original; a named id
// that finds no page also gives null.
const VeltoPage *BrowsePagesList::originalOf(const VeltoPage &copy) const {
    std::optional<Uuid> originalID = loadedOriginalID(copy);
    if (!originalID || *originalID == copy.id) {
        return nullptr; // a copy that names itself is no version of another page
    }
    return findPage(document_, *originalID);
}

BrowsePagesList::Availability BrowsePagesList::availability(std::optional<std::size_t> selectedRow) const {
    if (!selectedRow || *selectedRow >= rows_.size()) {
        // A missing or out-of-range selection gives a default-constructed Availability.
        return {};
    }
    const BrowsePageRow &row = rows_[*selectedRow];
    Availability availability;
    availability.open = !row.unavailable;
    availability.keepBoth = row.conflictCandidate && !row.unavailable;
    availability.keepCurrentOrUseSaved = row.originalPresent && !row.unavailable;
    return availability;
}

// A selected row decides alone, and only there does a copy that names itself change the guidance.
// Without a selection, the rows give recoveredPage only when every one is recovered; no rows defer
// to the candidate pages.
BrowseReviewGuidance BrowsePagesList::guidance(std::optional<std::size_t> selectedRow) const {
    auto guidanceOf = [](const BrowsePageRow &row) {
        if (row.namesItselfAsOriginal) {
            return BrowseReviewGuidance::copyNamesItself;
        }
        return row.recovered ? BrowseReviewGuidance::recoveredPage : BrowseReviewGuidance::chooseVersion;
    };
    if (selectedRow && *selectedRow < rows_.size()) {
        return guidanceOf(rows_[*selectedRow]);
    }
    if (rows_.empty()) {
        // A search that hides every row leaves the review what it is: its pages are still the ones it explains.
        return guidanceOfReview(candidatePages());
    }
    for (const BrowsePageRow &row : rows_) {
        if (!row.recovered) {
            return BrowseReviewGuidance::chooseVersion;
        }
    }
    return BrowseReviewGuidance::recoveredPage;
}

// An empty list falls back to chooseVersion; recoveredPage needs every page to be recovered.
BrowseReviewGuidance BrowsePagesList::guidanceOfReview(const std::vector<const VeltoPage *> &pages) {
    if (pages.empty()) {
        return BrowseReviewGuidance::chooseVersion;
    }
    for (const VeltoPage *page : pages) {
        if (!isRecoveredPage(*page)) {
            return BrowseReviewGuidance::chooseVersion;
        }
    }
    return BrowseReviewGuidance::recoveredPage;
}

// Puts a label for the page's kind, or for it being the current page, before the update date,
// joined by " · ". The date is updatedAt, or createdAt for a page never updated.
QString BrowsePagesList::pageDetail(const VeltoPage &page, Date now) const {
    if (page.content.asUnavailable() != nullptr) {
        // Linux folders have no download state: such a page's file is there but cannot be read, and is left alone.
        return QStringLiteral("Velto can’t read this page’s file and leaves it as it is");
    }
    QString label;
    if (isConflictCopy(page)) {
        if (const VeltoPage *original = originalOf(page)) {
            label = QStringLiteral("Saved version of “") +
                    QString::fromStdString(PagePreview::title(original->visibleTextView(), previewLength)) +
                    QStringLiteral("”");
        } else {
            label = QStringLiteral("Saved conflict copy");
        }
    } else if (page.fileSlug == "recovered-page") {
        label = QStringLiteral("Recovered after its file was removed, or could no longer be read or changed");
    } else if (page.id == document_.currentPage.id) {
        label = QStringLiteral("Current page");
    }
    const QString date = QStringLiteral("Updated ") +
                         RelativeDates::fullRelativeDescription(page.updatedAt.value_or(page.createdAt), now);
    // A page with no label shows only its date.
    return label.isEmpty() ? date : label + QStringLiteral(" · ") + date;
}

} // namespace velto
