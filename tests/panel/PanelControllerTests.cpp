// The panel controller over a real store on a temporary Pages folder: commands through the registry, read-only
// summaries, sizes, font size and formatting, the hint keys, banners from the tray menu and the popover.
#include "PanelControllerFixture.h"

#include "editor_view/input/TextViewKeyBindings.h"
#include "page_editor/EditorCoordinator.h"
#include "panel/browse/BrowsePagesWindow.h"
#include "panel/feedback/PanelFeedbackController.h"
#include "panel/menu/VeltoPanelMenuController.h"
#include "panel/pages/PageEditingSession.h"
#include "panel/view/VeltoPanelView.h"
#include "panel/window/PanelPopover.h"
#include "support/ui/KeyboardFocus.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velto {
namespace {

using editor::TextRange;
using testing::finish;
using testing::PanelControllerSession;
using testing::processEventsUntil;

// A second store opened straight on a document whose current page holds only an archived summary
// and no full text. The controller over it is expected to leave the view read-only, refuse
// appends, beep once in all, keep the stored text at the preview, and offer neither a new page nor
// archiving.
TEST(PanelControllerTests, APageSummaryIsReadOnlyAndRefusesAppends) {
    PanelControllerSession session;
    session.type(u"page");
    // A copy of the session's current page keeps its identifier and dates; only its content is
    // swapped for the summary on the next line.
    VeltoPage summary = session.store().document().currentPage;
    // The preview "The opening" is what visibleText reads back at the end, which is how the test
    // sees that the refused append added nothing.
    summary.content = VeltoPageContent::archivedSummary(VeltoArchivedPageSummary{"The opening", 11, true, {}, {}});
    // The store gets a folder of its own, "Other", inside the session's temporary folder, beside
    // the session's own store.
    VeltoStore other(session.stores.temporary / "Other", 100, 5'242'880, {},
                     VeltoLibraryLoadResult::loaded(VeltoDocument{summary, {}}));
    // Services of its own so that beeps can be counted; the scheduler is the session's and the
    // code highlighter a SilentHighlighter.
    PanelServices options;
    int beeps = 0;
    options.beep = [&] { beeps += 1; };
    options.editorScheduler = &session.scheduler;
    options.codeHighlighter = std::make_shared<testing::SilentHighlighter>();
    VeltoPanelController controller(other, panelAssembly(std::move(options)));
    EXPECT_FALSE(controller.textView().isEditable());
    EXPECT_FALSE(controller.canAppendToCurrentPage());
    EXPECT_FALSE(controller.append(QStringLiteral("clipboard")));
    // One beep across the three checks above; the refused append also reports false through its
    // return value.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(other.document().currentPage.visibleText(), "The opening");
    EXPECT_FALSE(controller.commandRegistry().isAvailable(VeltoCommandID::newPage));
    EXPECT_FALSE(controller.commandRegistry().isAvailable(VeltoCommandID::archivePage));
}

TEST(PanelControllerTests, PageCommandsReachAnEditablePageThroughTheRegistry) {
    PanelControllerSession session;
    const VeltoCommandRegistry &commands = session.controller->commandRegistry();
    EXPECT_FALSE(commands.isAvailable(VeltoCommandID::newPage)) << "an empty page needs no second one";
    // The "- [ ] " prefix makes the line a task item, which the checkbox command needs before it
    // is available.
    session.type(u"- [ ] first");
    Uuid first = session.currentPageID();
    EXPECT_TRUE(commands.isAvailable(VeltoCommandID::toggleTaskCheckbox));
    EXPECT_TRUE(commands.isAvailable(VeltoCommandID::archivePage));
    // With text on the page, New Page is available and perform returns true; the view then shows
    // the new page, empty, under another identifier.
    ASSERT_TRUE(commands.perform(VeltoCommandID::newPage));
    EXPECT_NE(session.currentPageID(), first);
    EXPECT_EQ(session.shownText(), "");
}

TEST(PanelControllerTests, BrowsePagesFromTheRegistryShowsTheBrowsePagesWindow) {
    PanelControllerSession session;
    // True when any top-level widget is a BrowsePagesWindow that is shown; a hidden one would not
    // count.
    auto shownBrowseWindow = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (dynamic_cast<BrowsePagesWindow *>(window) != nullptr && window->isVisible()) {
                return true;
            }
        }
        return false;
    };
    // Asserted first so that a window seen after the command is one the command showed.
    ASSERT_FALSE(shownBrowseWindow());
    ASSERT_TRUE(session.controller->commandRegistry().perform(VeltoCommandID::browsePages));
    EXPECT_TRUE(shownBrowseWindow());
}

