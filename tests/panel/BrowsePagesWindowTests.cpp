/*
 * Tests the Browse Pages window through a WindowHarness that records each callback it gets as a
 * string in calls. The harness holds every resolve coroutine until the test sets answer, and
 * answers confirmations with confirms. Tests show the window either for all pages or as a review
 * of given conflict copies or recovered pages. They drive it by direct method calls, synthetic key
 * events or real keyboard focus, then check rows, button states, guidance and calls. Search runs
 * after a pause in typing, and resolutions finish asynchronously, so tests pump the event loop
 * with processEventsUntil. reloadFinding rewrites the folder under the store to stand for another
 * program's changes.
 */
#include "BrowsePagesTestLibrary.h"
#include "PanelTestSupport.h"

#include "panel/browse/BrowsePagesWindow.h"
#include "support/async/TaskCompletion.h"
#include "support/ui/ControlBoundaryContrast.h"
#include "support/ui/KeyboardFocus.h"
#include "ui/Appearance.h"
#include "ui/VeltoUI.h"
#include "ui/WindowAppearance.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <string>

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing::processEventsUntil;

// Real time truncated to whole seconds. No test here asserts the relative-time detail, so the
// clock's value does not matter.
const Date now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());

using testing::copyOf;
using testing::numbered;
using testing::page;

/// The window over an in-memory library; resolutions wait until the test answers them.
struct WindowHarness : testing::BrowsePagesLibrary {
    explicit WindowHarness(VeltoPage current, std::vector<VeltoPage> others = {})
        : BrowsePagesLibrary(std::move(current), std::move(others)) {
        BrowsePagesWindow::Callbacks callbacks;
        // substr(32) keeps the last four characters of the 36-character uuid text; the
        // expectations write them as "0002" for numbered(2).
        callbacks.openPage = [this](Uuid id) { calls.push_back("open " + id.uppercaseText().substr(32)); };
        callbacks.resolve = [this](Uuid id,
                                   VeltoConflictResolution resolution) -> QCoro::Task<VeltoConflictResolutionOutcome> {
            // The resolution is logged as its integer value. The expectations read
            // keepCurrentVersion as 0 and keepBothVersions as 2.
            calls.push_back("resolve " + id.uppercaseText().substr(32) + " " +
                            std::to_string(static_cast<int>(resolution)));
            // The coroutine polls every 2 ms until the test sets answer, then consumes it with
            // reset. The next resolve therefore waits again, and a test can wait on !answer to
            // know the outcome was taken.
            while (!answer) {
                co_await QCoro::sleepFor(2ms);
            }
            VeltoConflictResolutionOutcome outcome = *answer;
            answer.reset();
            co_return outcome;
        };
        callbacks.confirm = [this](const QString &message, const QString &, const QString &) {
            calls.push_back("ask " + message.toStdString());
            if (whileAsking) {
                // exchange clears whileAsking before calling it, so the action runs at most once,
                // even if it leads to another confirmation. It runs before the answer is returned,
                // which stands for a change made while the question was on screen.
                std::exchange(whileAsking, {})();
            }
            return confirms;
        };
        callbacks.presentRefreshedConflictNotice = [this] { calls.push_back("notice"); };
        callbacks.presentDeletedCopyNotice = [this] { calls.push_back("deleted"); };
        callbacks.beep = [this] { calls.push_back("beep"); };
        window = std::make_unique<BrowsePagesWindow>(store->document(), std::move(callbacks));
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const BrowsePageRow &row : window->model().rows()) {
            out.push_back(row.preview.toStdString());
        }
        return out;
    }
    // One digit per button, in the order Open, Keep Current, Keep Both, Use Saved Copy; "1010"
    // means Open and Keep Both are enabled.
    std::string buttons() const {
        std::string out;
        for (QPushButton *button : {window->openButton(), window->keepCurrentButton(), window->keepBothButton(),
                                    window->useSavedCopyButton()}) {
            out += button->isEnabled() ? "1" : "0";
        }
        return out;
    }

    std::unique_ptr<BrowsePagesWindow> window;
    std::vector<std::string> calls;
    std::optional<VeltoConflictResolutionOutcome> answer;
    bool confirms = true;
    /// What happens while the confirmation is asked.
    std::function<void()> whileAsking;

    /// Another program leaves the folder holding `document`, and the library is read again.
    void reloadFinding(VeltoDocument document) {
        inFolder = std::move(document);
        // inFolder is what the reload reads, so the store's document becomes what another program
        // left; finish runs the reload to its end before returning.
        testing::finish(store->reloadFromDisk(false, std::nullopt));
    }
};

