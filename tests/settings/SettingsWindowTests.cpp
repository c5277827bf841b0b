/*
 * Checks the Settings window controller against the test doubles and the stored preferences. It
 * covers refresh showing every stored value while asking each collaborator once, and a fixed-size
 * window whose five category pages are built once. It also covers how Ctrl+W, closing and focus
 * changes end a shortcut recording and report it before the close, where keyboard focus goes on
 * opening, closing and tabbing, and how preview mode or missing build features disable controls.
 * Most tests take the controller from the fixture, change doubles or preferences, then call
 * refresh or showWindow and inspect the page widgets.
 */
#include "SettingsTestSupport.h"

#include "settings/InlineShortcutRecorder.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsViewFactory.h"
#include "support/ui/KeyboardFocus.h"
#include "ui/HoverButton.h"
#include "ui/HoverIconButton.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace velto::testing {
namespace {

using Window = SettingsWindowTest;

// Every preference is stored with a value away from its default before controller() is called
// here, so the window's first display must show them all.
TEST_F(Window, RefreshShowsEveryStoredPreference) {
    VeltoPreferences::setAppearance(AppearanceChoice::dark);
    VeltoPreferences::setPanelSize(PanelSizeChoice::large);
    VeltoPreferences::setFontChoice(EditorFontChoice::system);
    VeltoPreferences::setIndentation(EditorIndentationChoice::spaces4);
    VeltoPreferences::setAutoArchiveDuration(AutoArchiveDuration::never);
    VeltoPreferences::setTextChecking({true, false});
    VeltoPreferences::setFormatsMarkdown(false);
    store->defaults().set(QString::fromLatin1(PreferenceKeys::editorFontSize), 24.0);
    doubles.launchStatus = LaunchAtLoginStatus::requiresApproval;
    SettingsWindowController &c = controller();

    // Dark is the third segment, index 2. HiddenWindowFollowsPreferencesOnlyWhenShown shows Light
    // at index 1.
    EXPECT_EQ(c.generalPage().appearanceControl->selectedIndex(), 2);
    EXPECT_EQ(c.generalPage().panelSizeControl->currentText(), QStringLiteral("Spacious"));
    EXPECT_EQ(c.editorPage().fontControl->selectedIndex(), 1);
    // The stored 24 is in points. The stepper's value is that size's position, 4, among the
    // offered sizes, while its text shows the points.
    EXPECT_EQ(c.editorPage().fontSizeStepper->value(), 4);
    EXPECT_EQ(c.editorPage().fontSizeStepper->text(), QStringLiteral("24 pt"));
    EXPECT_EQ(c.editorPage().indentationControl->selectedIndex(), 2);
    EXPECT_EQ(c.generalPage().autoArchiveDurationControl->currentText(), QStringLiteral("Never"));
    EXPECT_TRUE(c.editorPage().spellingWhileTypingSwitch->isChecked());
    EXPECT_FALSE(c.editorPage().automaticSpellingCorrectionSwitch->isChecked());
    EXPECT_FALSE(c.editorPage().formatMarkdownSwitch->isChecked());
    // requiresApproval counts as on for the switch and also reveals the approval button.
    EXPECT_TRUE(c.generalPage().launchAtLoginSwitch->isChecked());
    EXPECT_FALSE(c.generalPage().launchAtLoginApprovalButton->isHidden());
}

TEST_F(Window, StoredSizeThatIsNotAvailableShowsTheDefault) {
    store->defaults().set(QString::fromLatin1(PreferenceKeys::editorFontSize), 16.0);
    // 16 is not an offered size, so the stepper falls back to position 1, shown as 15 pt.
    EXPECT_EQ(controller().editorPage().fontSizeStepper->value(), 1);
    EXPECT_EQ(controller().editorPage().fontSizeStepper->text(), QStringLiteral("15 pt"));
}

TEST_F(Window, ArchivedPagesRowsByCount) {
    struct Case {
        std::size_t count;
        bool canDelete;
        const char *title;
        bool enabled;
        const char *accessibility;
    };
    // The title is singular only for 1. The button is enabled only with at least one page and
    // permission to delete, so the 3-page row without permission stays disabled. 1500 bytes reads
    // as 1.5 kB.
    const Case cases[] = {
        {0, true, "Delete 0 Archived Pages…", false, "0 archived pages, 0 bytes"},
        {1, true, "Delete 1 Archived Page…", true, "1 archived page, 1.5 kB"},
        {3, false, "Delete 3 Archived Pages…", false, "3 archived pages, 1.5 kB"},
    };
    SettingsWindowController &c = controller();
    for (const Case &test : cases) {
        doubles.archive = {};
        for (std::size_t index = 0; index < test.count; ++index) {
            doubles.archive.pageIDs.insert(Uuid::random());
        }
        // No pages means no bytes, so the empty row reads 0 bytes.
        doubles.archive.totalBytes = test.count == 0 ? 0 : 1500;
        doubles.canDelete = test.canDelete;
        // Calls are cleared so the counts below cover this refresh alone.
        doubles.calls.clear();
        c.refresh();
        EXPECT_EQ(c.storagePage().deleteArchivedPagesButton->text(), QString::fromUtf8(test.title));
        EXPECT_EQ(c.storagePage().deleteArchivedPagesButton->isEnabled(), test.enabled);
        EXPECT_EQ(c.storagePage().archiveSizeLabel->accessibleDescription(), QString::fromUtf8(test.accessibility));
        // Each collaborator is asked once per refresh, the permission even with no archived pages.
        EXPECT_EQ(doubles.count("canDelete"), 1);
        EXPECT_EQ(doubles.count("archiveSnapshot"), 1);
        EXPECT_EQ(doubles.count("pagesFolderURL"), 1);
    }
}

TEST_F(Window, ResetIsOfferedOnlyAwayFromTheDefaultFolder) {
    std::filesystem::path defaultFolder = VeltoPageLibrary::defaultFolderURL();
    // Plain, with a trailing separator, and with . and x/.. are all spellings of the default. Each
    // must keep reset disabled, so the comparison goes beyond the raw path text. Only the sibling
    // Other enables it.
    const std::pair<std::filesystem::path, bool> cases[] = {
        {defaultFolder, false},
        {defaultFolder / "", false},
        {defaultFolder / "." / "x" / "..", false},
        {defaultFolder.parent_path() / "Other", true},
    };
    for (const auto &[folder, enabled] : cases) {
        doubles.pagesFolder = folder;
        controller().refresh();
        EXPECT_EQ(controller().storagePage().resetPagesFolderAction->isEnabled(), enabled) << folder;
        // The tooltip shows the folder as given, in the spelling of each case.
        EXPECT_EQ(controller().storagePage().pagesFolderControl->toolTip(), QString::fromStdString(folder.string()));
    }
}

TEST_F(Window, FixedSizeWithFiveCategoriesThatSwitchWithoutRebuilding) {
    SettingsWindowController &c = controller();
    // Equal minimum and maximum sizes keep the window fixed at 840 by 600.
    EXPECT_EQ(c.window()->size(), QSize(840, 600));
    EXPECT_EQ(c.window()->minimumSize(), c.window()->maximumSize());
    ASSERT_EQ(c.categoryList->count(), 5);
    EXPECT_EQ(c.categoryList->item(2)->text(), QStringLiteral("Pages & Storage"));
    // The same page widget must come back after switching by row and by showCategory. This shows
    // that pages are kept rather than rebuilt.
    QScrollArea *editor = c.page(SettingsCategory::editor);
    c.categoryList->setCurrentRow(1);
    EXPECT_EQ(c.selectedCategory(), SettingsCategory::editor);
    EXPECT_EQ(c.pageContainer->currentWidget(), editor);
    c.showCategory(SettingsCategory::editor);
    EXPECT_EQ(c.page(SettingsCategory::editor), editor);
}

TEST_F(Window, RowsAndSectionsFollowTheirShape) {
    QWidget *one = SettingsViewFactory::section(QStringLiteral("Text"), std::nullopt,
                                                {
                                                    new QLabel,
                                                });
    QWidget *three =
        SettingsViewFactory::section(QStringLiteral("Text"), std::nullopt, {new QLabel, new QLabel, new QLabel});
    // Dividers sit only between rows, so one row gives 0 and three rows give 2.
    EXPECT_EQ(SettingsViewFactory::dividerCount(one), 0);
    EXPECT_EQ(SettingsViewFactory::dividerCount(three), 2);
    EXPECT_EQ(one->accessibleName(), QStringLiteral("Text settings"));
    // The sections are built without a parent, so the test deletes them itself.
    delete one;
    delete three;
    // The Shortcuts page holds one recorder per shortcut command, titled as the catalog says.
    SettingsWindowController &c = controller();
    // One recorder per shortcut command, in catalog order, from Start New Page to Format Markdown.
    ASSERT_EQ(c.shortcutsPage().commandShortcutRecorders.size(), VeltoCommandCatalog::shortcutCommandIDs().size());
    EXPECT_EQ(c.shortcutsPage().commandShortcutRecorders.front().second->commandName(),
              QStringLiteral("Start New Page"));
    EXPECT_EQ(c.shortcutsPage().commandShortcutRecorders.back().second->commandName(),
              QStringLiteral("Format Markdown"));
}

TEST_F(Window, CtrlWClosesAndReportsTheEndOfRecordingBeforeTheClose) {
    SettingsWindowController &c = controller();
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
    // Ctrl+W with Shift or Alt added must not close. Only Ctrl+W alone does.
    for (auto modifiers : {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier}) {
        QTest::keyClick(c.window(), Qt::Key_W, modifiers);
        EXPECT_TRUE(c.window()->isVisible());
    }
    doubles.calls.clear();
    QTest::keyClick(c.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(c.window()->isVisible());
    // The end of recording is reported before the close, even when nothing was recording.
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"recording:false", "close"}));
    // Closing a hidden window reports nothing.
    doubles.calls.clear();
    // The window is already hidden here, so close reports neither event.
    c.window()->close();
    EXPECT_TRUE(doubles.calls.empty());
}