// Both pastes style what they brought at once, not after the pause that typing waits for.
TEST(PanelControllerTests, APasteIsStyledAtOnce) {
    // Each case names one paste slot by member pointer, so both slots run the same steps on a
    // session of their own.
    struct Case {
        const char *name;
        QCoro::Task<void> (editor::VeltoTextView::*paste)();
    };
    const Case cases[] = {
        {"Paste", &editor::VeltoTextView::paste},
        {"Paste and Match Style", &editor::VeltoTextView::pasteAsPlainText},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        PanelControllerSession session;
        session.type(u"typed ");
        // Typing leaves a style pass waiting for its pause. Checking that here lets the check
        // after the paste show that the paste ran the pass, since no scheduler time passes in
        // between.
        ASSERT_TRUE(session.controller->editorCoordinator().hasPendingStylePass());
        QGuiApplication::clipboard()->setText(QStringLiteral("# pasted heading"));
        // The member pointer is called on the view, and finish waits for the coroutine it returns
        // before the text is read.
        finish((session.view().*test.paste)());
        // The clipboard text lands after the typed text, at the caret typing left.
        EXPECT_EQ(session.shownText(), "typed # pasted heading");
        EXPECT_FALSE(session.controller->editorCoordinator().hasPendingStylePass());
    }
}

TEST(PanelControllerTests, ResizingClampsAndRemembersACustomSize) {
    PanelControllerSession session;
    // A 100×100 request is below the smallest size the popover takes: the test expects it clamped
    // to 360×150 and, with the flag set, stored as a custom size holding the clamped value rather
    // than the requested one.
    session.controller->resizePanel({100, 100}, true);
    EXPECT_EQ(session.controller->popover().contentSize(), QSizeF(360, 150));
    EXPECT_EQ(VeltoPreferences::panelSizeMode(), PanelSizeMode::custom());
    EXPECT_EQ(VeltoPreferences::panelContentSize(), QSizeF(360, 150));

    // One step up from a custom size is expected to land on the Minimal preset, 400×260, with a
    // banner naming it.
    session.controller->adjustPanelSize(1);
    EXPECT_EQ(session.banner(), "Panel size · Minimal");
    EXPECT_EQ(VeltoPreferences::panelSizeMode(), PanelSizeMode::presetMode(PanelSizeChoice::minimal));
    EXPECT_EQ(session.controller->popover().contentSize(), QSizeF(400, 260));
}

// The popover is shown against the screen's right edge, grown by one key step and shrunk back; its
// right edge is expected not to move at either size.
TEST(PanelControllerTests, APanelResizedByKeyWhileShownStaysUnderItsTrayIcon) {
    PanelControllerSession session;
    PanelPopover &popover = session.controller->popover();
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Closed first so that showRelativeTo places the popover anew against the given anchor.
    popover.performClose();
    // The anchor starts 30 px left of the available area's right edge and is 24 px wide, so the
    // popover is expected to be kept from running past the edge and to sit flush with it.
    popover.showRelativeTo(QRect(available.right() - 30, available.y(), 24, 24));
    ASSERT_EQ(popover.frameGeometry().right(), available.right()) << "opened against the right edge";

    int openedWidth = popover.width();
    session.controller->adjustPanelSize(1);
    ASSERT_GT(popover.width(), openedWidth);
    EXPECT_EQ(popover.frameGeometry().right(), available.right());
    // Back at the size it opened at, it is where it opened, not left where the larger size put it.
    session.controller->adjustPanelSize(-1);
    EXPECT_EQ(popover.width(), openedWidth);
    EXPECT_EQ(popover.frameGeometry().right(), available.right());
    popover.performClose();
}