// The unfiltered window lists the current page first, then the others newest first, with nothing
// selected, so all four buttons start disabled.
TEST(BrowsePagesWindow, ListsSearchesAfterAPauseAndOpensTheChosenPage) {
    WindowHarness harness(page(1, "First", now - 1min), {page(2, "Second page", now - 1h), page(3, "Third", now - 2h)});
    harness.window->showAllPages();
    EXPECT_TRUE(harness.window->isVisible());
    EXPECT_EQ(harness.window->windowTitle(), "Browse Pages");
    EXPECT_EQ(harness.window->searchField()->placeholderText(), "Search active pages");
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"First", "Second page", "Third"}));
    EXPECT_EQ(harness.buttons(), "0000");

    harness.window->searchField()->setText("SEC");
    // Setting the text does not search at once; the rows change only after the pause and the
    // search complete.
    EXPECT_EQ(harness.titles().size(), 3U) << "the search waits for a pause in typing";
    ASSERT_TRUE(processEventsUntil([&] { return !harness.window->isSearching(); }));
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Second page"}));
    harness.window->searchField()->setText("nothing like it");
    ASSERT_TRUE(processEventsUntil([&] { return !harness.window->isSearching(); }));
    EXPECT_TRUE(harness.titles().empty());
    EXPECT_FALSE(harness.window->emptyStateView()->isHidden());

    harness.window->close();
    EXPECT_FALSE(harness.window->isVisible());
    // Showing the window again reuses the same window and clears its search text, so every page is
    // listed again.
    harness.window->showAllPages(); // the same window, the search cleared
    EXPECT_TRUE(harness.window->searchField()->text().isEmpty());
    harness.window->selectRow(1);
    EXPECT_EQ(harness.buttons()[0], '1');
    // Opening a page closes the window and passes the page's id to openPage.
    harness.window->openSelectedPage();
    EXPECT_FALSE(harness.window->isVisible());
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"open 0002"}));
}

// Each choice button has a fixed height equal to the control height, the control font, and an
// accessible name and help. Only Open is the default button, so Return in the window goes to it
// and not to a destructive choice.
TEST(BrowsePagesWindow, ButtonsTakeTheKitsFontHeightAndHelpAndOnlyOpenIsTheDefault) {
    WindowHarness harness(page(1, "First", now - 1min));
    struct Expected {
        QPushButton *button;
        const char *name;
        const char *help;
        bool isDefault;
    };
    const Expected cases[] = {
        {harness.window->openButton(), "Open Page", "Open the selected page.", true},
        {harness.window->keepCurrentButton(), "Keep Current",
         "Keep the current Velto page and remove the selected saved copy.", false},
        {harness.window->keepBothButton(), "Keep Both", "Keep both versions as regular pages.", false},
        {harness.window->useSavedCopyButton(), "Use Saved Copy",
         "Replace the current Velto page with the selected saved copy.", false},
    };
    for (const Expected &expected : cases) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.button->height(), static_cast<int>(VeltoUI::Metrics::controlHeight));
        EXPECT_EQ(expected.button->minimumHeight(), expected.button->maximumHeight());
        EXPECT_EQ(expected.button->font(), VeltoUI::Typography::control());
        EXPECT_EQ(expected.button->accessibleName(), expected.name);
        EXPECT_EQ(expected.button->accessibleDescription(), expected.help);
        EXPECT_EQ(expected.button->isDefault(), expected.isDefault);
    }
    harness.window->showConflictCopies({numbered(1)});
    // In a review, the Open button is renamed for what it opens.
    EXPECT_EQ(harness.window->openButton()->accessibleName(), "Open Saved Copy");
}

