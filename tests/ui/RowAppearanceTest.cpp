#include "ui/AccessibilityRow.h"
#include "ui/LoginItemRow.h"
#include "ui/MicrophoneRow.h"
#include "ui/ShortcutRow.h"
#include "ui/StepButtonStyle.h"
#include "ui/StepIndicator.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Appearance = PermissionRow::Appearance;
using Status = LoginItem::Status;

const QString mic = QStringLiteral("mic");
const QString checkmark = QStringLiteral("checkmark.circle.fill");

TEST(StepIndicator, OwnSymbolInSettingsNumberedCircleUntilDoneInTheFlow)
{
    const struct {
        std::optional<int> step;
        bool isCurrentStep;
        bool done;
        StepIndicator expected;
    } cases[] = {
        {std::nullopt, false, false, {mic, Tint::orange}},
        {std::nullopt, false, true, {mic, Tint::secondary}},
        {2, true, true, {checkmark, Tint::green}},
        {2, false, true, {checkmark, Tint::green}},
        {2, true, false, {QStringLiteral("2.circle"), Tint::orange}},
        {3, false, false, {QStringLiteral("3.circle"), Tint::secondary}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepIndicator::of(mic, c.step, c.isCurrentStep, c.done), c.expected)
            << c.step.value_or(0) << " current " << c.isCurrentStep << " done " << c.done;
    }
}

TEST(StepButtonStyle, ProminentInSettingsAndOnlyOnTheCurrentStepInTheFlow)
{
    EXPECT_TRUE(StepButtonStyle::forStep(std::nullopt, false).isProminent());
    EXPECT_TRUE(StepButtonStyle::forStep(1, true).isProminent());
    EXPECT_FALSE(StepButtonStyle::forStep(1, false).isProminent());
}

TEST(MicrophoneRowAppearance, FollowsTheStatusAndTheStep)
{
    const QString allowTitle = QStringLiteral("Allow Microphone Access");
    const QString blockedDetail = QStringLiteral("Allow Murvel under Microphone in Settings");
    const QString usualDetail = QStringLiteral("Records only when you start dictating");
    const QString microphone = QStringLiteral("Microphone");
    const QString allow = QStringLiteral("Allow");
    const QString openSettings = QStringLiteral("Open Settings");
    const struct {
        const char* name;
        MicrophoneStatus status;
        std::optional<int> step;
        bool isCurrentStep;
        Appearance expected;
    } cases[] = {
        {"settings, granted", MicrophoneStatus::authorized, std::nullopt, false,
         {{microphone, usualDetail, mic, Tint::secondary}, true, std::nullopt, false}},
        {"settings, never asked", MicrophoneStatus::notDetermined, std::nullopt, false,
         {{microphone, usualDetail, mic, Tint::orange}, false, allow, true}},
        {"settings, denied", MicrophoneStatus::denied, std::nullopt, false,
         {{microphone, blockedDetail, mic, Tint::orange}, false, openSettings, true}},
        {"settings, restricted", MicrophoneStatus::restricted, std::nullopt, false,
         {{microphone, blockedDetail, mic, Tint::orange}, false, openSettings, true}},
        {"step, granted", MicrophoneStatus::authorized, 1, true,
         {{allowTitle, usualDetail, checkmark, Tint::green}, false, std::nullopt, false}},
        {"current step, never asked", MicrophoneStatus::notDetermined, 1, true,
         {{allowTitle, usualDetail, QStringLiteral("1.circle"), Tint::orange}, false, allow, true}},
        {"later step, never asked", MicrophoneStatus::notDetermined, 1, false,
         {{allowTitle, usualDetail, QStringLiteral("1.circle"), Tint::secondary}, false, allow, false}},
    };
    for (const auto& c : cases) {
        const auto grant = MicrophoneRow::grantFor(c.status, c.step.has_value());
        EXPECT_EQ(PermissionRow::appearance(grant, c.step, c.isCurrentStep), c.expected) << c.name;
    }
}