TEST(PanelControllerTests, FontSizeAndFormattingToggle) {
    PanelControllerSession session;
    int changes = 0;
    QObject::connect(&session.preferences.center, &VeltoNotificationCenter::veltoPreferencesDidChange,
                     [&] { changes += 1; });
    // 16 is not one of the listed sizes and 15 is the one already stored, so neither call is
    // expected to change the preference or send a notification; the increase then steps from 15 to
    // 17 and sends exactly one.
    session.controller->setFontSize(16); // not a listed size
    session.controller->setFontSize(15); // the stored size
    EXPECT_EQ(changes, 0);
    session.controller->commandRegistry().perform(VeltoCommandID::increaseTextSize);
    EXPECT_EQ(VeltoPreferences::editorFontSize(), 17);
    EXPECT_EQ(changes, 1);

    // Each toggle flips the stored preference and shows a banner naming the new state.
    session.controller->toggleMarkdownFormatting();
    EXPECT_FALSE(VeltoPreferences::formatsMarkdown());
    EXPECT_EQ(session.banner(), "Live Markdown formatting off");
    session.controller->toggleMarkdownFormatting();
    EXPECT_EQ(session.banner(), "Live Markdown formatting on");
}

// Restyling a page of megabytes takes long on the shortcut's way to the screen: the first show restyles the
// page only when its look changed since it was loaded.
TEST(PanelControllerTests, TheFirstShowRestylesThePageOnlyWhenItsLookChanged) {
    // Each run closes the panel first, so the show that follows is the first show after the
    // appearance change, which is made while the panel is closed.
    for (const bool appearanceChanged : {false, true}) {
        PanelControllerSession session;
        session.controller->close();
        if (appearanceChanged) {
            // Switching to whichever of dark and light is not current makes sure the appearance
            // changes, whatever the session started with.
            VeltoPreferences::setAppearance(VeltoPreferences::appearance() == AppearanceChoice::dark
                                                ? AppearanceChoice::light
                                                : AppearanceChoice::dark);
        }
        // The code-highlight generation is expected to move during the show only when the page was
        // restyled.
        const std::uint64_t generation = session.controller->editorCoordinator().codeHighlightGeneration();
        session.controller->show(QRect(100, 0, 24, 24));
        EXPECT_EQ(session.controller->editorCoordinator().codeHighlightGeneration() != generation, appearanceChanged)
            << (appearanceChanged ? "appearance changed" : "nothing changed");
        session.controller->close();
    }
}

TEST(PanelControllerTests, ShowingTwiceShowsOnceAndAPendingBannerWaitsForTheShow) {
    PanelControllerSession session;
    session.controller->close();
    // Two banners sent while closed keep only the latest as pending; showing hands it to the
    // banner panel and empties the pending slot.
    session.controller->showFeedback({QStringLiteral("first"), PanelFeedback::Emphasis::informational, 2.2});
    session.controller->showFeedback({QStringLiteral("second"), PanelFeedback::Emphasis::informational, 2.2});
    EXPECT_EQ(session.controller->pendingFeedback()->message.toStdString(), "second");
    int closes = 0;
    // Connected after the close above, so it counts only the close at the end; a second show that
    // closed and reopened the popover would make it two.
    QObject::connect(&session.controller->popover(), &PanelPopover::didClose, [&] { closes += 1; });
    session.controller->show(QRect(100, 0, 24, 24));
    // A second show at another anchor while already shown is expected neither to close the popover
    // nor to show it again.
    session.controller->show(QRect(400, 0, 24, 24));
    EXPECT_TRUE(session.controller->isShown());
    EXPECT_FALSE(session.controller->pendingFeedback().has_value());
    ASSERT_TRUE(processEventsUntil([&] { return session.controller->feedbackPanelController().panel()->isVisible(); }));
    EXPECT_EQ(session.controller->feedbackPanelController().feedbackView()->label()->text(), "second");
    session.controller->close();
    EXPECT_FALSE(session.controller->isShown());
    EXPECT_EQ(closes, 1);
}

