#pragma once

#include <cstdint>

namespace velto {

/// Asks the window manager to activate the native window `window`, as an application answering the user's key
/// press at X server time `time`: a window manager that guards against focus stealing lets a window that answers a
/// key press come forward. Does nothing where the application does not run on X11.
void requestWindowActivation(std::uintptr_t window, std::uint32_t time);

/// Makes a round trip to the X server on the application's connection: every event the server sent before its
/// reply is then with the application, waiting to be handled. False, and nothing asked, where the application
/// does not run on X11.
bool roundTripToXServer();

/// The window that has the keyboard focus of the X server: 0 where keys go to no window (none, the root window or
/// whichever window is under the pointer) or where the application does not run on X11.
std::uintptr_t inputFocusWindow();

/// Gives the keyboard focus to `window`, as a window manager would. Nothing when the window is gone or not viewable.
void giveInputFocus(std::uintptr_t window);

/// Whether a window manager manages the screen's windows: one that does gives the focus itself when a window closes.
bool windowManagerRuns();

} // namespace velto
