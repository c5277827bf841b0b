#include "app/shell/ShellAlert.h"

#include "app/menus/VeltoApplicationIcon.h"
#include "app/shell/WaitingNotice.h"
#include "ui/KeyboardFocusReturn.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>
#include <vector>

namespace velto {

namespace {

/// The buttons in order, the first the default. "Cancel" rejects: Escape and closing the window answer it, as in
/// every dialog of the desktop. An alert without "Cancel" whose "OK" only acknowledges it is answered "OK" by
/// Escape and closing too: a notice that neither closes must otherwise be answered with the mouse.
std::vector<QAbstractButton *> addButtons(QMessageBox &box, const std::vector<QString> &titles) {
    std::vector<QAbstractButton *> buttons;
    QPushButton *cancel = nullptr;
    QPushButton *ok = nullptr;
    for (const QString &title : titles) {
        const bool isCancel = title == QStringLiteral("Cancel");
        QPushButton *button = box.addButton(title, isCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (isCancel) {
            cancel = button;
        } else if (title == QStringLiteral("OK")) {
            ok = button;
        }
        buttons.push_back(button);
    }
    if (cancel != nullptr || ok != nullptr) {
        box.setEscapeButton(cancel != nullptr ? cancel : ok);
    }
    if (!buttons.empty()) {
        box.setDefaultButton(static_cast<QPushButton *>(buttons.front()));
    }
    return buttons;
}

/// The response code of the button chosen; 0 when the alert was dismissed otherwise.
int responseOf(const QMessageBox &box, const std::vector<QAbstractButton *> &buttons) {
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) {
            return firstAlertButton + static_cast<int>(index);
        }
    }
    return 0;
}

/// Shows the alert in front of every window, waits for its answer and answers the response code of the button
/// chosen; 0 when it was dismissed otherwise.
int runInFront(QMessageBox &box, const std::vector<QAbstractButton *> &buttons, AlertActivation activation) {
    if (activation == AlertActivation::takesFocus) {
        // The keys typed once it is answered go where they went before it took them.
        auto *focusReturn = new KeyboardFocusReturn(box);
        // A tray application has no window in front: the alert the user asked for comes to the front once shown,
        // over other applications' windows, with the keyboard.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
        box.exec();
        focusReturn->giveBackIfHeld();
    } else {
        QEventLoop answered;
        WaitingNotice::show(box, [&answered] { answered.quit(); });
        answered.exec();
    }
    return responseOf(box, buttons);
}

QMessageBox *makeAlert(const ShellAlert &alert, QWidget *parent = nullptr) {
    auto *box =
        new QMessageBox(alert.style == ShellAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                        QStringLiteral("Velto"), alert.title, QMessageBox::NoButton, parent);
    box->setIconPixmap(VeltoApplicationIcon::adaptiveImage().pixmap(64, 64));
    box->setInformativeText(alert.message);
    return box;
}

int presentShellAlert(const ShellAlert &alert, AlertActivation activation) {
    std::unique_ptr<QMessageBox> box(makeAlert(alert));
    std::vector<QAbstractButton *> buttons = addButtons(*box, {alert.buttons.begin(), alert.buttons.end()});
    return runInFront(*box, buttons, activation);
}

} // namespace

int presentShellAlertModally(const ShellAlert &alert) {
    return presentShellAlert(alert, AlertActivation::takesFocus);
}

int presentShellNoticeModally(const ShellAlert &alert) {
    return presentShellAlert(alert, AlertActivation::waitsForTheUser);
}

void presentShellNotice(const ShellAlert &alert, ShellNoticeAnswer answered) {
    QMessageBox *box = makeAlert(alert);
    // A notice still waiting when Velto quits goes with the event loop, unanswered.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, box, &QObject::deleteLater);
    std::vector<QAbstractButton *> buttons = addButtons(*box, {alert.buttons.begin(), alert.buttons.end()});
    WaitingNotice::show(*box, [box, buttons, answered = std::move(answered)] {
        // Read once the event is over: closing the window answers the Escape button, which the box notes as clicked
        // only after it has said that it finished.
        QTimer::singleShot(0, box, [box, buttons, answered] {
            box->deleteLater();
            if (answered) {
                answered(responseOf(*box, buttons));
            }
        });
    });
}

void withdrawShellNotice(const ShellAlert &alert) {
    WaitingNotice::withdraw(alert.title, alert.message);
}

bool bringWaitingNoticeForward(std::uint32_t keyEventTime) {
    return WaitingNotice::bringOldestForward(keyEventTime);
}

int runAlertModally(QMessageBox::Icon style, const QString &message, const QString &informative,
                    const std::vector<QString> &buttons, QPointer<QMessageBox> *keepOpenAlert,
                    AlertActivation activation) {
    QMessageBox alert;
    alert.setIcon(style);
    alert.setIconPixmap(VeltoApplicationIcon::adaptiveImage().pixmap(64, 64));
    alert.setWindowTitle(QStringLiteral("Velto"));
    alert.setText(message);
    alert.setInformativeText(informative);
    std::vector<QAbstractButton *> added;
    if (buttons.empty()) {
        added.push_back(alert.addButton(QMessageBox::Ok));
        alert.setDefaultButton(static_cast<QPushButton *>(added.front()));
    } else {
        added = addButtons(alert, buttons);
    }
    if (keepOpenAlert != nullptr) {
        *keepOpenAlert = &alert;
    }
    return runInFront(alert, added, activation);
}

QString alertItemList(const std::vector<QString> &items) {
    constexpr std::size_t namedAtMost = 5;
    QString list;
    for (std::size_t index = 0; index < items.size() && index < namedAtMost; ++index) {
        list += QStringLiteral("\n• ") + items[index];
    }
    if (items.size() > namedAtMost) {
        list += QStringLiteral("\n…and %1 more.").arg(items.size() - namedAtMost);
    }
    return list;
}

} // namespace velto
