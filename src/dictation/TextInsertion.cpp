#include "dictation/TextInsertion.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QCoreApplication>

namespace murvel {

namespace {

using namespace std::chrono_literals;

constexpr int kMaxRereads = 3;
constexpr auto kRereadPause = 120ms;

bool isTransient(const TextInsertion::FocusReading& reading)
{
    return !reading.focus && (reading.status == ax::noValue || reading.status == ax::cannotComplete);
}

} // namespace

TextInsertion::TextInsertion(Services services) : m_services(services) {}

QString TextInsertion::displayName(const RunningApplication& application)
{
    return application.localizedName.isEmpty() ? QCoreApplication::translate("TextInsertion", "the original app")
                                               : application.localizedName;
}

QCoro::Task<TextInsertion::FocusReading> TextInsertion::readFocus()
{
    Accessibility& ax = m_services.accessibility;
    const auto focused = co_await ax.focusedElement();
    if (focused.status != ax::success)
        co_return FocusReading{std::nullopt, focused.status, false};
    if (!focused.value || !*focused.value)
        co_return FocusReading{std::nullopt, ax::failure, false};
    const AccessibleElement element = *focused.value;
    const auto processID = co_await ax.processOf(element);
    if (!processID || *processID < 1)
        co_return FocusReading{std::nullopt, ax::failure, false};
    const auto role = co_await ax.role(element);
    if (role.value == QLatin1String(ax::windowRole) || role.value == QLatin1String(ax::applicationRole))
        co_return FocusReading{std::nullopt, ax::noValue, true};
    co_return FocusReading{Focus{*processID, element}, ax::success, false};
}

QCoro::Task<bool> TextInsertion::isPasswordField(AccessibleElement element)
{
    const auto subrole = co_await m_services.accessibility.subrole(std::move(element));
    co_return subrole.value == QLatin1String(ax::secureTextFieldSubrole);
}

QCoro::Task<bool> TextInsertion::appFocusIsPassword(qint64 processID)
{
    const auto focused = co_await m_services.accessibility.focusedElementOfApplication(processID);
    if (focused.status != ax::success || !focused.value || !*focused.value)
        co_return false;
    co_return co_await isPasswordField(*focused.value);
}

QCoro::Task<std::optional<InsertionTarget>> TextInsertion::captureTarget(std::stop_token stop)
{
    const qint64 own = m_services.workspace.ownProcessID();
    auto frontmost = m_services.workspace.frontmostApplication();
    if (frontmost && frontmost->processID == own)
        frontmost.reset();
    return findTarget(std::move(frontmost), own, std::move(stop));
}

QCoro::Task<TextInsertion::FocusReading> TextInsertion::rereadWhileTransient(FocusReading reading,
                                                                             const RunningApplication& frontmost,
                                                                             int& reads, std::stop_token stop)
{
    for (int rereads = 0; rereads < kMaxRereads && isTransient(reading) && !stop.stop_requested(); ++rereads) {
        const auto front = m_services.workspace.frontmostApplication();
        if (!front || front->processID != frontmost.processID)
            break; // the user switched applications
        co_await m_services.clock.sleepIgnoringStop(kRereadPause);
        FocusReading next = co_await readFocus();
        ++reads;
        if (next.focus && next.focus->processID != frontmost.processID)
            break;
        reading = std::move(next);
    }
    co_return reading;
}

QCoro::Task<std::optional<InsertionTarget>> TextInsertion::findTarget(std::optional<RunningApplication> frontmost,
                                                                      qint64 ownProcessID, std::stop_token stop)
{
    FocusReading reading = co_await readFocus();
    int reads = 1;
    if (frontmost)
        reading = co_await rereadWhileTransient(std::move(reading), *frontmost, reads, stop);
    if (stop.stop_requested())
        co_return std::nullopt;

    if (reading.focus) {
        if (reading.focus->processID == ownProcessID) {
            qCInfo(lcInsertion, "target unavailable: Murvel itself has the keyboard");
            co_return std::nullopt;
        }
        if (const auto owner = m_services.workspace.runningApplication(reading.focus->processID)) {
            const QString name = displayName(*owner);
            const bool isPassword = co_await isPasswordField(reading.focus->element);
            qCInfo(lcInsertion, "target focused=%s pid=%lld mode=field password=%d", qUtf8Printable(name),
                   reading.focus->processID, isPassword);
            co_return InsertionTarget{reading.focus->processID, name, reading.focus->element, isPassword};
        }
    }
    if (frontmost && m_services.workspace.runningApplication(frontmost->processID)) {
        const QString name = displayName(*frontmost);
        const bool isPassword = co_await appFocusIsPassword(frontmost->processID);
        qCInfo(lcInsertion, "target focused=%s pid=%lld mode=app password=%d, field status=%d window or app focused=%d attempts=%d",
               qUtf8Printable(name), frontmost->processID, isPassword, reading.status, reading.focusedContainer, reads);
        co_return InsertionTarget{frontmost->processID, name, nullptr, isPassword};
    }
    qCInfo(lcInsertion, "target unavailable: no other app in front, field status=%d", reading.status);
    co_return std::nullopt;
}

} // namespace murvel