// Without a window manager nobody gives the keys back when Settings closes: it gives them back itself to the window
// they came from, however it was closed, each time it is opened and closed again.
TEST_F(Window, ClosedTheKeysGoBackToTheWindowTheyCameFrom) {
    SettingsWindowController &c = controller();
    QWidget typing;
    typing.resize(200, 100);
    // Three rounds that alternate Ctrl+W and close. Each reopening must remember afresh the window
    // the keys came from.
    for (bool byCtrlW : {true, false, true}) {
        SCOPED_TRACE(byCtrlW ? "Ctrl+W" : "closed");
        ASSERT_TRUE(activate(typing));
        c.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window()));
        if (byCtrlW) {
            QTest::keyClick(c.window(), Qt::Key_W, Qt::ControlModifier);
        } else {
            c.window()->close();
        }
        ASSERT_FALSE(c.window()->isVisible());
        // The focus may move only after the close returns, so it is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == typing.windowHandle(); }))
            << "the keys did not go back to the window they came from";
    }
}

TEST_F(Window, ClosingWhileRecordingEndsTheRecordingOnceThenCloses) {
    SettingsWindowController &c = controller();
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
    c.showCategory(SettingsCategory::shortcuts);
    // A click starts recording, and the recorder takes the keyboard grab.
    QTest::mouseClick(c.shortcutsPage().shortcutRecorder, Qt::LeftButton);
    ASSERT_TRUE(c.shortcutsPage().shortcutRecorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), c.shortcutsPage().shortcutRecorder);
    doubles.calls.clear();
    c.window()->close();
    // recording:false comes exactly once and before close, and the grab is released afterwards.
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"recording:false", "close"}));
    EXPECT_FALSE(c.shortcutsPage().shortcutRecorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

// A recorder takes every key while it has the keyboard: reached with Tab, it records as after a click, so that the
// shell lets its hot keys go and a combination they hold reaches the recorder.
TEST_F(Window, ARecorderReachedWithTabRecordsUntilTheFocusMovesOn) {
    SettingsWindowController &c = controller();
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window()));
    c.showCategory(SettingsCategory::shortcuts);
    doubles.calls.clear();
    // At most five Tabs, stopping as soon as some recorder records. A missing stop therefore fails
    // instead of looping.
    for (int tabs = 0; tabs < 5 && c.recordingRecorder() == nullptr; ++tabs) {
        QTest::keyClick(c.window()->focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(c.recordingRecorder(), c.shortcutsPage().shortcutRecorder);
    EXPECT_EQ(QWidget::keyboardGrabber(), c.shortcutsPage().shortcutRecorder);
    // Moving the focus away, here with a mouse reason, must end recording and release the grab.
    c.categoryList->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"recording:true", "recording:false"}));
}

