/*
 * Sends requests to the X server over Qt's own xcb connection: asks the window manager to activate
 * a window, makes a round trip, reads and sets the keyboard focus, and tells whether a window
 * manager runs. Each public function first looks up that connection and, where there is none, does
 * nothing and returns false or 0, so callers need no check of their own for X11. Replies come from
 * xcb as allocated memory and are released with free once read. Atoms are interned again on every
 * call, and the first screen of the setup is the one used.
 */
#include "platform/desktop/X11Requests.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace velto {

namespace {

/// Qt's own connection to the X server; null where the application does not run on X11.
xcb_connection_t *applicationConnection() {
    // qobject_cast gives null when the instance is a plain QCoreApplication or there is none, and
    // the native interface is null off X11, so each step guards the next.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application != nullptr ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    // An only_if_exists of 0 makes the server create the atom if it is missing; a failed request
    // leaves reply null, which callers see as XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void requestWindowActivation(std::uintptr_t window, std::uint32_t time) {
    xcb_connection_t *connection = applicationConnection();
    if (connection == nullptr) {
        return;
    }
    xcb_atom_t activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    // Only the first screen's root is used: the EWMH message must go to the root window that the
    // window manager watches.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (activeWindow == XCB_ATOM_NONE || screen == nullptr) {
        return;
    }
    // The EWMH layout of _NET_ACTIVE_WINDOW: the window to activate in window, then the source,
    // the user's timestamp and the requester's active window (none here) in data32.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = activeWindow;
    message.data.data32[0] = 1; // the source indication "an application"
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_NONE;
    // Sent to the root with the substructure masks and no propagation, the way EWMH client
    // messages reach a window manager that selects substructure redirect there.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // Flushed at once, so that the request does not wait in the buffer until Qt next writes.
    xcb_flush(connection);
}

bool roundTripToXServer() {
    xcb_connection_t *connection = applicationConnection();
    if (connection == nullptr) {
        return false;
    }
    // The reply's contents do not matter: waiting for it is the round trip. A failed request still
    // returns true.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

std::uintptr_t inputFocusWindow() {
    xcb_connection_t *connection = applicationConnection();
    if (connection == nullptr) {
        return 0;
    }
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr) {
        return 0;
    }
    xcb_window_t focus = reply->focus;
    std::free(reply);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The PointerRoot value means keys follow the pointer, so it counts as no focus window, as do
    // none and the root.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || (screen != nullptr && focus == screen->root)) {
        return 0;
    }
    return focus;
}

void giveInputFocus(std::uintptr_t window) {
    xcb_connection_t *connection = applicationConnection();
    if (connection == nullptr || window == 0) {
        return;
    }
    auto target = static_cast<xcb_window_t>(window);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, target), nullptr);
    // The server refuses SetInputFocus to a window that is not viewable, which needs it and all
    // its ancestors mapped.
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) {
        return;
    }
    // Checked, so that a window closed meanwhile costs an error reply instead of an error event Qt would report.
    std::free(xcb_request_check(
        connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME)));
}

bool windowManagerRuns() {
    xcb_connection_t *connection = applicationConnection();
    if (connection == nullptr) {
        return false;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (screen == nullptr || check == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = property != nullptr && xcb_get_property_value_length(property) > 0;
    std::free(property);
    return runs;
}

} // namespace velto
