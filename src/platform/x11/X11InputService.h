#pragma once

#include "platform/InputService.h"
#include "platform/x11/X11Connection.h"

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>


namespace murvel {

class XkbKeyboard;

// The input service of an X11 session. One connection, read on its own thread: XInput2 raw key and
// button events on the root window tell modifier changes and other input; passive key grabs on the
// root window are the hot keys. Everything reaches the GUI thread in the order the server sent it.
class X11InputService final : public InputService {
public:
    X11InputService();
    ~X11InputService() override;
    X11InputService(const X11InputService&) = delete;
    X11InputService& operator=(const X11InputService&) = delete;

    std::optional<QString> unavailableReason() const override { return m_unavailable; }
    std::optional<int> addModifierMonitor(ModifierMonitor monitor) override;
    void removeModifierMonitor(int token) override;
    quint64 currentModifiers() const override;
    quint64 modifiersFromKeyEvents() const override;
    quint32 inputCount() const override;
    double lastInputTime() const override;
    GrabAnswer grabHotKey(quint32 identifier, quint32 keyCode, quint32 carbonModifiers) override;
    void ungrabHotKey(quint32 identifier) override;
    void setHotKeyHandler(HotKeyHandler handler) override;
    std::optional<int> addKeyMonitor(quint32 keyCode, KeyMonitor monitor) override;
    void removeKeyMonitor(int token) override;
    void setMaskedModifiers(quint64 sideBits) override { m_maskedModifiers = sideBits; }
    bool isUsedBySystem(quint32 keyCode, quint32 carbonModifiers) const override;
    std::optional<QString> keyCharacter(quint32 keyCode) const override;
    std::optional<quint32> keyCodeForNativeKey(quint32 nativeKeyCode) const override;

private:
    // What the GUI thread owns; events posted from the reader find it through a shared pointer,
    // so one posted after the service is gone does nothing.
    struct GuiSide {
        bool closed = false;
        std::map<int, ModifierMonitor> monitors;
        std::map<int, std::pair<quint32, KeyMonitor>> keyMonitors; // by X key code
        int nextToken = 1;
        HotKeyHandler hotKeyHandler;
        quint32 inputCount = 0;
        double lastInputTime = 0;
        quint64 heldSideBits = 0; // as the events told so far
    };

    // One grabbed key: its X key code and modifier mask, locks excluded.
    struct Grab {
        quint32 keycode;
        quint16 mask;
        bool operator==(const Grab&) const = default;
    };

    bool connect();
    bool setUpKeyboard();
    bool selectRawInput();
    bool createStopWindow();
    std::shared_ptr<const XkbKeyboard> keyboard() const;
    quint64 heldSideBits() const;
    // The modifier keys down as the server answers; nothing when it did not answer in time.
    std::optional<quint64> queriedSideBits() const;
    std::optional<Grab> grabFor(quint32 keyCode, quint32 carbonModifiers, quint64 heldSideBits) const;
    std::vector<quint16> lockVariants() const;
    static GrabAnswer grabOn(xcb_connection_t* connection, quint32 root, const Grab& grab,
                       const std::vector<quint16>& lockVariants);
    static void ungrabOn(xcb_connection_t* connection, quint32 root, const Grab& grab,
                         const std::vector<quint16>& lockVariants);

    // Reader thread.
    void readEvents();
    void handleRawEvent(const void* event);
    void handleKeyEvent(const void* event, bool released);
    void endHotKeyStroke(quint32 keycode, double time);
    std::optional<quint32> grabMatching(quint32 keycode, quint16 state) const;
    bool isGrabbed(quint32 keycode) const;
    void reloadKeyboard(const void* event);
    void postModifiers(double time);
    void postOtherInput(quint32 keycode, bool grabbed, double time);
    void maskModifier(const XkbKeyboard& keys);
    void postHotKey(quint32 identifier, bool released, double time);
    double eventSeconds(quint32 serverTime);
    void post(std::function<void(GuiSide&)> work);

    std::optional<QString> m_unavailable;
    std::unique_ptr<X11Connection> m_x;
    xcb_connection_t* m_connection = nullptr; // m_x's, while it works
    quint32 m_root = 0;
    quint32 m_wakeWindow = 0;
    quint32 m_stopAtom = 0;
    qint32 m_keyboardDevice = -1;
    quint8 m_xinputOpcode = 0;
    quint8 m_xkbEventBase = 0;

    mutable std::mutex m_mutex; // guards the keyboard reading and the grab table
    std::shared_ptr<const XkbKeyboard> m_keyboard;
    std::map<quint32, Grab> m_grabs;
    std::atomic<quint64> m_maskedModifiers{0};

    // Reader thread only.
    quint64 m_heldModifiers = 0;
    std::map<quint32, quint32> m_keysDown; // grabbed key code -> identifier pressed
    quint32 m_lastServerTime = 0;
    quint64 m_timeEpoch = 0;

    std::shared_ptr<GuiSide> m_gui = std::make_shared<GuiSide>();
    std::thread m_reader;
};

} // namespace murvel