// Failing saves stay in the banner while they last and come back at each opening of the panel; the first save
// that succeeds takes the banner away.
TEST(PanelControllerBannerTests, FailingSavesStayInTheBannerAtEachOpeningUntilASaveSucceeds) {
    // The library's transaction lock is taken with flock on a descriptor of the test's own, so the
    // store's save finds it held as if by another program.
    PanelControllerSession session;
    session.type(u"saved first");
    // The first save, flushed and awaited, leaves the library's lock file on disk; the open below
    // has no O_CREAT and needs the file to exist.
    session.controller->flushPendingChanges();
    finish(session.store().flush());
    const std::filesystem::path lockFile = session.store().folderURL() / ".velto" / "transaction.lock";
    int otherProgram = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(otherProgram, 0);
    ASSERT_EQ(::flock(otherProgram, LOCK_EX), 0);

    session.type(u" then more");
    session.controller->flushPendingChanges();
    // Up to 30 s, because the save waits a while for the lock before it gives up and records an
    // error.
    ASSERT_TRUE(processEventsUntil([&] { return session.store().lastSaveErrorDescription().has_value(); },
                                   std::chrono::seconds(30)))
        << "the save did not fail";
    QWidget *banner = session.controller->feedbackPanelController().panel();
    EXPECT_EQ(session.banner(), "Changes not saved · The library is busy");
    EXPECT_TRUE(banner->isVisible());

    // Another banner takes its place for a while; the next opening shows the failing saves again.
    session.controller->showFeedback(PanelFeedback::confirmation(QStringLiteral("Page archived")));
    session.controller->close();
    session.controller->show(QRect(100, 0, 24, 24));
    processEventsUntil([&] { return session.banner() == "Changes not saved · The library is busy"; });
    EXPECT_EQ(session.banner(), "Changes not saved · The library is busy");
    EXPECT_TRUE(banner->isVisible());

    ::close(otherProgram);
    session.controller->flushPendingChanges();
    ASSERT_TRUE(processEventsUntil([&] { return !session.store().lastSaveErrorDescription().has_value(); },
                                   std::chrono::seconds(30)))
        << "the save did not succeed once the library was free";
    // The banner is expected to go once a save succeeds, without another show of the panel.
    EXPECT_TRUE(processEventsUntil([&] { return !banner->isVisible(); })) << "the banner outlived the failure";
}

} // namespace
} // namespace velto

