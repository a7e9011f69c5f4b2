#pragma once

// Qt's headers first: moc cannot read the coroutine library's headers on their own.
#include <QString>
#include <QWidget>

#include "app/AppModel.h"

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace murvel {

class FormSection;
class InputService;
class LoginItem;
class Settings;

// The welcome page the main window shows until setup is complete: the two permissions and the voice pack
// as numbered steps, the voice pack size, the trigger and the login item, and "Get Started" in a footer
// that stays in view while the form above it scrolls on a screen too short for it.
class SetupView : public QWidget {
    Q_OBJECT
public:
    // What the trigger and login-item rows need; all outlive the view.
    struct Services {
        Settings& settings;
        InputService& input;
        LoginItem& loginItem;
    };

    static constexpr int width = 520;

    // The step to take next: 1 the microphone, 2 Accessibility, 3 the voice pack; none while nothing is
    // left to do or the pack is on its way.
    static std::optional<int> currentStep(MicrophoneStatus microphone, bool accessibilityGranted, bool packIsOnDisk,
                                          VoicePack::Phase packPhase);
    // What is left to do before "Get Started", naming the permission still missing, or where Murvel will be
    // once it is done.
    static QString footer(bool microphoneGranted, bool accessibilityGranted, bool packIsOnDisk,
                          VoicePack::Phase packPhase, bool hasSystemTray);

    SetupView(AppModel& app, Services services, QWidget* parent = nullptr);

    // The whole form and the footer at their width: the window takes this height where the screen has it.
    QSize sizeHint() const override;

    std::optional<int> shownStep() const { return m_shownStep; }
    QScrollArea& formArea() { return *m_formArea; }
    QLabel& footerLabel() { return *m_footer; }
    QPushButton& getStartedButton() { return *m_getStarted; }

private:
    std::optional<int> currentStep() const;
    QWidget* makeWelcome();
    FormSection* makeSteps(std::optional<int> current);
    QWidget* makeFooter();
    void showSteps();
    void showFooter();

    AppModel& m_app;
    QScrollArea* m_formArea;
    QVBoxLayout* m_form;
    // The step rows are built for one current step; another one rebuilds them.
    FormSection* m_steps = nullptr;
    std::optional<int> m_shownStep;
    QWidget* m_footerRow = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_getStarted = nullptr;
};

} // namespace murvel