// The event goes straight to the widget, so no window activation or focus is needed.
void press(QWidget *widget, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Returns -1 when nothing is selected, which the tests use as the "no selection" value.
int selectedRow(const BrowsePagesWindow &window) {
    const QModelIndexList selected = window.listView()->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

TEST(BrowsePagesWindow, ArrowsAndReturnFromTheSearchFieldOrTheListChooseAndOpenAResult) {
    WindowHarness harness(page(1, "First", now - 1min), {page(2, "Second", now - 1h), page(3, "Third", now - 2h)});
    BrowsePagesWindow &window = *harness.window;
    window.showAllPages();
    QLineEdit *search = window.searchField();
    // Down in the search field moves the list's selection. From no selection it selects row 0, and
    // at the last row it stays there.
    press(search, Qt::Key_Down);
    EXPECT_EQ(selectedRow(window), 0);
    press(search, Qt::Key_Down);
    press(search, Qt::Key_Down);
    press(search, Qt::Key_Down); // stays on the last
    EXPECT_EQ(selectedRow(window), 2);
    press(search, Qt::Key_Up);
    EXPECT_EQ(selectedRow(window), 1);
    press(search, Qt::Key_Return);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"open 0002"}));

    // With nothing selected, Return opens the first row of the finished search, here page 3, the
    // only match for "thi".
    window.showAllPages(); // nothing selected: Return takes the first result of the search
    search->setText("thi");
    ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    press(search, Qt::Key_Return);
    EXPECT_EQ(harness.calls.back(), "open 0003");

    window.showAllPages();
    window.selectRow(0);
    // Arrows and Return work the same with focus in the list itself.
    press(window.listView(), Qt::Key_Down);
    press(window.listView(), Qt::Key_Return);
    EXPECT_EQ(harness.calls.back(), "open 0002");
}

