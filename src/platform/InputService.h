#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace murvel {

// Modifier flags as the service reports them: one bit per left/right modifier key (the stored form of a
// modifier chord) plus one side-independent bit per modifier that is set while either of its keys is down.
namespace ModifierFlag {
inline constexpr quint64 leftControl = 0x1;
inline constexpr quint64 rightControl = 0x2000;
inline constexpr quint64 leftOption = 0x20;
inline constexpr quint64 rightOption = 0x40;
inline constexpr quint64 leftShift = 0x2;
inline constexpr quint64 rightShift = 0x4;
inline constexpr quint64 leftCommand = 0x8;
inline constexpr quint64 rightCommand = 0x10;

inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 anyModifier = shift | control | option | command;

// Adds the side-independent bits that belong to the left/right bits in `sided`.
quint64 withSideIndependentBits(quint64 sided);
// The left/right bit of a modifier key given by its virtual key code; 0 for every other key.
quint64 sideBitOfKey(quint32 virtualKeyCode);
} // namespace ModifierFlag

// The one keyboard and mouse watcher of the process: modifier changes everywhere on the desktop, a
// counter of other keys and clicks, and system-wide hot keys. Key codes and modifier masks of hot keys
// are in the stored form of a key shortcut (virtual key code, Carbon modifier mask); the service
// translates them for the window system. Times are seconds on the event clock, one clock for every event.
// Everything is called and delivered on the GUI thread.
class InputService {
public:
    using ModifierMonitor = std::function<void(quint64 flags, double time)>;
    using HotKeyHandler = std::function<void(quint32 identifier, bool released, double time)>;
    using KeyMonitor = std::function<void(double time)>;

    // What the window system said to a hot-key grab. An unanswered grab may still be granted: it is held as
    // granted, so that giving it back releases whatever the window system decided.
    enum class GrabAnswer { granted, refused, unanswered };

    virtual ~InputService() = default;

    // Why the service cannot work in this session (for example under Wayland); nothing when it works.
    virtual std::optional<QString> unavailableReason() const = 0;

    // Calls `monitor` for every change of the held modifier keys. Answers a token for removal, or
    // nothing when the service cannot watch the keyboard.
    virtual std::optional<int> addModifierMonitor(ModifierMonitor monitor) = 0;
    virtual void removeModifierMonitor(int token) = 0;

    // The modifier keys held at this moment.
    virtual quint64 currentModifiers() const = 0;
    // The modifier keys held as the key events have told so far, without asking the window system: for a step
    // that must not wait on it, such as the trigger's press.
    virtual quint64 modifiersFromKeyEvents() const = 0;

    // Key presses and mouse-button presses seen so far, wrapping around. Modifier keys do not count, nor do
    // the keys of this service's hot keys and key monitors: those presses are theirs, not other input.
    virtual quint32 inputCount() const = 0;
    // The event time of the most recent input counted by inputCount.
    virtual double lastInputTime() const = 0;

    // Grabs the combination system-wide under `identifier`, replacing that identifier's earlier grab.
    // Refused when another client or another identifier of this process holds it.
    virtual GrabAnswer grabHotKey(quint32 identifier, quint32 keyCode, quint32 carbonModifiers) = 0;
    virtual void ungrabHotKey(quint32 identifier) = 0;
    // Receives the presses and releases of grabbed hot keys; one press and one release per key stroke.
    virtual void setHotKeyHandler(HotKeyHandler handler) = 0;

    // Calls `monitor` for every press of the key, whatever modifiers are held, without taking the key from
    // whoever receives it: for a combination that another program holds. Answers a token for removal.
    virtual std::optional<int> addKeyMonitor(quint32 keyCode, KeyMonitor monitor) = 0;
    virtual void removeKeyMonitor(int token) = 0;

    // Modifier keys (left/right bits) whose press and release alone mean something to applications, as a
    // lone Alt opens a menu bar: while one of them is held, the service sends applications a key without
    // meaning, so that its release no longer reads as a lone tap.
    virtual void setMaskedModifiers(quint64 sideBits) = 0;

    // Whether some other program already holds the combination.
    virtual bool isUsedBySystem(quint32 keyCode, quint32 carbonModifiers) const = 0;

    // The character the current keyboard layout gives the key, when it gives one.
    virtual std::optional<QString> keyCharacter(quint32 keyCode) const = 0;
    // The virtual key code of a window-system key code (as in a native key event), when it has one.
    virtual std::optional<quint32> keyCodeForNativeKey(quint32 nativeKeyCode) const = 0;
};

} // namespace murvel