namespace velto {
namespace {

/// Sends a key event to the panel's window, the way the window system delivers it.
void sendKey(PanelControllerSession &session, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    // The event goes to the popover's QWindow rather than to a widget, so it takes the path key
    // events from the window system take through the panel.
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(session.controller->popover().windowHandle(), &event);
}

// Holding Ctrl alone first waits, then shows the hints; a shortcut pressed while they show hides
// them until Ctrl is let go. Escape is expected to leave the panel open while an input method has
// marked text, and to close it once the composition ends.
TEST(PanelControllerKeyTests, HoldingCtrlShowsTheHintsAndEscapeClosesUnlessAnInputMethodComposes) {
    PanelControllerSession session;
    session.controller->popover().activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return session.controller->popover().isActiveWindow(); }));

    // As X11 reports them: a modifier key's own event carries the state before it.
    sendKey(session, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(session.controller->shortcutHintState().phase, ShortcutHintPhase::waiting);
    // The manual scheduler is moved on by 700 ms without real time passing, which the test expects
    // to be enough for the hints to show.
    session.scheduler.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(session.controller->shortcutHintState().phase, ShortcutHintPhase::visible);
    sendKey(session, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z is a shortcut used while the hints show, so they stay hidden until Ctrl itself is
    // released.
    EXPECT_EQ(session.controller->shortcutHintState().phase, ShortcutHintPhase::suppressedUntilCommandRelease);
    sendKey(session, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(session.controller->shortcutHintState().phase, ShortcutHintPhase::hidden);

    // A preedit string with no attributes leaves "ka" as marked text in the view, the state of an
    // input method that is composing.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(&session.view(), &composing);
    ASSERT_TRUE(session.view().hasMarkedText());
    sendKey(session, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(session.controller->isShown());

    // An empty commit string ends the composition and clears the marked text, so the next Escape
    // closes the panel.
    QInputMethodEvent committed;
    committed.setCommitString(QString());
    QCoreApplication::sendEvent(&session.view(), &committed);
    sendKey(session, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(session.controller->isShown());
}

// Escape with a modifier passes the panel's own handling and reaches the text, which must not close the panel
// either: only Escape alone does.
TEST(PanelControllerKeyTests, OnlyEscapeAloneClosesThePanel) {
    // The view holds focus so that an Escape with a modifier, passed on by the panel, reaches the
    // text. Each held modifier is pressed and released with Escape while the panel is expected to
    // stay shown; Escape alone then closes it.
    PanelControllerSession session;
    session.controller->popover().activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return session.controller->popover().isActiveWindow(); }));
    session.view().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(session.view().hasFocus());
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
    } heldKeys[] = {
        {"Shift+Escape", Qt::ShiftModifier},
        {"Ctrl+Escape", Qt::ControlModifier},
        {"Alt+Escape", Qt::AltModifier},
        {"Super+Escape", Qt::MetaModifier},
        {"Ctrl+Shift+Escape", Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto &held : heldKeys) {
        sendKey(session, QEvent::KeyPress, Qt::Key_Escape, held.modifiers);
        sendKey(session, QEvent::KeyRelease, Qt::Key_Escape, held.modifiers);
        EXPECT_TRUE(session.controller->isShown()) << held.name;
    }
    sendKey(session, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(session.controller->isShown());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

/// The item of the menu with this text, looked for in its submenus too; nullptr when there is none.
const PanelMenuItem *menuItem(const PanelMenu &menu, const QString &text) {
    // Depth first in item order: an item's own text is checked before its submenu, and earlier
    // items' submenus before later items. The pointer points into menu and is only good while menu
    // lives.
    for (const PanelMenuItem &item : menu.items) {
        if (item.text == text) {
            return &item;
        }
        if (item.submenu) {
            if (const PanelMenuItem *inside = menuItem(*item.submenu, text)) {
                return inside;
            }
        }
    }
    return nullptr;
}

TEST(PanelControllerBannerTests, AFailedDeletionFromTheTrayMenuBeepsAndSaysSo) {
    PanelControllerSession session;
    session.type(u"first");
    session.newPageWithText(u"second");
    // With "second" current, archiving the other pages leaves exactly "first" in the archive,
    // hence the count of 1 and the item "Delete 1 Archived Page…".
    finish(session.controller->pageOperations().archiveOtherPagesFromMenu());
    ASSERT_EQ(session.store().archiveSnapshot().pageIDs.size(), 1u);
    // Set before the menu model is built; the deletion triggered below is expected to fail with it
    // set.
    session.loadsFail = true;

    PanelMenu menu = session.controller->panelMenuController().makeStatusMenuModel();
    const PanelMenuItem *deletion = menuItem(menu, QStringLiteral("Delete 1 Archived Page…"));
    ASSERT_NE(deletion, nullptr);
    // The deletion runs asynchronously after its confirmation, so the test waits for the beep
    // rather than checking at once.
    deletion->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return session.beeps > 0; }, std::chrono::seconds(30)))
        << "the failed deletion made no sound";
    EXPECT_EQ(session.banner(), "Couldn’t delete archived pages");
    // Exactly one confirmation was asked, and the archive still holds its page after the failure.
    EXPECT_EQ(session.confirmations, std::vector<std::string>{"Delete 1 archived page?"});
    EXPECT_EQ(session.store().archiveSnapshot().pageIDs.size(), 1u);
    EXPECT_FALSE(session.controller->pageOperations().isRunning());
}

