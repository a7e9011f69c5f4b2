#pragma once

#include "ui/Row.h"
#include "voicepack/VoicePack.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QProgressBar;
class QPushButton;

namespace murvel {

// The voice pack's state with the action that moves it on: download, cancel, reload or delete. A
// settings row, or a numbered step of the setup flow. Deleting asks first. GUI thread only.
class VoicePackRow : public Row {
    Q_OBJECT
public:
    // What the row reads of the voice pack and the dictation.
    struct Facts {
        VoicePack::Phase phase = VoicePack::Phase::checking;
        bool isOnDisk = false;
        std::optional<QString> problem;
        std::optional<VoicePackSize> size;
        ModelDownloadProgress progress;
        std::optional<std::chrono::seconds> remaining;
        bool isResting = false;
        bool dictationIsIdle = true;
    };

    enum class Trailing { nothing, action, download, busy, busyWithCancel, remove };

    struct Appearance {
        Row::Content content;
        Trailing trailing = Trailing::nothing;
        QString actionTitle;  // with Trailing::action
        bool enabled = true;  // of the action or the delete button
        bool isProminent = false;
        double progress = 0;  // with Trailing::download, from 0 to 1
        bool operator==(const Appearance&) const = default;
    };

    static Appearance appearance(const Facts& facts, std::optional<int> step, bool isCurrentStep);
    static QString detail(const Facts& facts, bool isStep);
    static QString removalMessage(std::optional<VoicePackSize> current);
    // Added to the open delete confirmation while a dictation runs.
    static QString removalWaitReason();

    // `dictationIsIdle` answers whether no dictation runs; the owner calls dictationPhaseChanged()
    // whenever that may have changed.
    VoicePackRow(VoicePack& pack, std::function<bool()> dictationIsIdle, std::optional<int> step = std::nullopt,
                 bool isCurrentStep = false, QWidget* parent = nullptr);

    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    QProgressBar* progressIndicator() const { return m_progress; }
    bool confirmsRemoval() const { return m_confirmation != nullptr; }
    // The open confirmation, while confirmsRemoval().
    QMessageBox* confirmation() const { return m_confirmation; }

public slots:
    void dictationPhaseChanged() { refresh(); }

private:
    Facts facts() const;
    void refresh();
    void confirmRemoval();
    // The open delete confirmation follows the row: Delete only while the row offers it.
    void followInConfirmation(const Appearance& shown);

    VoicePack& m_pack;
    const std::function<bool()> m_dictationIsIdle;
    const std::optional<int> m_step;
    const bool m_isCurrentStep;
    QPushButton* m_action;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace murvel
