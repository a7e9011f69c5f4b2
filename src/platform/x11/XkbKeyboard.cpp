#include "platform/x11/XkbKeyboard.h"

#include "platform/InputService.h"
#include "shortcuts/KeyShortcut.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <utility>

namespace murvel {
namespace {

// Virtual key codes are positions on an ANSI keyboard; XKB names the same positions.
constexpr std::pair<quint32, const char*> virtualKeyNames[] = {
    {0x00, "AC01"}, {0x01, "AC02"}, {0x02, "AC03"}, {0x03, "AC04"}, {0x04, "AC06"}, {0x05, "AC05"},
    {0x06, "AB01"}, {0x07, "AB02"}, {0x08, "AB03"}, {0x09, "AB04"}, {0x0A, "LSGT"}, {0x0B, "AB05"},
    {0x0C, "AD01"}, {0x0D, "AD02"}, {0x0E, "AD03"}, {0x0F, "AD04"}, {0x10, "AD06"}, {0x11, "AD05"},
    {0x12, "AE01"}, {0x13, "AE02"}, {0x14, "AE03"}, {0x15, "AE04"}, {0x16, "AE06"}, {0x17, "AE05"},
    {0x18, "AE12"}, {0x19, "AE09"}, {0x1A, "AE07"}, {0x1B, "AE11"}, {0x1C, "AE08"}, {0x1D, "AE10"},
    {0x1E, "AD12"}, {0x1F, "AD09"}, {0x20, "AD07"}, {0x21, "AD11"}, {0x22, "AD08"}, {0x23, "AD10"},
    {0x24, "RTRN"}, {0x25, "AC09"}, {0x26, "AC07"}, {0x27, "AC11"}, {0x28, "AC08"}, {0x29, "AC10"},
    {0x2A, "BKSL"}, {0x2B, "AB08"}, {0x2C, "AB10"}, {0x2D, "AB06"}, {0x2E, "AB07"}, {0x2F, "AB09"},
    {0x30, "TAB"},  {0x31, "SPCE"}, {0x32, "TLDE"}, {0x33, "BKSP"}, {0x35, "ESC"},  {0x36, "RWIN"},
    {0x37, "LWIN"}, {0x38, "LFSH"}, {0x39, "CAPS"}, {0x3A, "LALT"}, {0x3B, "LCTL"}, {0x3C, "RTSH"},
    {0x3D, "RALT"}, {0x3E, "RCTL"}, {0x40, "FK17"}, {0x41, "KPDL"}, {0x43, "KPMU"}, {0x45, "KPAD"},
    {0x47, "NMLK"}, {0x48, "VOL+"}, {0x49, "VOL-"}, {0x4A, "MUTE"}, {0x4B, "KPDV"}, {0x4C, "KPEN"},
    {0x4E, "KPSU"}, {0x4F, "FK18"}, {0x50, "FK19"}, {0x51, "KPEQ"}, {0x52, "KP0"},  {0x53, "KP1"},
    {0x54, "KP2"},  {0x55, "KP3"},  {0x56, "KP4"},  {0x57, "KP5"},  {0x58, "KP6"},  {0x59, "KP7"},
    {0x5A, "FK20"}, {0x5B, "KP8"},  {0x5C, "KP9"},  {0x5D, "AE13"}, {0x5E, "AB11"}, {0x5F, "KPCO"},
    {0x60, "FK05"}, {0x61, "FK06"}, {0x62, "FK07"}, {0x63, "FK03"}, {0x64, "FK08"}, {0x65, "FK09"},
    {0x67, "FK11"}, {0x69, "FK13"}, {0x6A, "FK16"}, {0x6B, "FK14"}, {0x6D, "FK10"}, {0x6F, "FK12"},
    {0x71, "FK15"}, {0x72, "INS"},  {0x73, "HOME"}, {0x74, "PGUP"}, {0x75, "DELE"}, {0x76, "FK04"},
    {0x77, "END"},  {0x78, "FK02"}, {0x79, "PGDN"}, {0x7A, "FK01"}, {0x7B, "LEFT"}, {0x7C, "RGHT"},
    {0x7D, "DOWN"}, {0x7E, "UP"},
};

constexpr std::pair<quint64, const char*> modifierKeyNames[] = {
    {ModifierFlag::leftControl, "LCTL"}, {ModifierFlag::rightControl, "RCTL"},
    {ModifierFlag::leftOption, "LALT"},  {ModifierFlag::rightOption, "RALT"},
    {ModifierFlag::leftShift, "LFSH"},   {ModifierFlag::rightShift, "RTSH"},
    {ModifierFlag::leftCommand, "LWIN"}, {ModifierFlag::rightCommand, "RWIN"},
};

} // namespace

std::shared_ptr<const XkbKeyboard> XkbKeyboard::load(xcb_connection_t* connection, qint32 deviceId)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::shared_ptr<const XkbKeyboard>(new XkbKeyboard(context, keymap));
}