TEST(AccessibilityRowAppearance, FollowsTheGrantAndTheStep)
{
    const QString accessibility = QStringLiteral("accessibility");
    const QString grantedDetail = QStringLiteral("Lets Murvel insert text into other apps");
    const QString missingDetail = QStringLiteral("Allow Murvel under Accessibility in Settings");
    const QString openSettings = QStringLiteral("Open Settings");
    // Desktops without a settings page for it: the button itself switches accessibility on.
    const QString switchedOnDetail =
        QStringLiteral("Turns on accessibility for this desktop session, so that Murvel can find where you type");
    const QString turnOn = QStringLiteral("Turn On");
    const struct {
        const char* name;
        bool granted;
        std::optional<int> step;
        bool isCurrentStep;
        bool hasSettings;
        Appearance expected;
    } cases[] = {
        {"settings, granted", true, std::nullopt, false, true,
         {{QStringLiteral("Accessibility"), grantedDetail, accessibility, Tint::secondary}, true, std::nullopt, false}},
        {"settings, missing", false, std::nullopt, false, true,
         {{QStringLiteral("Accessibility"), missingDetail, accessibility, Tint::orange}, false, openSettings, true}},
        {"step, granted", true, 2, false, true,
         {{QStringLiteral("Allow Accessibility Access"), grantedDetail, checkmark, Tint::green}, false, std::nullopt,
          false}},
        {"later step, missing", false, 2, false, true,
         {{QStringLiteral("Allow Accessibility Access"), missingDetail, QStringLiteral("2.circle"), Tint::secondary},
          false, openSettings, false}},
        {"no settings page, step, missing", false, 2, true, false,
         {{QStringLiteral("Allow Accessibility Access"), switchedOnDetail, QStringLiteral("2.circle"), Tint::orange},
          false, turnOn, true}},
        {"no settings page, settings, missing", false, std::nullopt, false, false,
         {{QStringLiteral("Accessibility"), switchedOnDetail, accessibility, Tint::orange}, false, turnOn, true}},
        {"no settings page, granted", true, std::nullopt, false, false,
         {{QStringLiteral("Accessibility"), grantedDetail, accessibility, Tint::secondary}, true, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        const auto grant = AccessibilityRow::grantFor(c.granted, c.step.has_value(), c.hasSettings);
        EXPECT_EQ(PermissionRow::appearance(grant, c.step, c.isCurrentStep), c.expected) << c.name;
    }
}

TEST(LoginItemRowContent, ProblemThenApprovalThenWelcomeThenTheUsualTextForTheDesktopsTray)
{
    const QString problem = LoginItemRow::failureText(QStringLiteral("~/.config/autostart"));
    const QString approval = QStringLiteral("Allow Murvel in Login Items in Settings. Use this switch to go there.");
    const QString welcome = QStringLiteral("Murvel waits in the system tray after you sign in. Without this, open "
                                           "Murvel yourself after restarting your computer.");
    const QString usual = QStringLiteral("Keep Murvel in the system tray, ready when you sign in");
    const struct {
        Status status;
        std::optional<QString> problem;
        bool isWelcomeStep;
        bool hasSystemTray;
        QString detail;
        Tint tint;
    } cases[] = {
        {Status::notRegistered, std::nullopt, false, true, usual, Tint::secondary},
        {Status::enabled, std::nullopt, false, true, usual, Tint::secondary},
        {Status::notFound, std::nullopt, true, true, welcome, Tint::secondary},
        {Status::requiresApproval, std::nullopt, true, true, approval, Tint::orange},
        {Status::requiresApproval, problem, false, true, problem, Tint::orange},
        {Status::notRegistered, problem, true, false, problem, Tint::orange},
        {Status::notRegistered, std::nullopt, true, false,
         "Murvel opens when you sign in. Without this, open Murvel yourself after restarting your computer.",
         Tint::secondary},
        {Status::enabled, std::nullopt, false, false, "Open Murvel when you sign in", Tint::secondary},
    };
    for (const auto& c : cases) {
        const Row::Content content = LoginItemRow::contentFor(c.status, c.problem, c.isWelcomeStep, c.hasSystemTray);
        EXPECT_EQ(content.detail, c.detail) << int(c.status) << " welcome " << c.isWelcomeStep << " tray "
                                            << c.hasSystemTray;
        EXPECT_EQ(content.tint, c.tint) << int(c.status);
        EXPECT_EQ(content.title, QStringLiteral("Open at Login"));
        EXPECT_EQ(content.systemImage, QStringLiteral("power"));
        EXPECT_TRUE(content.titleWraps);
    }
}

TEST(ShortcutRowContent, RecorderProblemOutranksTheRegistrationError)
{
    const QString usual =
        QStringLiteral("Hold to speak, release to insert. Tap to keep recording, then tap again to finish.");
    const QString problem = QStringLiteral("Choose another shortcut.");
    const QString error = QStringLiteral("Could not register.");
    const struct {
        std::optional<QString> problem;
        std::optional<QString> error;
        QString detail;
        Tint tint;
    } cases[] = {
        {std::nullopt, std::nullopt, usual, Tint::secondary},
        {std::nullopt, error, error, Tint::orange},
        {problem, std::nullopt, problem, Tint::orange},
        {problem, error, problem, Tint::orange},
    };
    for (const auto& c : cases) {
        const Row::Content content = ShortcutRow::contentFor(c.problem, c.error);
        EXPECT_EQ(content.detail, c.detail);
        EXPECT_EQ(content.tint, c.tint);
        EXPECT_EQ(content.systemImage, QStringLiteral("keyboard"));
        EXPECT_EQ(content.reservedDetailLines, 2);
    }
}

} // namespace
} // namespace murvel::test
