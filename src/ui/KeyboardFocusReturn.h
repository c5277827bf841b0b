#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

#include <cstdint>

class QWidget;

namespace velto {

/// Where the keys went before a window of Velto's took them, so that they go there again once it closes. A window
/// manager gives the focus to another window when the focused one closes; without one, the X server gives it to no
/// window, and the next keys the user types are lost.
class KeyboardFocusReturn : public QObject {
public:
    /// Notes where the keyboard focus is now, and follows it from then on: while it is elsewhere, where it is;
    /// whether `window` holds it.
    explicit KeyboardFocusReturn(QWidget &window);

    /// Notes where the keyboard focus is now: a window of Velto's, or another application's window.
    void noteCurrentFocus();
    /// Whether the window held the keyboard when the focus last moved.
    bool windowHoldsKeyboard() const { return holdsKeyboard_; }
    /// Once the window has closed: when it held the keyboard, gives it back to the window noted, to Velto's own when
    /// it is still shown, to another application's only where no window manager does so.
    void giveBackIfHeld();

private:
    void followFocus(QWindow *focused);

    QWidget &window_;
    bool holdsKeyboard_ = false;
    QPointer<QWindow> veltoWindow_;
    std::uintptr_t otherWindow_ = 0;
};

} // namespace velto
