#include "ui/TriggerRecorder.h"

#include "ui/Appearance.h"
#include "ui/TriggerButton.h"

#include "platform/InputService.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace murvel {
namespace {

constexpr quint64 commandModifiers = ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;
constexpr int clearIconSize = 14;

// Keys that change modifiers but are not known as one of the left/right modifier keys (Caps Lock, or a
// modifier the layout puts on another key): neither a modifier change nor a key press to record.
bool isOtherModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// Qt calls the Super key Meta.
quint64 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::command;
    return flags;
}

} // namespace

TriggerRecorder::Appearance TriggerRecorder::appearance(const std::optional<DictationTrigger>& trigger, bool isRecording,
                                                        ModifierChord held, const InputService* input)
{
    Appearance shown;
    if (isRecording)
        shown.title = held.rawValue != 0 ? held.description() + QStringLiteral("…") : tr("Press Shortcut…");
    else
        shown.title = trigger ? trigger->description(input) : tr("Set Shortcut");
    shown.accessibilityHint = isRecording ? tr("Press Esc to cancel shortcut recording")
                                          : tr("Activate, then press your preferred shortcut");
    shown.showsClearButton = trigger && !isRecording;
    return shown;
}

const std::set<quint32>& TriggerRecorder::functionKeyCodes()
{
    static const std::set<quint32> codes(KeyShortcut::functionKeyCodes.begin(), KeyShortcut::functionKeyCodes.end());
    return codes;
}

TriggerRecorder::TriggerRecorder(InputService& input, QWidget* parent)
    : QWidget(parent), m_input(input), m_button(new TriggerButton(this)), m_clearButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    layout->addWidget(m_clearButton, 0, Qt::AlignVCenter);

    m_button->setToolTip(tr("Click, then press your shortcut. For modifier keys only, hold and release them."));
    m_button->setAccessibleName(tr("Dictation Shortcut"));
    connect(m_button, &TriggerButton::clicked, this, &TriggerRecorder::toggleRecording);

    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clearButton->setText(tr("Clear Shortcut"));
    m_clearButton->setToolTip(tr("Clear Shortcut"));
    m_clearButton->setAccessibleName(tr("Clear Shortcut"));
    m_clearButton->setIcon(symbolIcon(QStringLiteral("clear-shortcut"), palette().color(QPalette::PlaceholderText)));
    m_clearButton->setIconSize(QSize(clearIconSize, clearIconSize));
    connect(m_clearButton, &QToolButton::clicked, this, &TriggerRecorder::clear);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    refresh();
}

TriggerRecorder::~TriggerRecorder()
{
    // The owner suspends its trigger while a recording runs; it must hear that the recording ended.
    stopRecording();
}

void TriggerRecorder::setTrigger(const std::optional<DictationTrigger>& trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    refresh();
}

void TriggerRecorder::toggleRecording()
{
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void TriggerRecorder::startRecording()
{
    m_held = {};
    // Keys already down when the button is clicked are not part of the new trigger.
    m_waitsForRelease = (m_input.currentModifiers() & ModifierFlag::anyModifier) != 0;
    m_isRecording = true;
    refresh();
    onProblem(std::nullopt);
    onRecording(true);
    if (m_isRecording) // the owner may have ended it already
        installMonitor();
}

void TriggerRecorder::stopRecording()
{
    removeMonitor();
    if (!m_isRecording)
        return;
    m_isRecording = false;
    refresh();
    onRecording(false);
}

void TriggerRecorder::clear()
{
    onProblem(std::nullopt);
    onChange(std::nullopt);
}

void TriggerRecorder::installMonitor()
{
    removeMonitor();
    m_modifierKeys = m_input.currentModifiers() & ModifierChord::allMask();
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void TriggerRecorder::removeMonitor()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

void TriggerRecorder::changeModifierKey(quint64 sideBit, bool down)
{
    const quint64 keys = down ? (m_modifierKeys | sideBit) : (m_modifierKeys & ~sideBit);
    if (keys == m_modifierKeys)
        return; // a repeat
    m_modifierKeys = keys;
    handleFlags(ModifierFlag::withSideIndependentBits(keys));
}

void TriggerRecorder::handleFlags(quint64 flags)
{
    const quint64 down = flags & ModifierChord::allMask();
    if (m_waitsForRelease) {
        if (down == 0)
            m_waitsForRelease = false;
        return;
    }
    if (down == 0 && m_held.rawValue != 0) {
        // The last key of the chord went up.
        const ModifierChord chord = m_held;
        onProblem(std::nullopt);
        onChange(DictationTrigger::modifiers(chord));
        stopRecording();
        return;
    }
    m_held = ModifierChord{(m_held.rawValue | flags) & ModifierChord::allMask()};
    refresh();
}

void TriggerRecorder::handleKeyDown(std::optional<quint32> keyCode, quint64 flags)
{
    if (!keyCode) {
        stopRecording();
        return;
    }
    const KeyShortcut shortcut = KeyShortcut::fromKeyAndFlags(*keyCode, flags);
    const bool anyModifier = (flags & ModifierFlag::anyModifier) != 0;
    if (!anyModifier && shortcut.carbonKeyCode == KeyShortcut::escapeKeyCode) {
        stopRecording();
        return;
    }
    // Modifiers held with a key never become a chord of their own.
    m_held = {};
    m_waitsForRelease = anyModifier;
    refresh();
    if ((flags & commandModifiers) == 0 && !functionKeyCodes().contains(*keyCode)) {
        onProblem(tr("Combine a key with Ctrl, Alt, or Super, or use modifier keys on their own."));
    } else if (m_input.isUsedBySystem(shortcut.carbonKeyCode, shortcut.carbonModifiers)) {
        onProblem(tr("%1 is used by the system. Choose another shortcut.").arg(shortcut.description(&m_input)));
    } else {
        onProblem(std::nullopt);
        onChange(DictationTrigger::keys(shortcut));
        stopRecording();
    }
}

bool TriggerRecorder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<quint32> keyCode = m_input.keyCodeForNativeKey(key->nativeScanCode());
    if (const quint64 sideBit = keyCode ? ModifierFlag::sideBitOfKey(*keyCode) : 0) {
        // Modifier changes go on to the window.
        if (type != QEvent::ShortcutOverride)
            changeModifierKey(sideBit, type == QEvent::KeyPress);
        return false;
    }
    if (type == QEvent::KeyRelease || isOtherModifierKey(key->key()))
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // claimed, so no shortcut of the window fires; the key then comes as a press
        return true;
    }
    handleKeyDown(keyCode, modifierFlags(key->modifiers()));
    return true;
}

void TriggerRecorder::hideEvent(QHideEvent* event)
{
    stopRecording();
    QWidget::hideEvent(event);
}

void TriggerRecorder::refresh()
{
    const Appearance shown = appearance(m_trigger, m_isRecording, m_held, &m_input);
    // Wide enough for a recording of one modifier key; a longer chord widens it until the recording ends.
    const QString oneKey = ModifierChord{ModifierFlag::rightControl}.description() + QStringLiteral("…");
    m_button->setTitle(shown.title, {tr("Set Shortcut"), tr("Press Shortcut…"), oneKey}, m_isRecording);
    m_button->setAccessibleDescription(shown.accessibilityHint);
    m_clearButton->setVisible(shown.showsClearButton);
}

} // namespace murvel