// A review of one copy walked with the keyboard alone: Tab to the list, Down selects its one row (which Tab marked
// without selecting it), Tab to a choice, Return presses it. Return in the search field before a copy is selected
// opens none.
TEST(BrowsePagesWindow, InTheConflictReviewReturnPressesTheChoiceReachedWithTab) {
    struct Case {
        const char *name;
        // A pointer to the getter of the button under test, so one case table covers all four
        // choices.
        QPushButton *(BrowsePagesWindow::*button)() const;
        const char *call;
    };
    // Keep Current and Use Saved Copy ask before acting, and with confirms false they stop there.
    // Keep Both resolves at once with resolution 2, and Open Saved Copy only opens.
    const Case cases[] = {
        {"Keep Current", &BrowsePagesWindow::keepCurrentButton, "ask Keep the Current Version?"},
        {"Keep Both", &BrowsePagesWindow::keepBothButton, "resolve 0002 2"},
        {"Use Saved Copy", &BrowsePagesWindow::useSavedCopyButton, "ask Use the Saved Copy?"},
        {"Open Saved Copy", &BrowsePagesWindow::openButton, "open 0002"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        WindowHarness harness(page(1, "Notes", now - 1min), {page(2, copyOf(1, "Notes theirs"), now - 1h)});
        harness.confirms = false;
        BrowsePagesWindow &window = *harness.window;
        window.showConflictCopies({numbered(2)});
        // Tab and real focus need an active window, which some platforms do not give to a test.
        if (!testing::activate(window)) {
            GTEST_SKIP() << "this platform does not activate windows";
        }
        ASSERT_TRUE(window.searchField()->hasFocus());
        // Return in the search field with no copy selected does nothing: it neither opens the one
        // row nor closes the window.
        testing::pressKey(Qt::Key_Return);
        EXPECT_TRUE(harness.calls.empty()) << "no copy is opened that the user did not select";
        ASSERT_TRUE(window.isVisible());

        ASSERT_TRUE(testing::tabTo(*window.listView()));
        testing::pressKey(Qt::Key_Down);
        ASSERT_EQ(selectedRow(window), 0);
        ASSERT_TRUE(testing::tabTo(*(window.*test.button)()));
        testing::pressKey(Qt::Key_Return);
        EXPECT_EQ(harness.calls, (std::vector<std::string>{test.call}));
        // Keep Both leaves a resolve waiting on answer. It is answered and the loop pumped until
        // it is taken, so the coroutine ends before this case's harness is destroyed.
        if (std::string(test.name) == "Keep Both") {
            harness.answer = VeltoConflictResolutionOutcome::resolved;
            ASSERT_TRUE(processEventsUntil([&] { return !harness.answer; }));
        }
    }
}

// The review's choices and its search field stand out from the window in Light and in Dark, as the application's
// style draws them with the window's palette; the disabled choices too, which the user must see are there.
TEST(BrowsePagesWindow, TheReviewsButtonsAndSearchFieldStandOutInLightAndDark) {
    // Each appearance is set in turn and the window is rebuilt under it. Contrast of at least 3.0
    // against the window is required of all five controls, disabled ones included, since no copy
    // is selected.
    followAppearanceInEveryWindow();
    for (AppearanceChoice appearance : {AppearanceChoice::light, AppearanceChoice::dark}) {
        SCOPED_TRACE(rawValue(appearance).toStdString());
        VeltoAppearance::shared().setPreference(appearance);
        WindowHarness harness(page(1, "Notes", now - 1min), {page(2, copyOf(1, "Notes theirs"), now - 1h)});
        harness.window->showConflictCopies({numbered(2)});
        QApplication::processEvents();
        std::vector<testing::MeasuredBoundary> measured = testing::measureControlBoundaries(*harness.window);
        EXPECT_EQ(measured.size(), 5u) << "four choices and the search field";
        for (const testing::MeasuredBoundary &control : measured) {
            EXPECT_GE(control.contrast, 3.0) << control.control;
        }
    }
    // The preference is put back to follow the system, so later tests do not run in a forced
    // appearance.
    VeltoAppearance::shared().setPreference(AppearanceChoice::system);
}

// Tab into a review list with nothing selected selects its first row, so that the choices are enabled and Tab
// goes on to them; a row the user selected before stays selected.
TEST(BrowsePagesWindow, TabIntoTheReviewListSelectsItsFirstRowAndEnablesTheChoices) {
    WindowHarness harness(page(1, "Notes", now - 1min),
                          {page(2, copyOf(1, "Notes theirs"), now - 1h), page(3, copyOf(1, "Notes older"), now - 2h)});
    BrowsePagesWindow &window = *harness.window;
    window.showConflictCopies({numbered(2), numbered(3)});
    if (!testing::activate(window)) {
        GTEST_SKIP() << "this platform does not activate windows";
    }
    // A review opens with nothing selected, so its choices start disabled.
    ASSERT_EQ(selectedRow(window), -1);
    ASSERT_FALSE(window.keepCurrentButton()->isEnabled());
    ASSERT_TRUE(testing::tabTo(*window.listView()));
    EXPECT_EQ(selectedRow(window), 0);
    EXPECT_TRUE(window.keepCurrentButton()->isEnabled());
    EXPECT_TRUE(window.keepBothButton()->isEnabled());
    EXPECT_TRUE(window.useSavedCopyButton()->isEnabled());
    ASSERT_TRUE(testing::tabTo(*window.keepCurrentButton()));

    // With a row chosen by the user, tabbing back into the list keeps that row instead of moving
    // to row 0.
    window.listView()->selectionModel()->setCurrentIndex(window.listView()->model()->index(1, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(testing::tabTo(*window.listView()));
    EXPECT_EQ(selectedRow(window), 1);
}

// Return pressed before the search of the field's text has shown its rows (within the search delay, or while a
// long search still runs) acts on that text's results, never on a row of the list shown before.
TEST(BrowsePagesWindow, ReturnRightAfterTypingOpensAResultOfTheTextInTheField) {
    // A long page that does not match: the search of it takes many slices.
    std::string longText = "Kiwi notes\n";
    // About 1.7 MB of lines without the typed words, so a search of page 1 spans many slices and
    // Return can land while it still runs.
    for (int line = 0; line < 40'000; ++line) {
        longText += "a line of the long page without the word\n";
    }
    struct Case {
        const char *name;
        const char *typed;
        bool selectFirstRowBefore;
        const char *opened; // "" when nothing opens
    };
    // "field cleared again" first selects "Second" in a filtered list, then empties the field.
    // Return must open page 1, the first row of the full list, not row 0 of the list shown before.
    // "text that matches nothing" opens nothing.
    const Case cases[] = {
        {"within the delay", "zzzq", false, "open 0003"},
        {"a row of the old list selected", "zzzq", true, "open 0003"},
        {"text that matches nothing", "no such words", false, ""},
        {"field cleared again", "", true, "open 0001"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        WindowHarness harness(page(1, longText, now - 1min), {page(2, "Second", now - 1h), page(3, "zzzq", now - 2h)});
        BrowsePagesWindow &window = *harness.window;
        window.showAllPages();
        if (test.selectFirstRowBefore) {
            window.searchField()->setText("second");
            ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
            window.selectRow(0);
        }
        window.searchField()->setText(test.typed);
        press(window.searchField(), Qt::Key_Return);
        // Return is pressed first, and only then does the test wait for the search, so the window
        // must act on the field's text once its results are in.
        ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
        std::vector<std::string> expected;
        if (*test.opened != '\0') {
            expected.push_back(test.opened);
        }
        EXPECT_EQ(harness.calls, expected);
        // The window closes exactly when a page was opened; when nothing opened it stays visible.
        EXPECT_EQ(window.isVisible(), expected.empty());
    }
}

TEST(BrowsePagesWindow, OpensAtTheTopWithoutASidewaysScrollBar) {
    std::vector<VeltoPage> others;
    for (int index = 2; index <= 40; ++index) {
        others.push_back(page(index, "Page " + std::to_string(index), now - std::chrono::minutes(index)));
    }
    WindowHarness harness(page(1, "First", now), others);
    BrowsePagesWindow &window = *harness.window;
    window.showAllPages();
    // Row 39 is the last of forty, so selecting it scrolls the list down; the assertion makes sure
    // it did before the reset is checked.
    window.selectRow(39);
    ASSERT_GT(window.listView()->verticalScrollBar()->value(), 0);
    window.close();
    // Showing the window again resets the scroll position to the top and clears the selection.
    window.showAllPages();
    EXPECT_EQ(window.listView()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(selectedRow(window), -1);
    EXPECT_EQ(window.listView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Rows are laid out no wider than the viewport, so with the horizontal bar always off no row
    // text runs past the right edge.
    EXPECT_LE(window.listView()->visualRect(window.model().index(0)).right(), window.listView()->viewport()->width());
}

TEST(BrowsePagesWindow, APageArchivedSinceItWasListedKeepsTheWindowOpen) {
    WindowHarness harness(page(1, "First", now - 1min), {page(2, "Second", now - 1h)});
    harness.window->showAllPages();
    harness.window->selectRow(0);
    // The current page is archived after the rows were made, so row 0 now names a page no longer
    // in the library.
    ASSERT_TRUE(harness.store->archiveCurrentPage(now).has_value());
    harness.window->openSelectedPage();
    EXPECT_TRUE(harness.window->isVisible());
    // Opening it only beeps, keeps the window open, and lists the library as it is now.
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"beep"}));
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Second"}));
}

TEST(BrowsePagesWindow, ConflictReviewDisablesItsChoicesWhileOneRunsAndClosesAfterTheLast) {
    WindowHarness harness(page(1, "Notes", now - 1min),
                          {page(2, copyOf(1, "Notes theirs"), now - 1h), page(3, copyOf(99, "Orphan"), now - 2h)});
    // Page 2 is a copy of the current page, and page 3 is an orphan whose original, id 99, is not
    // in the library.
    harness.window->showConflictCopies({numbered(2), numbered(3)});
    EXPECT_EQ(harness.window->windowTitle(), "Review Saved Conflict Copies");
    EXPECT_EQ(harness.window->openButton()->text(), "Open Saved Copy");
    EXPECT_FALSE(harness.window->guidanceLabel()->isHidden());
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Notes theirs", "Orphan"}));

    harness.window->selectRow(1);
    // The orphan can only be opened or kept as a page.
    EXPECT_EQ(harness.buttons(), "1010") << "an orphan copy can only be kept as a page";
    harness.window->selectRow(0);
    EXPECT_EQ(harness.buttons(), "1111");

    harness.confirms = false;
    // With confirms false, the choice is asked about and then dropped without any call to resolve.
    auto cancelled = harness.window->resolveSelectedConflict(VeltoConflictResolution::useSavedCopy);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"ask Use the Saved Copy?"}));

    harness.confirms = true;
    harness.calls.clear();
    auto running = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepCurrentVersion);
    // While a resolution runs, every choice is disabled and only Open stays enabled.
    EXPECT_EQ(harness.buttons(), "1000") << "no second choice while one runs";
    harness.answer = VeltoConflictResolutionOutcome::resolved;
    ASSERT_TRUE(processEventsUntil([&] { return !harness.answer; }));
    // The resolved copy leaves the list, leaving only the orphan.
    processEventsUntil([&] { return harness.titles().size() == 1; });
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"ask Keep the Current Version?", "resolve 0002 0"}));
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Orphan"}));

    // A copy that changed on disk is selected again and explained; a failure only beeps.
    harness.calls.clear();
    harness.window->selectRow(0);
    auto refreshed = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepBothVersions);
    // A refreshed outcome makes the window present the notice and select the copy again, so the
    // orphan's buttons return.
    harness.answer = VeltoConflictResolutionOutcome::refreshed;
    ASSERT_TRUE(processEventsUntil([&] { return harness.calls.size() == 2; }));
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"resolve 0003 2", "notice"}));
    EXPECT_EQ(harness.buttons(), "1010");

    harness.calls.clear();
    auto last = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepBothVersions);
    harness.answer = VeltoConflictResolutionOutcome::resolved;
    // Resolving the last copy leaves nothing to choose, and the window closes.
    ASSERT_TRUE(processEventsUntil([&] { return !harness.window->isVisible(); }));
}

