#include "platform/x11/X11InputService.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/x11/XkbKeyboard.h"

#include <QCoreApplication>
#include <algorithm>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
// The XKB protocol header names a field "explicit", a C++ keyword.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

namespace murvel {
namespace {

QString noX11SessionText()
{
    return QCoreApplication::translate(
        "X11InputService",
        "Keyboard shortcuts need an X11 session. Under Wayland Murvel cannot watch the keyboard; log in with an X11 session to use a trigger.");
}

QString noDisplayText()
{
    return QCoreApplication::translate("X11InputService",
                                       "Couldn’t connect to the X11 display, so keyboard shortcuts are unavailable.");
}

} // namespace

X11InputService::X11InputService()
{
    if (!connect())
        return;
    m_reader = std::thread([this] { readEvents(); });
}

X11InputService::~X11InputService()
{
    m_gui->closed = true;
    if (!m_connection)
        return;
    if (m_reader.joinable()) {
        xcb_client_message_event_t stop{};
        stop.response_type = XCB_CLIENT_MESSAGE;
        stop.format = 32;
        stop.window = m_wakeWindow;
        stop.type = m_stopAtom;
        xcb_send_event(m_connection, false, m_wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
        xcb_flush(m_connection);
        m_reader.join();
    }
}

bool X11InputService::connect()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_unavailable = noX11SessionText();
        return false;
    }
    m_x = std::make_unique<X11Connection>();
    m_connection = m_x->get();
    m_root = m_x->root();
    if (!m_connection || !setUpKeyboard() || !selectRawInput() || !createStopWindow()) {
        qCWarning(lcShortcuts) << "The X11 display cannot be used for keyboard shortcuts";
        m_unavailable = noDisplayText();
        m_x.reset();
        m_connection = nullptr;
        return false;
    }
    return true;
}

bool X11InputService::setUpKeyboard()
{
    xcb_connection_t* c = m_connection;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbEventBase, nullptr))
        return false;
    m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(c);
    m_keyboard = XkbKeyboard::load(c, m_keyboardDevice);
    if (m_keyboardDevice < 0 || !m_keyboard)
        return false;

    // A held key then repeats its press without releases in between, so one stroke is one press.
    const XcbReply<xcb_xkb_per_client_flags_reply_t> repeat(xcb_xkb_per_client_flags_reply(
        c,
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    if (!repeat || !(repeat->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT))
        qCWarning(lcShortcuts) << "The X server does not report key repeat; held hot keys may press again";

    const uint16_t xkbEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, xkbEvents, 0, xkbEvents, mapParts, mapParts, nullptr);
    return true;
}

bool X11InputService::selectRawInput()
{
    xcb_connection_t* c = m_connection;
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return false;
    m_xinputOpcode = xinput->major_opcode;
    // Raw events reach every client that asks, even while another client grabs the keyboard (2.1+). Every
    // server of this century has that: one that does not answer in time is taken to have it.
    bool late = false;
    const auto version = replyWithin<xcb_input_xi_query_version_reply_t>(c, xcb_input_xi_query_version(c, 2, 2),
                                                                         X11Connection::replyLimit, &late);
    if (late)
        qCWarning(lcShortcuts) << "The X server did not tell its XInput version in time; raw key events are asked for";
    else if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return false;
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const auto selected = requestsSucceeded(c, {xcb_input_xi_select_events_checked(c, m_root, 1, &mask.head)},
                                            std::chrono::steady_clock::now() + X11Connection::replyLimit);
    if (selected == false)
        return false;
    if (!selected)
        qCWarning(lcShortcuts) << "The X server did not answer in time whether it sends raw key events; expecting them";
    m_heldModifiers = heldSideBits();
    m_gui->heldSideBits = m_heldModifiers;
    return true;
}

// A window of our own that only ever receives the message that stops the reader.
bool X11InputService::createStopWindow()
{
    xcb_connection_t* c = m_connection;
    m_wakeWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_wakeWindow, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m_stopAtom = m_x->atom("_MURVEL_INPUT_STOP");
    xcb_flush(c);
    return m_stopAtom != XCB_ATOM_NONE;
}

std::shared_ptr<const XkbKeyboard> X11InputService::keyboard() const
{
    std::lock_guard lock(m_mutex);
    return m_keyboard;
}

quint64 X11InputService::heldSideBits() const
{
    return queriedSideBits().value_or(0);
}