XkbKeyboard::XkbKeyboard(xkb_context* context, xkb_keymap* keymap) : m_context(context), m_keymap(keymap)
{
    for (const auto& [bit, name] : modifierKeyNames) {
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(m_keymap, name);
        if (keycode != XKB_KEYCODE_INVALID)
            m_sideBits[keycode] = bit;
    }
    m_lockMask = XCB_MOD_MASK_LOCK;
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(m_keymap); keycode <= xkb_keymap_max_keycode(m_keymap);
         ++keycode) {
        const quint16 mods = realModsOf(keycode);
        if (mods)
            m_modifierKeycodes.insert(keycode);
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, 0, &syms);
        if (count > 0 && syms[0] == XKB_KEY_Num_Lock)
            m_numLockMask = mods;
        if (xkb_keymap_num_layouts_for_key(m_keymap, keycode) == 0 && keycode <= 255)
            m_spareKeycode = keycode;
    }
}

XkbKeyboard::~XkbKeyboard()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

quint16 XkbKeyboard::realModsOf(quint32 keycode) const
{
    // The eight real modifiers come first in a keymap read from the server, in core-protocol order.
    xkb_state* state = xkb_state_new(m_keymap);
    xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
    const quint16 mods = quint16(xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE) & 0xFF);
    xkb_state_unref(state);
    return mods;
}

quint64 XkbKeyboard::sideBit(quint32 keycode) const
{
    const auto found = m_sideBits.find(keycode);
    return found == m_sideBits.end() ? 0 : found->second;
}

std::optional<quint32> XkbKeyboard::keycodeForVirtualKey(quint32 virtualKey) const
{
    for (const auto& [code, name] : virtualKeyNames) {
        if (code != virtualKey)
            continue;
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(m_keymap, name);
        if (keycode == XKB_KEYCODE_INVALID)
            return std::nullopt;
        return keycode;
    }
    return std::nullopt;
}

std::optional<quint32> XkbKeyboard::virtualKeyForKeycode(quint32 keycode) const
{
    for (const auto& [code, name] : virtualKeyNames) {
        if (xkb_keymap_key_by_name(m_keymap, name) == keycode)
            return code;
    }
    return std::nullopt;
}

std::optional<QString> XkbKeyboard::character(quint32 virtualKey) const
{
    const auto keycode = keycodeForVirtualKey(virtualKey);
    if (!keycode)
        return std::nullopt;
    xkb_state* state = xkb_state_new(m_keymap);
    char text[16] = {};
    xkb_state_key_get_utf8(state, *keycode, text, sizeof text);
    xkb_state_unref(state);
    const QString character = QString::fromUtf8(text);
    if (character.isEmpty() || !character.at(0).isPrint())
        return std::nullopt;
    return character;
}

quint16 XkbKeyboard::maskOfKeys(quint64 sideBits, quint64 heldSideBits, quint16 fallback) const
{
    const quint64 held = sideBits & heldSideBits;
    const quint64 keys = held ? held : (sideBits & (ModifierFlag::leftControl | ModifierFlag::leftOption |
                                                    ModifierFlag::leftShift | ModifierFlag::leftCommand));
    quint16 mask = 0;
    for (const auto& [keycode, bit] : m_sideBits) {
        if (bit & keys)
            mask |= realModsOf(keycode);
    }
    return mask ? mask : fallback;
}

quint16 XkbKeyboard::modifierMask(quint32 carbonModifiers, quint64 heldSideBits) const
{
    const std::pair<quint32, std::pair<quint64, quint16>> groups[] = {
        {KeyShortcut::shiftMask, {ModifierFlag::leftShift | ModifierFlag::rightShift, XCB_MOD_MASK_SHIFT}},
        {KeyShortcut::controlMask, {ModifierFlag::leftControl | ModifierFlag::rightControl, XCB_MOD_MASK_CONTROL}},
        {KeyShortcut::optionMask, {ModifierFlag::leftOption | ModifierFlag::rightOption, XCB_MOD_MASK_1}},
        {KeyShortcut::commandMask, {ModifierFlag::leftCommand | ModifierFlag::rightCommand, XCB_MOD_MASK_4}},
    };
    quint16 mask = 0;
    for (const auto& [carbon, keys] : groups) {
        if (carbonModifiers & carbon)
            mask |= maskOfKeys(keys.first, heldSideBits, keys.second);
    }
    return mask;
}

} // namespace murvel