/// An open review follows the folder: a copy another program rewrote is listed as it is now and stays selected, one
/// it deleted leaves the list, and with none left the review says so and stays open.
TEST(BrowsePagesWindow, AnOpenReviewFollowsCopiesRewrittenOrDeletedElsewhere) {
    const VeltoPage notes = page(1, "Notes", now - 1min);
    WindowHarness harness(notes, {page(2, copyOf(1, "Notes theirs"), now - 1h), page(3, copyOf(1, "Older"), now - 2h)});
    harness.window->showConflictCopies({numbered(2), numbered(3)});
    harness.window->selectRow(1);

    // Another program rewrote page 3 and deleted page 2. The selection follows page 3 from row 1
    // to row 0, and its text is shown as it is now.
    harness.reloadFinding(testing::documentOf(notes, {page(3, copyOf(1, "Rewritten"), now - 2h)}));
    harness.window->libraryChanged();
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Rewritten"}));
    EXPECT_EQ(harness.buttons(), "1111") << "the copy selected before stays selected";

    // With no copy left, the review shows its empty state and stays open rather than closing.
    harness.reloadFinding(testing::documentOf(notes));
    harness.window->libraryChanged();
    EXPECT_TRUE(harness.titles().empty());
    EXPECT_FALSE(harness.window->emptyStateView()->isHidden());
    EXPECT_TRUE(harness.window->isVisible());
}