std::optional<quint64> X11InputService::queriedSideBits() const
{
    const auto keys = replyWithin<xcb_query_keymap_reply_t>(m_connection, xcb_query_keymap(m_connection), X11Connection::replyLimit);
    if (!keys)
        return std::nullopt;
    quint64 held = 0;
    for (const auto& [keycode, bit] : keyboard()->modifierKeys()) {
        if (keycode < 256 && (keys->keys[keycode / 8] & (1 << (keycode % 8))))
            held |= bit;
    }
    return held;
}

// GUI thread: monitors and counters.

std::optional<int> X11InputService::addModifierMonitor(ModifierMonitor monitor)
{
    if (!m_connection)
        return std::nullopt;
    const int token = m_gui->nextToken++;
    m_gui->monitors.emplace(token, std::move(monitor));
    return token;
}

void X11InputService::removeModifierMonitor(int token)
{
    m_gui->monitors.erase(token);
}

quint64 X11InputService::currentModifiers() const
{
    if (!m_connection)
        return 0;
    if (const auto held = queriedSideBits())
        return ModifierFlag::withSideIndependentBits(*held);
    // No answer says nothing of the keys: the modifier events delivered so far are what is known of them.
    qCInfo(lcShortcuts, "the held modifier keys were not answered in time; taking them from the last key events");
    return modifiersFromKeyEvents();
}

quint64 X11InputService::modifiersFromKeyEvents() const
{
    return ModifierFlag::withSideIndependentBits(m_gui->heldSideBits);
}

quint32 X11InputService::inputCount() const
{
    return m_gui->inputCount;
}

double X11InputService::lastInputTime() const
{
    return m_gui->lastInputTime;
}

std::optional<int> X11InputService::addKeyMonitor(quint32 keyCode, KeyMonitor monitor)
{
    const auto keycode = m_connection ? keyboard()->keycodeForVirtualKey(keyCode) : std::nullopt;
    if (!keycode)
        return std::nullopt;
    const int token = m_gui->nextToken++;
    m_gui->keyMonitors.emplace(token, std::pair{*keycode, std::move(monitor)});
    return token;
}

void X11InputService::removeKeyMonitor(int token)
{
    m_gui->keyMonitors.erase(token);
}

void X11InputService::setHotKeyHandler(HotKeyHandler handler)
{
    m_gui->hotKeyHandler = std::move(handler);
}

// GUI thread: grabs.

std::optional<X11InputService::Grab> X11InputService::grabFor(quint32 keyCode, quint32 carbonModifiers,
                                                              quint64 heldSideBits) const
{
    const auto keys = keyboard();
    const auto keycode = keys->keycodeForVirtualKey(keyCode);
    if (!keycode)
        return std::nullopt;
    return Grab{*keycode, keys->modifierMask(carbonModifiers, heldSideBits)};
}

std::vector<quint16> X11InputService::lockVariants() const
{
    const auto keys = keyboard();
    std::set<quint16> variants;
    for (quint16 lock : {quint16(0), keys->lockMask()}) {
        for (quint16 numLock : {quint16(0), keys->numLockMask()})
            variants.insert(lock | numLock);
    }
    return {variants.begin(), variants.end()};
}

InputService::GrabAnswer X11InputService::grabOn(xcb_connection_t* connection, quint32 root, const Grab& grab,
                                                 const std::vector<quint16>& lockVariants)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 lock : lockVariants) {
        cookies.push_back(xcb_grab_key_checked(connection, true, root, grab.mask | lock, xcb_keycode_t(grab.keycode),
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    const auto deadline = std::chrono::steady_clock::now() + X11Connection::replyLimit;
    const auto granted = requestsSucceeded(connection, cookies, deadline);
    if (!granted) {
        qCWarning(lcShortcuts) << "The X server did not answer a key grab in time; it is held as granted";
        return GrabAnswer::unanswered;
    }
    if (*granted)
        return GrabAnswer::granted;
    // All or nothing: variants granted before a refusal are given back, and are free again when this
    // answers (the round trip lets the server handle the ungrabs first).
    ungrabOn(connection, root, grab, lockVariants);
    if (!requestsSucceeded(connection, {}, deadline + X11Connection::replyLimit))
        qCWarning(lcShortcuts) << "The X server did not answer in time; a refused key grab may not be given back yet";
    return GrabAnswer::refused;
}

void X11InputService::ungrabOn(xcb_connection_t* connection, quint32 root, const Grab& grab,
                               const std::vector<quint16>& lockVariants)
{
    for (quint16 lock : lockVariants)
        xcb_ungrab_key(connection, xcb_keycode_t(grab.keycode), root, grab.mask | lock);
    xcb_flush(connection);
}

InputService::GrabAnswer X11InputService::grabHotKey(quint32 identifier, quint32 keyCode, quint32 carbonModifiers)
{
    if (!m_connection)
        return GrabAnswer::refused;
    ungrabHotKey(identifier);
    // The held keys as the events told them, as the caller knows them too: no wait on the server.
    const auto grab = grabFor(keyCode, carbonModifiers, m_gui->heldSideBits);
    if (!grab)
        return GrabAnswer::refused;
    {
        // The server would let this connection grab the same combination twice.
        std::lock_guard lock(m_mutex);
        for (const auto& [other, taken] : m_grabs) {
            if (taken == *grab)
                return GrabAnswer::refused;
        }
    }
    const GrabAnswer answer = grabOn(m_connection, m_root, *grab, lockVariants());
    if (answer == GrabAnswer::refused)
        return answer;
    std::lock_guard lock(m_mutex);
    m_grabs[identifier] = *grab;
    return answer;
}

void X11InputService::ungrabHotKey(quint32 identifier)
{
    std::optional<Grab> grab;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_grabs.find(identifier); found != m_grabs.end()) {
            grab = found->second;
            m_grabs.erase(found);
        }
    }
    if (grab)
        ungrabOn(m_connection, m_root, *grab, lockVariants());
}

