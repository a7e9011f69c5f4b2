#include "app/AppUpdater.h"

#include "BuildConfig.h"
#include "dictation/Dictation.h"
#include "platform/Settings.h"
#include "platform/VersionComparator.h"
#include "platform/feed/UpdateSignature.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace murvel {

namespace {

std::optional<QString> nonEmpty(const char* value)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool allStrings(const QVariantMap& record)
{
    return std::all_of(record.cbegin(), record.cend(),
                       [](const QVariant& value) { return value.typeId() == QMetaType::QString; });
}

} // namespace

const QString AppUpdater::requirementKey = QStringLiteral("MurvelRequiredUpdate");

AppUpdater::BundleInfo AppUpdater::BundleInfo::fromBuild()
{
    const bool canVerify = UpdateSignature(QByteArray(build::updatePublicKey)).isUsable();
    return {canVerify ? nonEmpty(build::updateFeedUrl) : std::nullopt, nonEmpty(build::buildNumber)};
}

AppUpdater::AppUpdater(Dictation& dictation, UpdateFramework& framework, Settings& settings, BundleInfo bundle,
                       QObject* parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_framework(framework)
    , m_settings(settings)
    , m_bundle(std::move(bundle))
{
}

AppUpdater::~AppUpdater()
{
    // The controller calls back into this object until it is gone.
    m_controller.reset();
}

bool AppUpdater::canCheckNow() const
{
    return m_canCheckForUpdates && m_dictation.phase() == Dictation::Phase::idle && !m_isInstalling;
}

std::optional<QString> AppUpdater::blockerTitle() const
{
    if (m_isInstalling)
        return tr("Preparing to Install an Update…");
    if (hasRequiredUpdate())
        return tr("Update Murvel to Continue Dictating");
    return std::nullopt;
}

// MARK: operations

void AppUpdater::start()
{
    if (m_controller)
        return;
    const std::optional<QString> feed = m_bundle.feedUrl;
    if (!feed || !isAcceptedFeed(*feed)) {
        setUnavailableReason(tr("Updates are not available in this version"));
        return;
    }
    refreshRequirement(*feed);
    m_controller = m_framework.makeController(QUrl(*feed), *this, *this);
    observeController();
    m_controller->startUpdater();
    if (hasRequiredUpdate())
        m_controller->checkForUpdates();
}

void AppUpdater::checkForUpdates()
{
    if (canCheckNow() && m_controller)
        m_controller->checkForUpdates();
}

void AppUpdater::setAutomaticallyChecks(bool value)
{
    if (hasRequiredUpdate() || !m_controller)
        return;
    m_controller->setAutomaticallyChecksForUpdates(value);
}

// Only plain HTTPS to a named host, with nothing secret in the address.
bool AppUpdater::isAcceptedFeed(const QString& feed)
{
    // QUrl lowers the scheme's case, so the exact spelling is checked on the text itself.
    if (!feed.startsWith(QLatin1String("https:")))
        return false;
    const QUrl url(feed, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userName().isEmpty() && url.password().isEmpty();
}

// The stored required update, while it names this feed and is newer than the running build.
std::optional<QVariantMap> AppUpdater::keptRequirement(const QString& feed) const
{
    const std::optional<QVariantMap> record = m_settings.dictionaryValue(requirementKey);
    if (!record || !allStrings(*record))
        return std::nullopt;
    if (!record->contains(QStringLiteral("feed")) || record->value(QStringLiteral("feed")).toString() != feed)
        return std::nullopt;
    if (!record->contains(QStringLiteral("version")) || !m_bundle.bundleVersion)
        return std::nullopt;
    if (VersionComparator::compare(*m_bundle.bundleVersion, record->value(QStringLiteral("version")).toString()) >= 0)
        return std::nullopt;
    return record;
}

void AppUpdater::refreshRequirement(const QString& feed)
{
    const std::optional<QVariantMap> record = keptRequirement(feed);
    if (!record) {
        m_settings.remove(requirementKey);
        return;
    }
    const QString shown = record->contains(QStringLiteral("displayVersion")) ? QStringLiteral("displayVersion")
                                                                              : QStringLiteral("version");
    setRequiredUpdateVersion(record->value(shown).toString());
}

void AppUpdater::observeController()
{
    // Both connections end with either object.
    connect(m_controller.get(), &UpdaterController::canCheckForUpdatesChanged, this, &AppUpdater::readMirrors);
    connect(m_controller.get(), &UpdaterController::automaticallyChecksForUpdatesChanged, this,
            &AppUpdater::readMirrors);
    readMirrors();
}

void AppUpdater::readMirrors()
{
    setCanCheckForUpdates(m_controller && m_controller->canCheckForUpdates());
    setAutomaticallyChecksForUpdates(m_controller && m_controller->automaticallyChecksForUpdates());
}

// MARK: the updater's questions

std::optional<UpdateError> AppUpdater::mayPerformUpdateCheck()
{
    if (!m_dictation.isBusy() && !m_isInstalling)
        return std::nullopt;
    return UpdateError{QString::fromUtf8(build::bundleIdentifier) + QStringLiteral(".updates"), 1,
                       tr("Check for updates after dictation finishes.")};
}

void AppUpdater::didFindValidUpdate(const UpdateItem& item)
{
    const bool required = item.signingValidation == UpdateItem::SigningValidation::success && item.isCritical
        && !item.isInformationOnly && item.fileUrl.has_value();
    if (!required)
        return;
    setRequiredUpdateVersion(item.displayVersionString);
    m_settings.setValue(requirementKey, QVariantMap{
                                            {QStringLiteral("version"), item.versionString},
                                            {QStringLiteral("displayVersion"), item.displayVersionString},
                                            {QStringLiteral("feed"), m_bundle.feedUrl.value_or(QString())},
                                        });
}

void AppUpdater::willInstallUpdate(const UpdateItem&) { setIsInstalling(true); }

bool AppUpdater::shouldPostponeRelaunch(const UpdateItem&, std::function<void()> relaunch)
{
    setIsInstalling(true);
    if (!m_dictation.isBusy())
        return false;
    QPointer<AppUpdater> self(this);
    Dictation* dictation = &m_dictation;
    m_installTask = TaskHandle::start(this, [self, dictation, relaunch](std::stop_token stop) -> QCoro::Task<> {
        co_await dictation->waitUntilIdle();
        if (stop.stop_requested() || !self)
            co_return;
        self->m_installTask = {};
        relaunch();
    });
    return true;
}

void AppUpdater::didFinishUpdateCycle(const std::optional<UpdateError>&)
{
    m_installTask.cancel();
    m_installTask = {};
    setIsInstalling(false);
}

bool AppUpdater::shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus)
{
    return immediateFocus || item.isCritical;
}

void AppUpdater::willHandleShowingUpdate(bool handleShowing, const UpdateItem& item)
{
    if (!handleShowing)
        setAvailableUpdateVersion(item.displayVersionString);
}

void AppUpdater::didReceiveUserAttention(const UpdateItem&) { setAvailableUpdateVersion(std::nullopt); }

void AppUpdater::willFinishUpdateSession() { setAvailableUpdateVersion(std::nullopt); }

// MARK: observable fields

void AppUpdater::setCanCheckForUpdates(bool value)
{
    if (m_canCheckForUpdates == value)
        return;
    m_canCheckForUpdates = value;
    emit canCheckForUpdatesChanged();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    if (m_automaticallyChecksForUpdates == value)
        return;
    m_automaticallyChecksForUpdates = value;
    emit automaticallyChecksForUpdatesChanged();
}

void AppUpdater::setUnavailableReason(const std::optional<QString>& value)
{
    if (m_unavailableReason == value)
        return;
    m_unavailableReason = value;
    emit unavailableReasonChanged();
}

void AppUpdater::setRequiredUpdateVersion(const std::optional<QString>& value)
{
    if (m_requiredUpdateVersion == value)
        return;
    m_requiredUpdateVersion = value;
    emit requiredUpdateVersionChanged();
}

void AppUpdater::setIsInstalling(bool value)
{
    if (m_isInstalling == value)
        return;
    m_isInstalling = value;
    emit isInstallingChanged();
}

void AppUpdater::setAvailableUpdateVersion(const std::optional<QString>& value)
{
    if (m_availableUpdateVersion == value)
        return;
    m_availableUpdateVersion = value;
    emit availableUpdateVersionChanged();
}

} // namespace murvel
