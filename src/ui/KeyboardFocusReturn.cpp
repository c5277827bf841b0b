#include "ui/KeyboardFocusReturn.h"

#include "platform/desktop/X11Requests.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace velto {

KeyboardFocusReturn::KeyboardFocusReturn(QWidget &window)
    : QObject(&window)
    , window_(window) {
    noteCurrentFocus();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &KeyboardFocusReturn::followFocus);
}

void KeyboardFocusReturn::noteCurrentFocus() {
    QWindow *focused = QGuiApplication::focusWindow();
    if (focused != nullptr && !focused->isVisible()) {
        // A window of Velto's just hidden, as a notice answered by opening this window, whose loss of the focus
        // has not reached the application yet: the X server knows where the keys went.
        focused = nullptr;
    }
    if (focused != nullptr && focused == window_.windowHandle()) {
        holdsKeyboard_ = true;
        return;
    }
    veltoWindow_ = focused;
    otherWindow_ = focused != nullptr ? 0 : inputFocusWindow();
}

void KeyboardFocusReturn::followFocus(QWindow *focused) {
    if (focused == nullptr) {
        holdsKeyboard_ = false; // another application took the keys
        return;
    }
    holdsKeyboard_ = focused == window_.windowHandle();
    if (!holdsKeyboard_) {
        veltoWindow_ = focused;
        otherWindow_ = 0;
    }
}

void KeyboardFocusReturn::giveBackIfHeld() {
    disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &KeyboardFocusReturn::followFocus);
    if (!holdsKeyboard_) {
        return;
    }
    holdsKeyboard_ = false;
    if (veltoWindow_) {
        if (veltoWindow_->isVisible()) {
            veltoWindow_->requestActivate();
        }
        return;
    }
    // A window manager focuses the window it finds best as the one that held the keys closes; a second choice
    // from here would only fight it.
    if (otherWindow_ != 0 && !windowManagerRuns() && inputFocusWindow() == 0) {
        giveInputFocus(otherWindow_);
    }
}

} // namespace velto