/// A choice is carried out only on the copy the user answered about: a copy rewritten elsewhere while the question
/// was asked is shown again and explained, one deleted meanwhile, or found deleted by the store, is said to be gone
/// and leaves the list, and the review closes when nothing is left to choose.
TEST(BrowsePagesWindow, AChoiceOnACopyThatChangedOrWentMeanwhileIsNotCarriedOut) {
    const VeltoPage notes = page(1, "Notes", now - 1min);
    const VeltoPage older = page(3, copyOf(1, "Older"), now - 2h);
    WindowHarness harness(notes, {page(2, copyOf(1, "Theirs"), now - 1h), older});
    harness.window->showConflictCopies({numbered(2), numbered(3)});

    harness.window->selectRow(0);
    // The copy is rewritten while the confirmation is on screen. The window must notice after the
    // answer, skip the resolve call, present the notice and select the rewritten copy again.
    harness.whileAsking = [&] {
        harness.reloadFinding(testing::documentOf(notes, {page(2, copyOf(1, "Rewritten"), now - 1h), older}));
    };
    EXPECT_EQ(testing::finish(harness.window->resolveSelectedConflict(VeltoConflictResolution::useSavedCopy)),
              VeltoConflictResolutionOutcome::refreshed);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"ask Use the Saved Copy?", "notice"}));
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Rewritten", "Older"}));
    EXPECT_EQ(harness.buttons(), "1111") << "the rewritten copy is selected again";

    harness.calls.clear();
    // The copy is deleted while the question is asked. The window reports it gone without calling
    // resolve and stays open, since page 3 is still listed.
    harness.whileAsking = [&] { harness.reloadFinding(testing::documentOf(notes, {older})); };
    EXPECT_EQ(testing::finish(harness.window->resolveSelectedConflict(VeltoConflictResolution::keepCurrentVersion)),
              VeltoConflictResolutionOutcome::deleted);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"ask Keep the Current Version?", "deleted"}));
    EXPECT_EQ(harness.titles(), (std::vector<std::string>{"Older"}));
    EXPECT_TRUE(harness.window->isVisible());

    harness.calls.clear();
    harness.window->selectRow(0);
    // Here resolve itself reports the file gone. The window presents the same notice, and with no
    // copy left it closes.
    harness.answer = VeltoConflictResolutionOutcome::deleted; // the store found the file gone
    EXPECT_EQ(testing::finish(harness.window->resolveSelectedConflict(VeltoConflictResolution::keepBothVersions)),
              VeltoConflictResolutionOutcome::deleted);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"resolve 0003 2", "deleted"}));
    EXPECT_FALSE(harness.window->isVisible()) << "nothing is left to choose";
}

