#pragma once

#include "common/DictationResult.h"
#include "platform/AnalyticsClient.h"
#include "voicepack/VoicePackSize.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>

namespace murvel {

class Clock;
class Settings;

// Anonymous usage counts. The only part of the application that talks to the analytics client:
// everyone else calls the typed operations below, which do nothing while statistics are off.
// Lives on the GUI thread.
class AppAnalytics final : public QObject {
    Q_OBJECT

public:
    enum class Event {
        appStarted,
        modelDownloadStarted,
        modelDownloadFinished,
        modelLoadFinished,
        dictationStarted,
        dictationStartFailed,
        dictationFinished,
    };
    enum class ModelResult { succeeded, cancelled, failed };
    // `switch_` is the size switch's swap ("switch" is a keyword here).
    enum class LoadTrigger { launch, switch_, wake };

    struct Configuration {
        QString token;
        QUrl host;
    };

    // `token` and `host` are the values the build carries; `makeClient` is called only once they
    // pass readConfiguration.
    AppAnalytics(Settings& settings, QString token, QString host, AnalyticsClientFactory makeClient,
                 QObject* parent = nullptr);
    ~AppAnalytics() override;

    // The process-wide instance, over the build's configuration and the user defaults.
    static AppAnalytics& shared();

    bool isEnabled() const { return m_isEnabled; }
    std::optional<VoicePackSize> voicePack() const { return m_voicePack; }
    void setVoicePack(std::optional<VoicePackSize> size);

    // Creates the client once and sends "app_started" when it is not opted out.
    void start();
    void track(Event event, QVariantMap properties = {});
    void modelDownloadStarted(VoicePackSize size);
    void modelDownloadFinished(VoicePackSize size, ModelResult result, double seconds);
    void modelLoadFinished(VoicePackSize size, LoadTrigger trigger, ModelResult result, double seconds);
    void dictationFinished(DictationResult result, std::optional<int> recognizedCharacters,
                           std::optional<double> finalizationSeconds, double recordingSeconds,
                           double durationSeconds);
    // Gives the queued events their last chance to leave before the process ends.
    void flush();

    // Seconds from `instant` (a reading of `clock`, which counts time asleep) to now.
    static double secondsSince(std::chrono::nanoseconds instant, const Clock& clock);

    // A project token and an https host with nothing but an optional root path, or none.
    static std::optional<Configuration> readConfiguration(const QString& token, const QString& host);

    // The outgoing-event hook: drops unknown events and events without a UUID distinct id, keeps
    // only the allowed properties and forbids person profiles. Safe on any thread.
    static std::optional<AnalyticsEvent> sanitize(AnalyticsEvent event);

    static QString wireName(Event event);
    static QString wireName(ModelResult result);
    static QString wireName(LoadTrigger trigger);

signals:
    void isEnabledChanged();
    void voicePackChanged();

private:
    Settings& m_settings;
    QString m_token;
    QString m_host;
    AnalyticsClientFactory m_makeClient;

    bool m_isEnabled = false;
    std::unique_ptr<AnalyticsClient> m_sdk;
    std::optional<VoicePackSize> m_voicePack;
};

} // namespace murvel
