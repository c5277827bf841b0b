/*
 * Registers the show/hide and append-clipboard global hot keys through the injected
 * `HotKeyOperations`, and turns the service's key events into Qt signals. `registerDefaults` wraps
 * `registerBoth`, which installs the event handler once, drops any earlier registrations and key
 * state, then registers whatever the two providers return. It emits `availabilityChanged` only
 * when the answer differs from the previous one. `handleHotKeyEvent` filters releases and
 * auto-repeats through a per-identifier `KeyState`, and exposes the event's time only while its
 * signal is emitted.
 */
#include "app/hotkeys/HotKeyController.h"

#include "preferences/Preferences.h"

namespace velto {

namespace {

/// Shift, Control, Option and Command: the only flags that make two shortcuts differ.
bool sameCombination(const GlobalShortcut &a, const GlobalShortcut &b) {
    // Modifier bits outside `supportedMask` are ignored, so two shortcuts that differ only in such
    // a bit count as the same combination.
    return a.keyCode == b.keyCode &&
           (a.modifiers & ModifierFlags::supportedMask) == (b.modifiers & ModifierFlags::supportedMask);
}

} // namespace

// A provider that is given is used as is; an empty one falls back to the stored preference of the
// same role.
HotKeyController::HotKeyController(HotKeyOperations operations, ShortcutProvider shortcutProvider,
                                   ShortcutProvider appendShortcutProvider)
    : operations_(std::move(operations))
    , shortcutProvider_(shortcutProvider ? std::move(shortcutProvider)
                                         : ShortcutProvider(&VeltoPreferences::globalShortcut))
    , appendShortcutProvider_(appendShortcutProvider ? std::move(appendShortcutProvider)
                                                     : ShortcutProvider(&VeltoPreferences::appendClipboardShortcut)) {}

// Hot keys are unregistered before the handler that receives their events is removed.
HotKeyController::~HotKeyController() {
    for (auto hotKey : hotKeys_) {
        operations_.unregisterEventHotKey(hotKey);
    }
    if (eventHandler_) {
        operations_.removeEventHandler(*eventHandler_);
    }
}

ShortcutRegistrationAvailability HotKeyController::registerDefaults() {
    // Compares with the previous answer, so repeated registrations with the same outcome emit
    // nothing.
    const ShortcutRegistrationAvailability before = availability_;
    availability_ = registerBoth();
    if (availability_ != before) {
        emit availabilityChanged();
    }
    return availability_;
}

ShortcutRegistrationAvailability HotKeyController::registerBoth() {
    // The handler is installed once and kept across re-registrations and `unregisterAll`.
    if (!eventHandler_) {
        std::optional<HotKeyOperations::Reference> handler;
        std::int32_t status = operations_.installEventHandler(this, handler);
        // On a failed install, a reference written anyway is removed so no handler lingers.
        // Existing hot keys are left untouched, and neither shortcut counts as available.
        if (status != hotKeyNoErr) {
            if (handler) {
                operations_.removeEventHandler(*handler);
            }
            return {false, false};
        }
        // A success that hands back no reference is treated as a failure too.
        if (!handler) {
            return {false, false};
        }
        eventHandler_ = handler;
    }

    for (auto hotKey : hotKeys_) {
        operations_.unregisterEventHotKey(hotKey);
    }
    hotKeys_.clear();
    // A registration starts every key afresh: a release may have gone to the unregistered grab.
    keyStates_.clear();

    std::optional<GlobalShortcut> toggleShortcut = shortcutProvider_();
    std::optional<GlobalShortcut> appendShortcut = appendShortcutProvider_();
    // The same keys for both roles register neither shortcut and answer `{false, false}`; the hot
    // keys stay empty after the clear above.
    if (toggleShortcut && appendShortcut && sameCombination(*toggleShortcut, *appendShortcut)) {
        return {false, false};
    }

    std::vector<HotKeyOperations::Reference> registered;
    // Collects references in a local list that reaches `hotKeys_` only once the outcome is known.
    // A reference written by a failed call is unregistered right away.
    auto registerShortcut = [&](const GlobalShortcut &shortcut, std::uint32_t id) {
        std::optional<HotKeyOperations::Reference> hotKey;
        std::int32_t status = operations_.registerEventHotKey(shortcut.keyCode, shortcut.carbonModifiers(),
                                                              HotKeyID{HotKeyID::veltoSignature, id}, hotKey);
        if (status != hotKeyNoErr || !hotKey) {
            if (hotKey) {
                operations_.unregisterEventHotKey(*hotKey);
            }
            return false;
        }
        registered.push_back(*hotKey);
        return true;
    };

    // An unset shortcut is skipped and still counts as available. For example, with no toggle and
    // a working append shortcut, the answer is `{true, true}`.
    if (toggleShortcut && !registerShortcut(*toggleShortcut, HotKeyID::toggle)) {
        return {false, false};
    }
    // A failing append shortcut keeps the toggle registered, answering `{true, false}`.
    if (appendShortcut && !registerShortcut(*appendShortcut, HotKeyID::appendClipboard)) {
        hotKeys_ = registered;
        return {true, false};
    }
    hotKeys_ = registered;
    return {true, true};
}

void HotKeyController::unregisterAll() {
    for (auto hotKey : hotKeys_) {
        operations_.unregisterEventHotKey(hotKey);
    }
    hotKeys_.clear();
    // Key state goes with the registrations, since releases of the old grabs may never arrive.
    keyStates_.clear();
}

// State is kept per hot-key identifier and created on its first event. With a 1500 ms interval: a
// press at 1000 is new. A press at 1400 with no release is a repeat. A release at 2000 followed by
// a press at 2000 is a repeat. A press at 5000 after one at 1400, with no release in between, is
// new.
bool HotKeyController::isAutoRepeat(const HotKeyEvent &event) {
    KeyState &state = keyStates_[event.hotKeyID.id];
    if (!event.isPress) {
        state.held = false;
        state.lastReleaseTime = event.time;
        // The release time is kept for the release-and-press check below.
        return true; // a release runs nothing either
    }
    // A held key repeats as presses without releases, or (without detectable auto-repeat) as a release and a
    // press with the same time stamp. Repeats follow each other within the keyboard's repeat delay, so a press
    // long after the last one is a new press whose release went astray (to a grab that ended early).
    bool recentlyPressed =
        state.lastPressTime && static_cast<std::uint32_t>(event.time - *state.lastPressTime) < maximumRepeatInterval;
    // The unsigned difference wraps with the 32-bit clock. For example, a last press at 4294967000
    // and an event at 200 differ by 496.
    bool repeat = (state.held && recentlyPressed) || (state.lastReleaseTime && *state.lastReleaseTime == event.time);
    state.held = true;
    // Updated on repeats as well, so a long hold keeps counting as repeats as long as each one
    // follows the last within the interval.
    state.lastPressTime = event.time;
    return repeat;
}

std::int32_t HotKeyController::handleHotKeyEvent(const std::optional<HotKeyEvent> &event) {
    if (!event) {
        return hotKeyEventNotHandled;
    }
    // Releases and repeats answer success, so the service treats them as handled, but announce
    // nothing.
    if (isAutoRepeat(*event)) {
        return hotKeyNoErr;
    }
    // Set only around the emits, so slots that run during the emit read this time, and anything
    // later reads 0.
    currentEventTime_ = event->time;
    // An identifier other than the two known ones is answered as handled without a signal.
    if (event->hotKeyID.id == HotKeyID::appendClipboard) {
        emit appendClipboardPressed();
    } else if (event->hotKeyID.id == HotKeyID::toggle) {
        emit togglePressed();
    }
    currentEventTime_ = 0;
    return hotKeyNoErr;
}

} // namespace velto
