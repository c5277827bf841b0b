// How the shell's alerts are shown: a notice Velto raises by itself leaves the keyboard where it is, an alert the
// user asked for takes it, and Escape answers "Cancel" wherever an alert has one.
#include "AppTestSupport.h"
#include "app/shell/ShellAlert.h"
#include "support/async/EventLoopWaits.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

/// What the test saw of the alert while it was shown.
struct Shown {
    bool withoutActivating = false;
    bool stayedAfterEscape = false;
};

QMessageBox *visibleMessageBox() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

enum class Dismissal { escape, closeWindow };

/// Once the alert shows, notes how it was shown and presses Escape or closes its window, as the title bar's close
/// button and Alt+F4 do; an alert that stays open is answered with its default button.
void dismissOnceShown(Shown &shown, Dismissal dismissal) {
    QTimer::singleShot(0, [&shown, dismissal] {
        QMessageBox *box = visibleMessageBox();
        ASSERT_NE(box, nullptr) << "no alert shown";
        shown.withoutActivating = box->testAttribute(Qt::WA_ShowWithoutActivating);
        if (dismissal == Dismissal::escape) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->close();
        }
        if (box->isVisible()) {
            shown.stayedAfterEscape = true;
            box->defaultButton()->click();
        }
    });
}

// Escape and closing the window answer "Cancel", else an "OK" that only acknowledges: a notice with a second
// button is not left to the mouse.
TEST(ShellAlert, NoticesLeaveTheKeyboardAskedAlertsTakeItAndEscapeAnswersCancelOrOK) {
    struct Case {
        const char *name;
        bool notice;         // raised by Velto itself, not asked for
        bool throughRunner;  // runAlertModally rather than presentShellAlertModally
        QStringList buttons; // in order
        int escapeAnswer;    // the response Escape and closing give; 0 when they leave the alert open
    };
    const Case cases[] = {
        {"the quit alert after a failed save",
         false,
         true,
         {QStringLiteral("Try Again"), QStringLiteral("Cancel"), QStringLiteral("Quit and Keep Text")},
         secondButtonResponse},
        {"an asked alert with Cancel first",
         false,
         false,
         {QStringLiteral("Cancel"), QStringLiteral("Delete")},
         firstAlertButton},
        {"a launch notice with only OK", true, false, {QStringLiteral("OK")}, firstAlertButton},
        {"the unavailable shortcut's warning",
         true,
         false,
         {QStringLiteral("OK"), QStringLiteral("Choose Another Shortcut…")},
         firstAlertButton},
        {"the kept text's notice", true, false, {QStringLiteral("OK"), QStringLiteral("Show Files")}, firstAlertButton},
        {"an alert whose every button acts stays",
         false,
         false,
         {QStringLiteral("Try Again"), QStringLiteral("Quit")},
         0},
        {"a launch notice shown by the runner",
         true,
         true,
         {QStringLiteral("Try Again"), QStringLiteral("Cancel"), QStringLiteral("Quit")},
         secondButtonResponse},
    };
    testing::widgetApplication();
    for (const auto &[test, dismissal] : [&] {
             std::vector<std::pair<Case, Dismissal>> runs;
             for (const Case &test : cases) {
                 runs.emplace_back(test, Dismissal::escape);
                 runs.emplace_back(test, Dismissal::closeWindow);
             }
             return runs;
         }()) {
        SCOPED_TRACE(std::string(test.name) + (dismissal == Dismissal::escape ? ", Escape" : ", closed"));
        Shown shown;
        dismissOnceShown(shown, dismissal);
        int response = 0;
        if (test.throughRunner) {
            std::vector<QString> buttons(test.buttons.begin(), test.buttons.end());
            response =
                runAlertModally(QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Message"), buttons,
                                nullptr, test.notice ? AlertActivation::waitsForTheUser : AlertActivation::takesFocus);
        } else {
            ShellAlert alert{QStringLiteral("Title"), QStringLiteral("Message")};
            alert.buttons = test.buttons;
            response = test.notice ? presentShellNoticeModally(alert) : presentShellAlertModally(alert);
        }
        EXPECT_EQ(shown.withoutActivating, test.notice);
        if (test.escapeAnswer != 0) {
            EXPECT_FALSE(shown.stayedAfterEscape);
            EXPECT_EQ(response, test.escapeAnswer);
        } else {
            EXPECT_TRUE(shown.stayedAfterEscape) << "Escape answered an alert without Cancel or OK";
            EXPECT_EQ(response, firstAlertButton);
        }
    }
}

/// A window of the application that has the keyboard, as the panel has while the user types.
struct TypingWindow {
    TypingWindow() {
        window.resize(200, 100);
        window.show();
        window.activateWindow();
    }
    bool hasKeyboard() const { return QGuiApplication::focusWindow() == window.windowHandle(); }
    QWidget window;
};

// A notice returns at once and waits without holding the application; the show/hide shortcut's way to it gives it
// the keyboard, and once answered the keys go back to the window they came from. A notice taken back because what it
// says is no longer true answers no button and gives the keys back alike; taking back another notice leaves it.
TEST(ShellAlert, ANoticeWaitsAsideTheShortcutBringsItForwardAndTheKeysGoBackOnceAnswered) {
    struct Case {
        const char *name;
        std::vector<Qt::Key> keys; // typed into the notice once it has the keyboard
        bool withdrawn;            // taken back instead of answered by keys
        int response;
    };
    const Case cases[] = {
        {"Return answers the default", {Qt::Key_Return}, false, firstAlertButton},
        {"Escape answers OK", {Qt::Key_Escape}, false, firstAlertButton},
        {"Tab and space answer the second", {Qt::Key_Tab, Qt::Key_Space}, false, secondButtonResponse},
        {"taken back: no button", {}, true, 0},
    };
    testing::widgetApplication();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TypingWindow typing;
        ASSERT_TRUE(testing::processEventsUntil([&] { return typing.hasKeyboard(); }));
        EXPECT_FALSE(bringWaitingNoticeForward(0)) << "no notice waits";

        ShellAlert alert{QStringLiteral("Title"), QStringLiteral("Message")};
        alert.buttons = {QStringLiteral("OK"), QStringLiteral("Show Files")};
        std::optional<int> response;
        presentShellNotice(alert, [&response](int answer) { response = answer; });
        EXPECT_FALSE(response.has_value()) << "the notice held its caller";
        QMessageBox *notice = visibleMessageBox();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
        // The offscreen platform activates every window it shows, as no X server does with this one: the user is
        // back at the window typed into, as on the desktop.
        typing.window.activateWindow();
        ASSERT_TRUE(testing::processEventsUntil([&] { return typing.hasKeyboard(); }));

        EXPECT_TRUE(bringWaitingNoticeForward(0));
        ASSERT_TRUE(testing::processEventsUntil([&] { return notice->isActiveWindow(); }));
        EXPECT_FALSE(bringWaitingNoticeForward(0)) << "brought forward again while it had the keyboard";
        for (Qt::Key key : test.keys) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        if (test.withdrawn) {
            withdrawShellNotice({QStringLiteral("Title"), QStringLiteral("Another message")});
            QCoreApplication::processEvents();
            EXPECT_TRUE(notice->isVisible()) << "a notice saying something else was taken back";
            withdrawShellNotice(alert);
        }
        ASSERT_TRUE(testing::processEventsUntil([&] { return response.has_value(); }));
        EXPECT_EQ(*response, test.response);
        EXPECT_TRUE(testing::processEventsUntil([&] { return typing.hasKeyboard(); }))
            << "the keys did not go back to the window they came from";
    }
}

} // namespace
} // namespace velto