TEST(BrowsePagesWindow, ACopyThatIsTheCurrentPageIsRefusedWithHelp) {
    // The copy, page 2, is the current page. Resolving it is refused with a beep, and the guidance
    // says why; the title uses the singular for a single copy.
    WindowHarness harness(page(2, copyOf(1, "Copy shown in the panel"), now), {page(1, "Original", now - 1h)});
    harness.window->showConflictCopies({numbered(2)});
    EXPECT_EQ(harness.window->windowTitle(), "Review Saved Conflict Copy");
    harness.window->selectRow(0);
    auto refused = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepBothVersions);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"beep"}));
    EXPECT_TRUE(harness.window->guidanceLabel()->text().startsWith("This saved copy is the page open in the panel"));
}

/// The review was listed while the copy was the page in the panel; the panel then opened the original. The window
/// answers the library as it is now, not the rows it made then, and tells why when it still refuses.
TEST(BrowsePagesWindow, AReviewListedWhileTheCopyWasOpenFollowsThePanelToAnotherPage) {
    WindowHarness harness(page(2, copyOf(1, "Copy shown in the panel"), now), {page(1, "Original", now - 1h)});
    harness.window->showConflictCopies({numbered(2)});
    harness.window->selectRow(0);
    auto refused = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepCurrentVersion);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"beep"}));

    // The panel now shows the original. The same window, without being reopened, must ask and
    // resolve as usual and drop the refusal guidance.
    ASSERT_TRUE(harness.store->selectPageOperation(numbered(1)).has_value());
    harness.calls.clear();
    auto running = harness.window->resolveSelectedConflict(VeltoConflictResolution::keepCurrentVersion);
    harness.answer = VeltoConflictResolutionOutcome::resolved;
    ASSERT_TRUE(processEventsUntil([&] { return !harness.answer; }));
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"ask Keep the Current Version?", "resolve 0002 0"}));
    EXPECT_FALSE(harness.window->guidanceLabel()->text().startsWith("This saved copy is the page open"));
}

TEST(BrowsePagesWindow, ComingToTheFrontListsTheLibraryAsItIsNowAndKeepsTheSelection) {
    WindowHarness harness(page(2, copyOf(1, "Copy shown in the panel"), now),
                          {page(1, "Original", now - 1h), page(3, copyOf(1, "Second copy"), now - 2h)});
    harness.window->showConflictCopies({numbered(2), numbered(3)});
    harness.window->selectRow(0);
    ASSERT_TRUE(harness.window->model().rows()[0].isCurrentPage);
    ASSERT_TRUE(harness.store->selectPageOperation(numbered(1)).has_value());

    // The window is activated for real first, then the ActivationChange event is sent to it
    // directly, so the refresh runs whether or not the platform sent one itself.
    QEvent activation(QEvent::ActivationChange);
    harness.window->activateWindow();
    processEventsUntil([&] { return harness.window->isActiveWindow(); }, 2s);
    if (!harness.window->isActiveWindow()) {
        GTEST_SKIP() << "this platform does not activate windows";
    }
    QApplication::sendEvent(harness.window.get(), &activation);
    ASSERT_EQ(harness.window->model().rows().size(), 2u);
    // After the refresh, row 0 is no longer the current page, because the panel moved to page 1,
    // and it keeps the current index.
    EXPECT_FALSE(harness.window->model().rows()[0].isCurrentPage);
    EXPECT_EQ(harness.window->listView()->currentIndex().row(), 0);
}

