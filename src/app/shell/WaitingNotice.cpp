#include "app/shell/WaitingNotice.h"

#include "platform/desktop/X11Requests.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace velto {

WaitingNotice::WaitingNotice(QMessageBox &box, std::function<void()> finished)
    : QObject(&box)
    , box_(box)
    , finished_(std::move(finished))
    , focusReturn_(new KeyboardFocusReturn(box)) {
    waiting().push_back(this);
    connect(&box_, &QDialog::finished, this, &WaitingNotice::answer);
}

WaitingNotice::~WaitingNotice() {
    std::erase(waiting(), this);
}

std::vector<WaitingNotice *> &WaitingNotice::waiting() {
    static std::vector<WaitingNotice *> notices;
    return notices;
}

void WaitingNotice::show(QMessageBox &box, std::function<void()> finished) {
    // Not modal: Qt activates every modal window it shows, and would block the keys typed into the panel.
    // Mapped with a user time of zero, which tells a window manager not to give it the focus; without a window
    // manager nothing gives it the focus but a click or the show/hide shortcut. Raised once shown: a window manager
    // places a window it does not focus below the focused one, where the notice would go unseen.
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.setWindowModality(Qt::NonModal);
    if (box.defaultButton() != nullptr) {
        box.defaultButton()->setFocus(); // the button Return answers once the user turns to the notice
    }
    new WaitingNotice(box, std::move(finished));
    box.show();
    box.raise();
}

bool WaitingNotice::bringOldestForward(std::uint32_t keyEventTime) {
    if (waiting().empty()) {
        return false;
    }
    WaitingNotice *oldest = waiting().front();
    if (oldest->focusReturn_->windowHoldsKeyboard()) {
        return false;
    }
    oldest->bringForward(keyEventTime);
    return true;
}

bool WaitingNotice::withdraw(const QString &title, const QString &message) {
    for (WaitingNotice *notice : waiting()) {
        if (notice->box_.text() == title && notice->box_.informativeText() == message) {
            // No button is clicked: the notice answers no response, and no choice it offered is made.
            notice->box_.done(QDialog::Rejected);
            return true;
        }
    }
    return false;
}

void WaitingNotice::bringForward(std::uint32_t keyEventTime) {
    // The keys go back where they went when the user asked for the notice.
    focusReturn_->noteCurrentFocus();
    box_.raise();
    box_.activateWindow();
    if (keyEventTime != 0 && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // A window manager that guards against focus stealing lets a window answering a key press come forward.
        requestWindowActivation(static_cast<std::uintptr_t>(box_.winId()), keyEventTime);
    }
}

void WaitingNotice::answer() {
    std::erase(waiting(), this);
    focusReturn_->giveBackIfHeld();
    std::function<void()> finished = std::move(finished_);
    if (finished) {
        finished();
    }
}

} // namespace velto
