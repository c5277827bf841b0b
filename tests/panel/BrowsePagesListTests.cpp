/*
 * Tests the page list model behind the Browse Pages window and the sliced search it runs. A
 * Library fixture puts pages into an in-memory store, builds a BrowsePagesList over the store's
 * document, and prints either its rows or its empty state as text. Each list test calls reload
 * with a query and a fixed time, sometimes after setFilter narrows the list to a set of page ids
 * for a review. Then it checks rows, availability, guidance or the empty state. The BrowseSearch
 * tests call start, then step with a time budget until step reports the search done, sharing one
 * FoldedPageTexts cache across searches.
 */
#include "BrowsePagesTestLibrary.h"
#include "PanelTestSupport.h"

#include "panel/browse/BrowsePagesList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so that the relative times in the expected details stay stable: a page stamped
// now - 3min reads "Updated 3 minutes ago".
const Date now = dateFromSecondsSince1970(1'780'000'000);

using testing::copyOf;
using testing::numbered;
using testing::page;

// Base classes are built before members, so the store is already filled when list is made over
// store->document().
struct Library : testing::BrowsePagesLibrary {
    explicit Library(VeltoPage current, std::vector<VeltoPage> others = {})
        : BrowsePagesLibrary(std::move(current), std::move(others))
        , list(std::make_unique<BrowsePagesList>(store->document())) {}
    /// "preview | detail" per row, or the empty state's title.
    std::string shown() const {
        // An empty state takes precedence over rows; when one is set, no row is printed even if
        // rows() holds any.
        if (const auto &empty = list->emptyState()) {
            return "empty: " + empty->title.toStdString() + " / " + empty->symbolName.toStdString();
        }
        std::string out;
        // Every row ends in a newline, which is why each expected string below ends in "\n".
        for (const BrowsePageRow &row : list->rows()) {
            out += row.preview.toStdString() + " | " + row.detail.toStdString() + "\n";
        }
        return out;
    }
    std::unique_ptr<BrowsePagesList> list;
};

// The unfiltered list puts the current page first, marked "Current page", and then the others
// newest first. Groceries (1 hour) comes before École (2 hours). An empty text shows as "Untitled
// page", and the leading "# " of a heading is not part of the preview.
TEST(BrowsePagesList, RowsSearchAndEmptyStates) {
    Library library(page(1, "", now - 3min),
                    {page(2, "# École d'été\nla rentrée", now - 2h), page(3, "Groceries\nmilk", now - 1h)});
    library.list->reload("", now);
    EXPECT_EQ(library.shown(), "Untitled page | Current page · Updated 3 minutes ago\n"
                               "Groceries | Updated 1 hour ago\n"
                               "École d'été | Updated 2 hours ago\n");
    struct Case {
        const char *query;
        std::string shown;
    };
    // A query of spaces counts as no query. Matching ignores case and accents, decomposed or
    // composed. A query holding a newline still finds the page whose two lines it spans. A query
    // that finds nothing gives the search's empty state.
    const Case cases[] = {
        {"   ", "Untitled page | Current page · Updated 3 minutes ago\nGroceries | Updated 1 hour ago\n"
                "École d'été | Updated 2 hours ago\n"},
        {"MILK", "Groceries | Updated 1 hour ago\n"},
        {"ÉCOLE", "École d'été | Updated 2 hours ago\n"},
        {"e\u0301te\u0301", "École d'été | Updated 2 hours ago\n"}, // decomposed accents meet composed ones
        {"Groceries\nmilk", "Groceries | Updated 1 hour ago\n"},
        {"nowhere", "empty: No matching pages / magnifyingglass"},
    };
    // One list is reloaded for every case, so each reload must replace the rows of the one before
    // rather than narrow them.
    for (const Case &c : cases) {
        library.list->reload(QString::fromUtf8(c.query), now);
        EXPECT_EQ(library.shown(), c.shown) << c.query;
    }
}

// The filter names id 9, which no page has. The review's own empty state is shown both without and
// with a query, never the search's "No matching pages".
TEST(BrowsePagesList, AnEmptyLibraryAndAVanishedReview) {
    Library library(page(1, "", now));
    library.list->setFilter(std::set<Uuid>{numbered(9)});
    library.list->reload("", now);
    EXPECT_EQ(library.shown(), "empty: No saved conflict copies / doc.text.magnifyingglass");
    library.list->reload("anything", now);
    EXPECT_EQ(library.shown(), "empty: No saved conflict copies / doc.text.magnifyingglass");
}

/// A page kept of one whose file was removed, emptied or could not be read.
VeltoPage recoveredPage(int number, const std::string &text) {
    // Setting fileSlug to "recovered-page" is what the review cases below expect to make the list
    // treat the page as recovered rather than as a conflict copy.
    VeltoPage recovered = page(number, text, now - 1h);
    recovered.fileSlug = "recovered-page";
    return recovered;
}

// The search found none of what the review holds: it names what it looked for, not pages at large.
TEST(BrowsePagesList, AReviewThatOnlyTheSearchEmptiedSaysSo) {
    Library library(page(1, "Notes", now),
                    {page(2, copyOf(1, "Notes theirs"), now - 1h), recoveredPage(3, "Kept text")});
    struct Case {
        const char *review;
        std::set<Uuid> pages;
        std::string shown;
    };
    // The empty title names the kind of page the review holds. A review that mixes a conflict copy
    // with a recovered page is worded as one of conflict copies.
    const Case cases[] = {
        {"conflict copies", {numbered(2)}, "empty: No matching conflict copies / magnifyingglass"},
        {"recovered pages", {numbered(3)}, "empty: No matching recovered pages / magnifyingglass"},
        {"copies and recovered pages",
         {numbered(2), numbered(3)},
         "empty: No matching conflict copies / magnifyingglass"},
    };
    for (const Case &c : cases) {
        library.list->setFilter(c.pages);
        library.list->reload("nowhere", now);
        EXPECT_EQ(library.shown(), c.shown) << c.review;
        // Whatever the review holds, a search that emptied it gives the same hint.
        EXPECT_EQ(library.list->emptyState()->message, "Try a different word or phrase.") << c.review;
    }
}

// Page 4 is a copy of id 99, which the library lacks, so it is an orphan. Page 5 is outside the
// filter and never listed.
TEST(BrowsePagesList, ConflictReviewRowsAndWhatEachAllows) {
    VeltoPage orphan = page(4, copyOf(99, "Orphan copy\n"), now - 3h);
    Library library(page(1, "Notes\nmine", now - 1min),
                    {page(2, copyOf(1, "Notes\ntheirs\n"), now - 1h), orphan, page(5, "Unrelated", now)});
    library.list->setFilter(std::set<Uuid>{numbered(2), numbered(4)});
    library.list->reload("", now);
    // A copy of the current page is previewed by the current page's title and described as its
    // saved version; the orphan is only a "Saved conflict copy".
    EXPECT_EQ(library.shown(), "Notes | Saved version of “Notes” · Updated 1 hour ago\n"
                               "Orphan copy | Saved conflict copy · Updated 3 hours ago\n");
    using Availability = BrowsePagesList::Availability;
    // The orphan differs from the copy of the current page only in its third flag. A row index
    // past the end, or no selection at all, gives an Availability with every flag false.
    EXPECT_EQ(library.list->availability(0), (Availability{true, true, true}));
    EXPECT_EQ(library.list->availability(1), (Availability{true, true, false}));
    EXPECT_EQ(library.list->availability(2), Availability{});
    EXPECT_EQ(library.list->availability(std::nullopt), Availability{});

    // With page 2 gone from the filter, the orphan moves up to row 0 on the next reload.
    library.list->removeFromFilter(numbered(2));
    library.list->reload("", now);
    EXPECT_EQ(library.list->rowOf(numbered(4)), std::optional<std::size_t>(0));
}

// A recovered page is no version of another: its review says why it exists, never that both versions were kept, also
// while a search hides its rows.
TEST(BrowsePagesList, AReviewExplainsWhatItsPagesAre) {
    // Page 5 is a copy that names its own id as its original.
    Library library(page(1, "Notes", now),
                    {recoveredPage(2, "Kept text"), recoveredPage(3, "More kept text"),
                     page(4, copyOf(1, "Notes theirs"), now - 2h), page(5, copyOf(5, "Names itself"), now - 3h)});
    using enum BrowseReviewGuidance;
    struct Case {
        const char *review;
        std::set<Uuid> pages;
        std::optional<std::size_t> selected;
        BrowseReviewGuidance guidance;
        const char *search = "";
    };
    // Guidance follows the pages in the filter, not the rows a search leaves. A recovered-page
    // review keeps its guidance even when "nowhere" hides every row. A mix that holds a conflict
    // copy, or a filter whose pages are all gone, gives chooseVersion. Only a selected self-naming
    // copy gives copyNamesItself.
    const Case cases[] = {
        {"one recovered page", {numbered(2)}, std::nullopt, recoveredPage},
        {"recovered pages", {numbered(2), numbered(3)}, std::nullopt, recoveredPage},
        {"a recovered page selected", {numbered(2), numbered(3)}, 1, recoveredPage},
        {"a recovered page the search hides", {numbered(2)}, std::nullopt, recoveredPage, "nowhere"},
        {"recovered pages narrowed to one", {numbered(2), numbered(3)}, std::nullopt, recoveredPage, "more"},
        {"a conflict copy", {numbered(4)}, std::nullopt, chooseVersion},
        {"a conflict copy selected", {numbered(4)}, 0, chooseVersion},
        {"a conflict copy the search hides", {numbered(4)}, std::nullopt, chooseVersion, "nowhere"},
        {"a mixed review the search hides", {numbered(2), numbered(4)}, std::nullopt, chooseVersion, "nowhere"},
        {"a copy naming itself selected", {numbered(4), numbered(5)}, 1, copyNamesItself},
        {"a vanished review", {numbered(9)}, std::nullopt, chooseVersion},
        {"a vanished review searched", {numbered(9)}, std::nullopt, chooseVersion, "kept"},
    };
    for (const Case &c : cases) {
        library.list->setFilter(c.pages);
        library.list->reload(c.search, now);
        EXPECT_EQ(library.list->guidance(c.selected), c.guidance) << c.review;
    }
}

TEST(BrowsePagesList, LongFirstLinesAreCappedAndDownloadingPagesCannotBeOpened) {
    VeltoPage downloading = page(2, "", now);
    downloading.content = VeltoPageContent::unavailable(VeltoUnavailablePageSummary{});
    // A current page of 2 MiB of one letter, next to a page whose content is unavailable, as it is
    // while its file downloads.
    Library library(page(1, std::string(2 * 1024 * 1024, 'x'), now), {downloading});
    library.list->reload("", now);
    ASSERT_EQ(library.list->rows().size(), 2U);
    const BrowsePageRow &current = library.list->rows()[*library.list->rowOf(numbered(1))];
    // The preview is cut to one character more than previewLength, however long the first line is.
    EXPECT_EQ(current.preview.size(), static_cast<qsizetype>(BrowsePagesList::previewLength + 1));
    const std::size_t downloadingRow = *library.list->rowOf(numbered(2));
    // An unavailable page gets a fixed preview and detail in place of its text, and its row cannot
    // be opened.
    EXPECT_EQ(library.list->rows()[downloadingRow].preview, "Can’t be read");
    EXPECT_EQ(library.list->rows()[downloadingRow].detail, "Velto can’t read this page’s file and leaves it as it is");
    EXPECT_FALSE(library.list->availability(downloadingRow).open);
}

// Twenty pages alternate between "even page" and an odd one holding "ÄPFEL", so a lowercase
// "äpfel" must match exactly the ten odd ones through case folding.
TEST(BrowseSearch, RunsInSlicesAndFoldsEachTextOnce) {
    VeltoDocument document;
    std::vector<Uuid> ids;
    for (int number = 0; number < 20; ++number) {
        document.pages.push_back(page(10 + number, number % 2 ? "Odd ÄPFEL page" : "even page", now));
        ids.push_back(numbered(10 + number));
    }
    FoldedPageTexts texts;
    BrowseSearch search;
    search.start(7, "äpfel", ids);
    // slices starts at 1 to count the final step, the one that returns true. With a zero budget
    // each step searches one page, so twenty pages take twenty slices.
    int slices = 1;
    while (!search.step(document, texts, 0ms)) { // a zero budget: one page per slice
        slices += 1;
    }
    EXPECT_EQ(slices, 20);
    // The generation passed to start is reported back unchanged, so a caller can tell which query
    // these matches belong to.
    EXPECT_EQ(search.generation(), 7U);
    EXPECT_EQ(search.matches().size(), 10U);

    // A changed text is folded again; an unchanged one comes from the cache.
    const std::string *cached = &texts.folded(document.pages[0]);
    EXPECT_EQ(&texts.folded(document.pages[0]), cached);
    // Page 0 was "even page". It now holds ÄPFEL, so the next search finds eleven pages, which
    // only holds if its changed text is folded afresh.
    document.pages[0].content = VeltoPageContent::loaded(VeltoPageFileContent::parse("Now with ÄPFEL"));
    search.start(8, "ÄPFEL", ids);
    while (!search.step(document, texts, 1s)) {
    }
    EXPECT_EQ(search.matches().size(), 11U);
    texts.retain({});
    // Folding is full case folding: "ß" becomes "ss", so the folded text can be longer than the
    // original.
    EXPECT_EQ(FoldedPageTexts::fold("Straße"), "strasse");
}

/// A page of several pieces is folded and searched over several slices; a match across two pieces is found,
/// and a page that changes or goes between slices is searched as it is now.
TEST(BrowseSearch, ALongPageTakesManySlicesAndFollowsItsChanges) {
    // The text is built so that "Zwölf" begins four bytes before the first piece boundary. It is
    // six bytes long with the two-byte "ö", so the match straddles two pieces. With more than four
    // pieces in all, the page alone needs more than four slices.
    const std::size_t boundary = FoldedPageTexts::pieceLength;
    const std::string longText = std::string(boundary - 5, 'a') + " Zwölf ÄPFEL " + std::string(3 * boundary, 'b');
    VeltoDocument document;
    document.currentPage = page(1, longText, now);
    document.pages = {page(2, "zwölf äpfel", now)};

    FoldedPageTexts texts;
    BrowseSearch search;
    // Id 3 is in no page, so it is passed over and never matched.
    search.start(1, "ZWÖLF äpfel", {numbered(1), numbered(2), numbered(3)});
    int slices = 1;
    while (!search.step(document, texts, 0ms)) {
        slices += 1;
    }
    EXPECT_GT(slices, 4);
    EXPECT_EQ(search.matches(), (std::vector<Uuid>{numbered(1), numbered(2)})) << "a page not in the library is passed";

    // With a zero budget, the first step folds and searches only the first piece of page 1, which
    // is all "a", so the search is not done yet.
    search.start(2, "c", {numbered(1), numbered(2)});
    EXPECT_FALSE(search.step(document, texts, 0ms)) << "the first piece holds no match";
    // Between slices, page 1 becomes all "c" and page 2 leaves the document. The remaining steps
    // search the content as it is now, so page 1 matches and the vanished page 2 is skipped.
    document.currentPage.content =
        VeltoPageContent::loaded(VeltoPageFileContent::parse(std::string(2 * boundary, 'c')));
    document.pages.clear();
    while (!search.step(document, texts, 0ms)) {
    }
    EXPECT_EQ(search.matches(), std::vector<Uuid>{numbered(1)});
}

/// Folding a text piece by piece gives what folding it whole gives, wherever the pieces would be cut.
TEST(FoldedPageTexts, PiecesFoldAsTheWholeText) {
    // Each text holds sequences that folding or normalisation treats as a unit, so a careless cut
    // inside one would fold differently from the whole text.
    const std::string texts[] = {
        "E\u0301TE\u0301 Straße ÉTÉ",                    // decomposed accents next to their letters
        "a\u0328\u0301\u0323 \u1E00\u0300 \u01C4\u01C5", // marks in non-canonical order, digraphs
        "\u1112\u1161\u11AB\u1100\u1173\u11AF",          // conjoining Hangul jamo compose into syllables
        "漢字かな\u304B\u3099ΣΑΣ ﬃ İ",                   // a voiced kana mark, final sigma, ligature, dotted I
        "\u0B47\u0B3E\u0DD9\u0DCF",                      // vowel signs that compose with their neighbour
    };
    for (const std::string &text : texts) {
        const std::string whole = FoldedPageTexts::fold(text);
        // Every piece length from 1 byte up to one byte less than the text is tried. pieceEnd may
        // move a cut so that no unit is split, but the concatenated folded pieces must equal the
        // folded whole.
        for (std::size_t length = 1; length < text.size(); ++length) {
            std::string pieces;
            for (std::size_t start = 0; start < text.size();) {
                const std::size_t end = FoldedPageTexts::pieceEnd(text, start, length);
                // pieceEnd must always advance past start; otherwise this loop would never end.
                ASSERT_GT(end, start);
                pieces += FoldedPageTexts::fold(std::string_view(text).substr(start, end - start));
                start = end;
            }
            EXPECT_EQ(pieces, whole) << text << " in pieces of " << length;
        }
    }
}

} // namespace
} // namespace velto