TEST(BrowsePagesWindow, EscapeClosesTheWindowFromTheSearchFieldAndTheList) {
    WindowHarness harness(page(1, "First", now - 1min), {page(2, "Second", now - 1h)});
    // Escape is tried from both the search field and the list, each time after showing the window
    // again.
    for (QWidget *focused :
         {static_cast<QWidget *>(harness.window->searchField()), static_cast<QWidget *>(harness.window->listView())}) {
        harness.window->showAllPages();
        ASSERT_TRUE(harness.window->isVisible());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focused, &escape);
        EXPECT_FALSE(harness.window->isVisible()) << focused->metaObject()->className();
    }
}

/// A copy whose text names its own identifier as its original, as a hand edit or a sync tool may leave it.
TEST(BrowsePagesWindow, ACopyNamingItselfOffersOnlyKeepBothAndSaysWhy) {
    WindowHarness harness(page(1, "Notes", now - 1min), {page(2, copyOf(2, "Names itself"), now - 1h)});
    harness.window->showConflictCopies({numbered(2)});
    harness.window->selectRow(0);
    // A self-naming copy can only be opened or kept as a page. The guidance says it names itself,
    // and its detail calls it a "Saved conflict copy" rather than a version of some page.
    EXPECT_EQ(harness.buttons(), "1010");
    EXPECT_TRUE(harness.window->guidanceLabel()->text().startsWith("This saved copy names itself"));
    EXPECT_NE(harness.window->model().rows()[0].detail.toStdString().find("Saved conflict copy"), std::string::npos);

    // Use Saved Copy is refused with a beep even when called directly, not only through its
    // disabled button.
    auto refused = harness.window->resolveSelectedConflict(VeltoConflictResolution::useSavedCopy);
    EXPECT_EQ(harness.calls, (std::vector<std::string>{"beep"}));
}

TEST(BrowsePagesWindow, TheReviewOfARecoveredPageSaysWhyItExists) {
    VeltoPage recovered = page(2, "Kept text", now - 1h);
    recovered.fileSlug = "recovered-page";
    WindowHarness harness(page(1, "Notes", now - 1min), {recovered});
    harness.window->showConflictCopies({numbered(2)});
    auto expectRecoveredPageHelp = [&](const char *moment) {
        const QString guidance = harness.window->guidanceLabel()->text();
        // The help must explain the recovered page's origin, and must not say that both versions
        // were kept, since a recovered page is no version of another.
        EXPECT_TRUE(guidance.contains("original page file was removed or emptied, or can’t be read or changed"))
            << moment << ": " << guidance.toStdString();
        EXPECT_FALSE(guidance.contains("kept both versions")) << moment << ": " << guidance.toStdString();
    };
    expectRecoveredPageHelp("none selected");
    harness.window->selectRow(0);
    expectRecoveredPageHelp("the page selected");
    // A recovered page can be opened but offers none of the three choices.
    EXPECT_EQ(harness.buttons(), "1000") << "it can be opened, and there is nothing to choose between";
    EXPECT_EQ(harness.window->windowTitle(), "Review Recovered Page") << "a recovered page is no conflict copy";

    // A search that hides the page leaves the review what it is.
    harness.window->searchField()->setText("nothing like it");
    ASSERT_TRUE(processEventsUntil([&] { return !harness.window->isSearching(); }));
    ASSERT_TRUE(harness.titles().empty());
    expectRecoveredPageHelp("every row hidden by the search");
    harness.window->searchField()->setText("kept");
    ASSERT_TRUE(processEventsUntil([&] { return !harness.window->isSearching(); }));
    expectRecoveredPageHelp("the page found again");
}

} // namespace
} // namespace velto