TEST_F(Window, WhileRecordingCtrlWIsRecordedNotClosing) {
    SettingsWindowController &c = controller();
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
    c.showCategory(SettingsCategory::shortcuts);
    InlineShortcutRecorder *recorder = c.shortcutsPage().commandShortcutRecorders.front().second;
    QTest::mouseClick(recorder, Qt::LeftButton);
    // While recording, Ctrl+W goes to the recorder as a combination, so the window stays open.
    QTest::keyClick(recorder, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(c.window()->isVisible());
}

TEST_F(Window, OpenedAgainTheFocusIsInTheSidebarWhileAnOpenWindowKeepsIt) {
    SettingsWindowController &c = controller();
    c.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
    c.showCategory(SettingsCategory::storage);
    c.storagePage().pagesFolderButton->setFocus();
    // showWindow on an open window must leave the focus where it is.
    c.showWindow(); // asked again while open: nothing moves
    EXPECT_EQ(c.window()->focusWidget(), c.storagePage().pagesFolderButton);
    c.window()->close();
    c.showWindow();
    EXPECT_EQ(c.window()->focusWidget(), c.categoryList);
    // Rows follow the enum order, so the Storage row stays selected after reopening even though
    // the focus returns to the sidebar.
    EXPECT_EQ(c.categoryList->currentRow(), static_cast<int>(SettingsCategory::storage)) << "the page stays";
}

TEST_F(Window, ReturnPressesTheButtonReachedWithTabOnEveryPage) {
    SettingsWindowController &c = controller();
    struct Case {
        const char *name;
        SettingsCategory category;
        QPushButton *button;
    };
    const Case cases[] = {
        {"Change…", SettingsCategory::storage, c.storagePage().pagesFolderButton},
        {"Send Feedback", SettingsCategory::about, c.aboutPage().sendFeedbackButton},
        // Tab reaches the selected segment of the three, the arrows the others.
        {"the selected appearance", SettingsCategory::general, c.generalPage().appearanceControl->segment(0)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        c.showCategory(test.category);
        c.showWindow();
        // Keyboard events reach only an active window, so the test cannot run where activation
        // fails.
        if (!activate(*c.window())) {
            GTEST_SKIP() << "this platform does not activate windows";
        }
        int presses = 0;
        // Counts clicks on this case's button only. The connection is dropped afterwards so that
        // later cases do not count.
        QMetaObject::Connection counting = QObject::connect(test.button, &QPushButton::clicked, [&] { ++presses; });
        ASSERT_TRUE(tabTo(*test.button));
        pressKey(Qt::Key_Return);
        EXPECT_EQ(presses, 1);
        QObject::disconnect(counting);
    }
}

/// A control the keyboard focus may reach, named for a failure.
std::string described(const QWidget *control) {
    // Class name plus accessible name in quotes, or nothing for null. Used only in failure
    // messages.
    return control == nullptr
               ? std::string("nothing")
               : control->metaObject()->className() + std::string(" “") + control->accessibleName().toStdString() + "”";
}

// The segment that Tab reaches in a segmented control. The arrow keys reach the others.
QWidget *selectedSegment(const SegmentedControl &control) {
    return control.segment(control.selectedIndex());
}

TEST_F(Window, EveryTabStopOnEveryPageIsAControlTheUserSees) {
    SettingsWindowController &c = controller();
    struct Case {
        SettingsCategory category;
        QWidget *firstStop; // the first Tab from the sidebar
    };
    const Case cases[] = {
        // The selected segment of each group of segments: the arrows reach the others.
        {SettingsCategory::general, selectedSegment(*c.generalPage().appearanceControl)},
        {SettingsCategory::editor, selectedSegment(*c.editorPage().fontControl)},
        {SettingsCategory::storage, c.storagePage().pagesFolderActionsButton},
        {SettingsCategory::shortcuts, c.shortcutsPage().shortcutRecorder},
        {SettingsCategory::about, c.aboutPage().sendFeedbackButton},
    };
    c.showWindow();
    if (!activate(*c.window())) {
        GTEST_SKIP() << "this platform does not activate windows";
    }
    // The number of widgets in the window bounds the Tab loop, so a stop that never leads back to
    // the sidebar ends the loop instead of hanging.
    const auto controls = c.window()->findChildren<QWidget *>().size();
    for (const Case &test : cases) {
        SCOPED_TRACE(sidebarTitle(test.category).toStdString());
        c.showCategory(test.category);
        // Each page starts from the sidebar, so the first Tab lands on that page's first stop.
        c.categoryList->setFocus(Qt::MouseFocusReason);
        std::vector<const QWidget *> stops;
        for (qsizetype step = 0; step < controls; ++step) {
            pressKey(Qt::Key_Tab);
            const QWidget *focused = QApplication::focusWidget();
            if (focused == c.categoryList) {
                break; // round the window and back
            }
            ASSERT_NE(focused, nullptr) << "at Tab " << step + 1;
            EXPECT_TRUE(focused->isVisible() && !focused->visibleRegion().isEmpty())
                << described(focused) << " is not in view at Tab " << step + 1;
            stops.push_back(focused);
        }
        ASSERT_FALSE(stops.empty());
        // A page or a group that Tab stops at as well as at the controls in it shows nothing of its own.
        for (const QWidget *stop : stops) {
            for (const QWidget *other : stops) {
                EXPECT_FALSE(stop != other && stop->isAncestorOf(other))
                    << described(stop) << " holds " << described(other);
            }
        }
        EXPECT_EQ(stops.front(), test.firstStop);
        // Tabbing onto a recorder starts recording and takes the keyboard grab, as in
        // ARecorderReachedWithTab. Ending it keeps the grab from carrying into the next page.
        c.endRecording();
    }
}

TEST_F(Window, HiddenWindowFollowsPreferencesOnlyWhenShown) {
    SettingsWindowController &c = controller();
    VeltoPreferences::setAppearance(AppearanceChoice::light);
    // While hidden, the window does not follow the stored change and still shows index 0. Showing
    // it refreshes to Light at 1, and after that Dark shows at once as 2.
    EXPECT_EQ(c.generalPage().appearanceControl->selectedIndex(), 0);
    c.showWindow();
    EXPECT_EQ(c.generalPage().appearanceControl->selectedIndex(), 1);
    VeltoPreferences::setAppearance(AppearanceChoice::dark);
    EXPECT_EQ(c.generalPage().appearanceControl->selectedIndex(), 2);
}

TEST_F(Window, PreviewDisablesPageControlsButNotTheSidebar) {
    SettingsWindowCallbacks callbacks = doubles.callbacks();
    callbacks.isPreview = true;
    makeController(callbacks);
    SettingsWindowController &c = *controller_;
    EXPECT_FALSE(c.generalPage().appearanceControl->segment(0)->isEnabled());
    // Row 3 is Shortcuts. The sidebar still switches pages in preview while the page controls stay
    // disabled.
    c.categoryList->setCurrentRow(3);
    EXPECT_EQ(c.selectedCategory(), SettingsCategory::shortcuts);
    EXPECT_FALSE(c.shortcutsPage().shortcutRecorder->isEnabled());
    // A refresh must not re-enable controls in preview.
    c.refresh();
    EXPECT_FALSE(c.shortcutsPage().importKeyboardSettingsButton->isEnabled());
    EXPECT_TRUE(c.categoryList->isEnabled());
}

TEST_F(Window, AboutPageWithoutAnUpdaterDisablesBothUpdateControls) {
    SettingsWindowController &c = controller();
    // Without an updater, both update controls are disabled and the switch reads off, while
    // feedback and the changelog still call through once each.
    EXPECT_FALSE(c.aboutPage().checkForUpdatesButton->isEnabled());
    EXPECT_FALSE(c.aboutPage().automaticUpdateChecksSwitch->isEnabled());
    EXPECT_FALSE(c.aboutPage().automaticUpdateChecksSwitch->isChecked());
    EXPECT_EQ(c.aboutPage().checkForUpdatesButton->accessibleDescription(),
              QStringLiteral("Update checks are unavailable in this build."));
    EXPECT_TRUE(c.aboutPage().sendFeedbackButton->isEnabled());
    c.aboutPage().sendFeedbackButton->click();
    c.aboutPage().viewChangelogButton->click();
    EXPECT_EQ(doubles.count("feedback"), 1);
    EXPECT_EQ(doubles.count("changelog"), 1);
    // The version label is found by its object name.
    QLabel *version = c.page(SettingsCategory::about)->findChild<QLabel *>(QStringLiteral("applicationVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 2.1 (88)"));
}

TEST_F(Window, ABuildWithoutFeedbackAddressOrChangelogDisablesTheirButtons) {
    SettingsWindowCallbacks callbacks = doubles.callbacks();
    // Null callbacks disable their buttons, and the accessible description says why. A click on a
    // disabled button calls nothing.
    callbacks.about.onSendFeedback = nullptr;
    callbacks.about.onViewChangelog = nullptr;
    makeController(std::move(callbacks));
    SettingsWindowController &c = controller();
    EXPECT_FALSE(c.aboutPage().sendFeedbackButton->isEnabled());
    EXPECT_FALSE(c.aboutPage().viewChangelogButton->isEnabled());
    EXPECT_EQ(c.aboutPage().sendFeedbackButton->accessibleDescription(),
              QStringLiteral("Feedback by email is unavailable in this build."));
    EXPECT_EQ(c.aboutPage().viewChangelogButton->accessibleDescription(),
              QStringLiteral("The changelog is unavailable in this build."));
    c.aboutPage().sendFeedbackButton->click();
    EXPECT_EQ(doubles.count("feedback"), 0);
}

TEST_F(Window, ShowInFileManagerSaysSoWhenNothingCanOpenTheFolder) {
    doubles.pagesFolder = "/home/ada/Pages";
    SettingsWindowController &c = controller();
    // With a file manager, the reveal shows no alert.
    c.storagePage().revealPagesFolderAction->trigger();
    EXPECT_TRUE(doubles.alerts.empty());
    doubles.hasFileManager = false;
    c.storagePage().revealPagesFolderAction->trigger();
    // Lets the alert that follows the failed reveal be shown before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(doubles.alertTitles(),
              (std::vector<std::string>{"No file manager is available. The Pages folder is “/home/ada/Pages”."}));
    // The reveal is attempted both times, hence 2. Only the second attempt, with no file manager,
    // adds the alert naming the folder.
    EXPECT_EQ(doubles.count("reveal:/home/ada/Pages"), 2);
}

} // namespace
} // namespace velto::testing
