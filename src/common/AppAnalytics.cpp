#include "common/AppAnalytics.h"

#include "BuildConfig.h"
#include "common/CharacterCount.h"
#include "common/Clock.h"
#include "platform/Settings.h"
#include "platform/curl/PostHogClient.h"
#include "platform/qt/FileSettings.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <array>
#include <cmath>

namespace murvel {

namespace {

const QString hasStartedKey = QStringLiteral("MurvelAnalyticsHasStarted");
// The service's prefix of public project tokens.
const QString tokenPrefix = QStringLiteral("phc_");
constexpr qsizetype minimumTokenLength = 11;

const std::array<QString, 12> allowedProperties = {
    QStringLiteral("schema_version"),        QStringLiteral("app_version"),
    QStringLiteral("app_build"),             QStringLiteral("os_version"),
    QStringLiteral("first_launch"),          QStringLiteral("result"),
    QStringLiteral("recognized_characters"), QStringLiteral("duration_seconds"),
    QStringLiteral("recording_seconds"),     QStringLiteral("finalization_seconds"),
    QStringLiteral("voice_pack"),            QStringLiteral("trigger"),
};

constexpr std::array<const char*, 7> eventNames = {
    "app_started",       "model_download_started", "model_download_finished", "model_load_finished",
    "dictation_started", "dictation_start_failed", "dictation_finished",
};

bool isKnownEvent(const QString& name)
{
    return std::any_of(eventNames.begin(), eventNames.end(),
                       [&](const char* known) { return name == QLatin1String(known); });
}

// The 8-4-4-4-12 hexadecimal form, without braces.
bool isUuidText(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t c = text[i].unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

double roundedSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return std::round(seconds * 10) / 10;
}

bool isTokenScalar(char32_t scalar)
{
    if (scalar == U'-' || scalar == U'_')
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isValidToken(const QString& token)
{
    const QList<uint> scalars = token.toUcs4();
    return token.startsWith(tokenPrefix) && characterCount(token) >= minimumTokenLength
        && std::all_of(scalars.begin(), scalars.end(), [](uint s) { return isTokenScalar(char32_t(s)); });
}

std::optional<QUrl> validHost(const QString& host)
{
    const QList<uint> scalars = host.toUcs4();
    if (host.contains(QLatin1Char('$'))
        || std::any_of(scalars.begin(), scalars.end(), [](uint s) { return QChar::isSpace(char32_t(s)); }))
        return std::nullopt;
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return std::nullopt;
    return url;
}

// The running kernel's major and minor version, e.g. "6.1".
QString osVersion()
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    const auto match = numbers.match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return QStringLiteral("0.0");
    return QStringLiteral("%1.%2").arg(match.captured(1).toInt()).arg(match.captured(2).toInt());
}

} // namespace

AppAnalytics::AppAnalytics(Settings& settings, QString token, QString host, AnalyticsClientFactory makeClient,
                           QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_token(std::move(token))
    , m_host(std::move(host))
    , m_makeClient(std::move(makeClient))
{
}

AppAnalytics::~AppAnalytics() = default;

AppAnalytics& AppAnalytics::shared()
{
    static FileSettings settings;
    static AppAnalytics instance(settings, QString::fromUtf8(build::analyticsToken),
                                 QString::fromUtf8(build::analyticsHost),
                                 [](AnalyticsClient::Configuration configuration) {
                                     return std::make_unique<PostHogClient>(std::move(configuration), settings);
                                 });
    return instance;
}

void AppAnalytics::setVoicePack(std::optional<VoicePackSize> size)
{
    if (m_voicePack == size)
        return;
    m_voicePack = size;
    emit voicePackChanged();
}

void AppAnalytics::start()
{
    if (m_sdk)
        return;
    const auto configuration = readConfiguration(m_token, m_host);
    if (!configuration)
        return;

    AnalyticsClient::Configuration client;
    client.projectToken = configuration->token;
    client.host = configuration->host.toString();
    client.beforeSend = &AppAnalytics::sanitize;
    m_sdk = m_makeClient(std::move(client));

    const bool enabled = m_sdk && !m_sdk->isOptedOut();
    if (!enabled)
        return;
    m_isEnabled = true;
    emit isEnabledChanged();

    const bool firstLaunch = !m_settings.boolValue(hasStartedKey).value_or(false);
    track(Event::appStarted, {{QStringLiteral("first_launch"), firstLaunch}});
    m_settings.setValue(hasStartedKey, true);
}

void AppAnalytics::track(Event event, QVariantMap properties)
{
    if (!m_isEnabled || !m_sdk)
        return;
    properties.insert(QStringLiteral("schema_version"), 2);
    if (!properties.contains(QStringLiteral("voice_pack")) && m_voicePack)
        properties.insert(QStringLiteral("voice_pack"), m_voicePack->rawValue());
    properties.insert(QStringLiteral("app_version"), QString::fromUtf8(build::version));
    properties.insert(QStringLiteral("app_build"), QString::fromUtf8(build::buildNumber));
    properties.insert(QStringLiteral("os_version"), osVersion());
    m_sdk->capture(wireName(event), properties);
}

void AppAnalytics::modelDownloadStarted(VoicePackSize size)
{
    track(Event::modelDownloadStarted, {{QStringLiteral("voice_pack"), size.rawValue()}});
}

void AppAnalytics::modelDownloadFinished(VoicePackSize size, ModelResult result, double seconds)
{
    track(Event::modelDownloadFinished, {
                                            {QStringLiteral("voice_pack"), size.rawValue()},
                                            {QStringLiteral("result"), wireName(result)},
                                            {QStringLiteral("duration_seconds"), roundedSeconds(seconds)},
                                        });
}

void AppAnalytics::modelLoadFinished(VoicePackSize size, LoadTrigger trigger, ModelResult result, double seconds)
{
    track(Event::modelLoadFinished, {
                                        {QStringLiteral("voice_pack"), size.rawValue()},
                                        {QStringLiteral("trigger"), wireName(trigger)},
                                        {QStringLiteral("result"), wireName(result)},
                                        {QStringLiteral("duration_seconds"), roundedSeconds(seconds)},
                                    });
}

void AppAnalytics::dictationFinished(DictationResult result, std::optional<int> recognizedCharacters,
                                     std::optional<double> finalizationSeconds, double recordingSeconds,
                                     double durationSeconds)
{
    QVariantMap properties{
        {QStringLiteral("result"), murvel::wireName(result)},
        {QStringLiteral("recording_seconds"), roundedSeconds(recordingSeconds)},
        {QStringLiteral("duration_seconds"), roundedSeconds(durationSeconds)},
    };
    if (recognizedCharacters)
        properties.insert(QStringLiteral("recognized_characters"), std::max(0, *recognizedCharacters));
    if (finalizationSeconds)
        properties.insert(QStringLiteral("finalization_seconds"), roundedSeconds(*finalizationSeconds));
    track(Event::dictationFinished, std::move(properties));
}

void AppAnalytics::flush()
{
    if (m_sdk)
        m_sdk->flush();
}

double AppAnalytics::secondsSince(std::chrono::nanoseconds instant, const Clock& clock)
{
    return Clock::seconds(clock.now() - instant);
}

std::optional<AppAnalytics::Configuration> AppAnalytics::readConfiguration(const QString& token, const QString& host)
{
    const QString trimmedToken = token.trimmed();
    const QString trimmedHost = host.trimmed();
    if (!isValidToken(trimmedToken))
        return std::nullopt;
    auto url = validHost(trimmedHost);
    if (!url)
        return std::nullopt;
    return Configuration{trimmedToken, *url};
}

std::optional<AnalyticsEvent> AppAnalytics::sanitize(AnalyticsEvent event)
{
    if (!isKnownEvent(event.name) || !isUuidText(event.distinctId))
        return std::nullopt;
    QVariantMap kept;
    for (const QString& key : allowedProperties) {
        const auto it = event.properties.constFind(key);
        if (it != event.properties.constEnd())
            kept.insert(key, *it);
    }
    kept.insert(QStringLiteral("$process_person_profile"), false);
    event.properties = std::move(kept);
    return event;
}

QString AppAnalytics::wireName(Event event)
{
    return QString::fromLatin1(eventNames[static_cast<size_t>(event)]);
}

QString AppAnalytics::wireName(ModelResult result)
{
    static constexpr std::array<const char*, 3> names = {"succeeded", "cancelled", "failed"};
    return QString::fromLatin1(names[static_cast<size_t>(result)]);
}

QString AppAnalytics::wireName(LoadTrigger trigger)
{
    static constexpr std::array<const char*, 3> names = {"launch", "switch", "wake"};
    return QString::fromLatin1(names[static_cast<size_t>(trigger)]);
}

} // namespace murvel