bool X11InputService::isUsedBySystem(quint32 keyCode, quint32 carbonModifiers) const
{
    if (!m_connection)
        return false;
    const auto grab = grabFor(keyCode, carbonModifiers, 0);
    if (!grab)
        return false;
    // Only another client's grab can tell: a second connection tries the combination and gives it back.
    const X11Connection probe;
    if (!probe.isConnected())
        return false;
    // Unanswered, it may be in use: the user is told so and may try again.
    if (grabOn(probe.get(), probe.root(), *grab, lockVariants()) != GrabAnswer::granted)
        return true;
    ungrabOn(probe.get(), probe.root(), *grab, lockVariants());
    return false;
}

std::optional<QString> X11InputService::keyCharacter(quint32 keyCode) const
{
    return m_connection ? keyboard()->character(keyCode) : std::nullopt;
}

std::optional<quint32> X11InputService::keyCodeForNativeKey(quint32 nativeKeyCode) const
{
    return m_connection ? keyboard()->virtualKeyForKeycode(nativeKeyCode) : std::nullopt;
}

// Reader thread.

void X11InputService::readEvents()
{
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        const XcbReply<xcb_generic_event_t> owner(event);
        const quint8 type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event)->type == m_stopAtom)
            return;
        if (type == XCB_GE_GENERIC && reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension == m_xinputOpcode)
            handleRawEvent(event);
        else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            handleKeyEvent(event, type == XCB_KEY_RELEASE);
        else if (type == m_xkbEventBase)
            reloadKeyboard(event);
    }
    qCWarning(lcShortcuts) << "The connection to the X11 display was lost; keyboard shortcuts stop";
}

void X11InputService::handleRawEvent(const void* event)
{
    const auto* raw = static_cast<const xcb_input_raw_key_press_event_t*>(event);
    const double time = eventSeconds(raw->time);
    const auto keys = keyboard();
    switch (raw->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const bool pressed = raw->event_type == XCB_INPUT_RAW_KEY_PRESS;
        if (raw->detail == keys->spareKeycode())
            break; // our own mask key
        if (const quint64 bit = keys->sideBit(raw->detail)) {
            const quint64 held = pressed ? (m_heldModifiers | bit) : (m_heldModifiers & ~bit);
            if (held != m_heldModifiers) {
                m_heldModifiers = held;
                postModifiers(time);
            }
            if (pressed && (bit & m_maskedModifiers))
                maskModifier(*keys);
        } else if (pressed && !keys->isModifierKey(raw->detail)) {
            postOtherInput(raw->detail, isGrabbed(raw->detail), time);
        }
        if (!pressed)
            endHotKeyStroke(raw->detail, time);
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
        // Buttons 4 to 7 are the scroll wheel, not clicks.
        if (raw->detail < 4 || raw->detail > 7)
            postOtherInput(0, false, time);
        break;
    }
}