// Another program holds the library's lock past the save's wait: the panel's banner and the tray menu give the
// same state and the same reason, and the menu does not call the unsaved page saved.
TEST(PanelControllerBannerTests, ALibraryHeldByAnotherProgramIsTheSameReasonInThePanelAndTheTrayMenu) {
    PanelControllerSession session;
    session.type(u"saved first");
    session.controller->flushPendingChanges();
    finish(session.store().flush());
    const std::filesystem::path lockFile = session.store().folderURL() / ".velto" / "transaction.lock";
    // Declared after session, so it is destroyed first, and its descriptor is closed even when an
    // ASSERT below returns early.
    struct HeldLock { // let go before the session flushes at its end
        int descriptor;
        ~HeldLock() { ::close(descriptor); }
    } otherProgram{::open(lockFile.c_str(), O_RDWR | O_CLOEXEC)};
    ASSERT_GE(otherProgram.descriptor, 0);
    ASSERT_EQ(::flock(otherProgram.descriptor, LOCK_EX), 0);

    session.type(u" then more");
    session.controller->flushPendingChanges();
    ASSERT_TRUE(processEventsUntil([&] { return session.store().lastSaveErrorDescription().has_value(); },
                                   std::chrono::seconds(30)))
        << "the save did not fail";
    EXPECT_EQ(session.banner(), "Changes not saved · The library is busy");
    PanelMenu menu = session.controller->panelMenuController().makeStatusMenuModel();
    ASSERT_GE(menu.items.size(), 2u);
    // The failure's line comes first and the page line second: "saved first then more" is 4 words,
    // not yet on disk.
    EXPECT_EQ(menu.items[0].text, "⚠ Changes not saved · The library is busy");
    EXPECT_EQ(menu.items[1].text, "4 words · Not saved");

    // The text is kept outside the Pages folder: the banner shown says so at once, and so does the menu.
    session.controller->setKeptText({SaveProblem::KeptText::State::kept, QStringLiteral("~/Unsaved Text")});
    EXPECT_EQ(session.banner(), "Changes not saved · The library is busy\nKept in “~/Unsaved Text”");
    menu = session.controller->panelMenuController().makeStatusMenuModel();
    ASSERT_GE(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[1].text, "Kept in “~/Unsaved Text”");
    EXPECT_FALSE(menu.items[1].enabled);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// The panel is made active and typed in, then another widget takes the keyboard. A transient panel
// is expected to close by itself, record when, and hand the typed text to the store with a save
// scheduled; an application-defined panel stays shown.
TEST(PanelPopoverTests, AnotherWindowTakingTheKeyboardClosesOnlyATransientPanel) {
    for (PopoverBehavior behavior : {PopoverBehavior::applicationDefined, PopoverBehavior::transient}) {
        SCOPED_TRACE(behavior == PopoverBehavior::transient ? "transient" : "application-defined");
        PanelControllerSession session;
        PanelPopover &popover = session.controller->popover();
        popover.setBehavior(behavior);
        popover.activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return popover.isActiveWindow(); }));
        // value_or(0) because a new session may not have scheduled any save yet.
        std::uint64_t flushesBefore = session.store().latestScheduledGeneration().value_or(0);
        session.type(u"typed before the click");

        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return elsewhere.isActiveWindow(); }));
        if (behavior == PopoverBehavior::transient) {
            EXPECT_FALSE(session.controller->isShown());
            EXPECT_TRUE(session.controller->lastSelfCloseTime().has_value());
            EXPECT_EQ(session.storedText(), "typed before the click"); // closing hands the text over
            // A newer scheduled generation shows that the closing asked the store for a save.
            EXPECT_GT(session.store().latestScheduledGeneration().value_or(0), flushesBefore);
        } else {
            EXPECT_TRUE(session.controller->isShown());
            EXPECT_FALSE(session.controller->lastSelfCloseTime().has_value());
        }
    }
}

// Without a window manager nobody gives the keys back when the panel closes: closed while it has them (Escape, the
// shortcut), it gives them back to the window they came from; a window that took them from the panel keeps them.
TEST(PanelPopoverTests, ClosedWhileItHasTheKeysItGivesThemBackToTheWindowTheyCameFrom) {
    // A plain widget is made active first so that it is the window the keys come from when the
    // popover shows; where the keys end up depends on how the popover closes.
    struct Case {
        const char *name;
        bool anotherWindowTakesTheKeys;
    };
    const Case cases[] = {{"closed by a key", false}, {"another window took the keys", true}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        PanelControllerSession session;
        PanelPopover &popover = session.controller->popover();
        // Only a transient panel closes when another window takes the keys.
        popover.setBehavior(test.anotherWindowTakesTheKeys ? PopoverBehavior::transient
                                                           : PopoverBehavior::applicationDefined);
        // Closed so that the next show starts from the typing widget's keyboard focus.
        popover.performClose();
        QWidget typing;
        typing.resize(200, 100);
        ASSERT_TRUE(testing::activate(typing));
        popover.showRelativeTo(std::nullopt);
        ASSERT_TRUE(processEventsUntil([&] { return popover.isActiveWindow(); }));
        QWidget elsewhere;
        if (test.anotherWindowTakesTheKeys) {
            elsewhere.show();
            elsewhere.activateWindow();
            // Only the transient behaviour closes the popover here; the wait ends once it is
            // hidden.
            ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible(); }));
        } else {
            popover.performClose();
        }
        // Closed with performClose, the keys are expected back with the typing widget; taken by
        // another window, they stay with that window.
        QWidget &expected = test.anotherWindowTakesTheKeys ? elsewhere : typing;
        EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == expected.windowHandle(); }))
            << "the keys are not with the window that should have them";
    }
}

} // namespace
} // namespace velto