void X11InputService::handleKeyEvent(const void* event, bool released)
{
    const auto* key = static_cast<const xcb_key_press_event_t*>(event);
    const double time = eventSeconds(key->time);
    if (released) {
        endHotKeyStroke(key->detail, time);
        return;
    }
    // A repeat of a held hot key is not another press.
    if (!m_keysDown.contains(key->detail)) {
        const auto identifier = grabMatching(key->detail, key->state);
        if (!identifier)
            return;
        m_keysDown[key->detail] = *identifier;
        postHotKey(*identifier, false, time);
    }
    // The press made the grab active, which would keep the whole keyboard to this client until the
    // release (and look like a password prompt's grab to the secure-input check). The release is seen
    // among the raw events instead.
    xcb_ungrab_keyboard(m_connection, key->time);
    xcb_flush(m_connection);
}

void X11InputService::endHotKeyStroke(quint32 keycode, double time)
{
    const auto down = m_keysDown.find(keycode);
    if (down == m_keysDown.end())
        return;
    const quint32 identifier = down->second;
    m_keysDown.erase(down);
    postHotKey(identifier, true, time);
}

// Whatever modifiers come with it: the raw event does not tell them.
bool X11InputService::isGrabbed(quint32 keycode) const
{
    std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_grabs, [keycode](const auto& entry) { return entry.second.keycode == keycode; });
}

std::optional<quint32> X11InputService::grabMatching(quint32 keycode, quint16 state) const
{
    const auto keys = keyboard();
    const quint16 mask = state & 0xFF & ~(keys->lockMask() | keys->numLockMask());
    std::lock_guard lock(m_mutex);
    for (const auto& [identifier, grab] : m_grabs) {
        if (grab == Grab{keycode, mask})
            return identifier;
    }
    return std::nullopt;
}

void X11InputService::reloadKeyboard(const void* event)
{
    const quint8 xkbType = static_cast<const quint8*>(event)[1];
    if (xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY && xkbType != XCB_XKB_MAP_NOTIFY)
        return;
    if (auto reloaded = XkbKeyboard::load(m_connection, m_keyboardDevice)) {
        std::lock_guard lock(m_mutex);
        m_keyboard = std::move(reloaded);
    }
}

double X11InputService::eventSeconds(quint32 serverTime)
{
    // Server times are milliseconds in 32 bits; they wrap after 49 days.
    if (serverTime < m_lastServerTime && m_lastServerTime - serverTime > 0x80000000u)
        m_timeEpoch += quint64(1) << 32;
    m_lastServerTime = serverTime;
    return double(m_timeEpoch + serverTime) / 1000.0;
}

void X11InputService::post(std::function<void(GuiSide&)> work)
{
    postToMainThread([gui = m_gui, work = std::move(work)] {
        if (!gui->closed)
            work(*gui);
    });
}

void X11InputService::postModifiers(double time)
{
    const quint64 sided = m_heldModifiers;
    post([sided, time](GuiSide& gui) {
        gui.heldSideBits = sided;
        const quint64 flags = ModifierFlag::withSideIndependentBits(sided);
        std::vector<int> tokens;
        for (const auto& [token, monitor] : gui.monitors)
            tokens.push_back(token);
        // A monitor may remove others; those removed are not called any more.
        for (int token : tokens) {
            const auto monitor = gui.monitors.find(token);
            if (monitor == gui.monitors.end())
                continue;
            const ModifierMonitor call = monitor->second;
            call(flags, time);
        }
    });
}

// The application with the focus has just seen the modifier go down. A key without a symbol, pressed
// and released now, makes the modifier's release part of a combination for it rather than a lone tap,
// the way desktop automation tools keep Alt from opening menus.
void X11InputService::maskModifier(const XkbKeyboard& keys)
{
    const auto spare = keys.spareKeycode();
    if (!spare)
        return;
    for (const quint8 type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
        xcb_test_fake_input(m_connection, type, xcb_keycode_t(*spare), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}

void X11InputService::postOtherInput(quint32 keycode, bool grabbed, double time)
{
    post([keycode, grabbed, time](GuiSide& gui) {
        std::vector<KeyMonitor> calls;
        for (const auto& [token, monitor] : gui.keyMonitors) {
            if (monitor.first == keycode)
                calls.push_back(monitor.second);
        }
        // A hot key, or the key watched in its place, is pressed for its own sake: Escape cancelling a
        // dictation must not also read as a key typed during the trigger's hold.
        if (!grabbed && calls.empty()) {
            ++gui.inputCount;
            gui.lastInputTime = time;
        }
        for (const KeyMonitor& call : calls)
            call(time);
    });
}

void X11InputService::postHotKey(quint32 identifier, bool released, double time)
{
    post([identifier, released, time](GuiSide& gui) {
        if (const HotKeyHandler handler = gui.hotKeyHandler)
            handler(identifier, released, time);
    });
}

} // namespace murvel
