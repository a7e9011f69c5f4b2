#include "platform/feed/FeedUpdater.h"

#include "BuildConfig.h"
#include "common/Cancelled.h"
#include "common/Clock.h"
#include "common/DataDirectory.h"
#include "common/PrivateFile.h"
#include "common/SystemClock.h"
#include "common/WakeSignal.h"
#include "platform/Settings.h"
#include "platform/curl/CurlTransfer.h"
#include "platform/feed/SmallOrderKeys.h"
#include "platform/feed/UpdatePrompt.h"
#include "voicepack/FileDownload.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>

namespace murvel {

namespace {

// How a cycle failed, carried from the worker thread to the GUI thread.
class CycleFailure : public std::exception {
public:
    explicit CycleFailure(FeedUpdater::Failure kind) : kind(kind) {}
    const char* what() const noexcept override { return "update cycle failed"; }
    FeedUpdater::Failure kind;
};

// Collects a small answer; a missing one (404) is told apart when it is allowed.
class TextReceiver final : public HttpTransfer::Receiver {
public:
    HttpTransfer::Next response(const HttpTransfer::Response& response) override
    {
        status = response.status;
        return status == 200 ? HttpTransfer::Next::proceed : HttpTransfer::Next::stop;
    }

    HttpTransfer::Next data(std::span<const char> bytes) override
    {
        if (body.size() + qsizetype(bytes.size()) > FeedUpdater::largestFeed)
            throw CycleFailure(FeedUpdater::Failure::feedUnreadable);
        body.append(bytes.data(), qsizetype(bytes.size()));
        return HttpTransfer::Next::proceed;
    }

    int status = 0;
    QByteArray body;
};

// The body of `url`, or nothing when it is missing and `missingAllowed`. Runs on the worker.
std::optional<QByteArray> fetchText(HttpTransfer& transfer, const QUrl& url, bool missingAllowed,
                                    std::stop_token stop)
{
    TextReceiver receiver;
    try {
        transfer.get({url.toString(QUrl::FullyEncoded).toStdString(), {}, std::chrono::seconds(30), std::chrono::minutes(1)},
                     receiver, stop);
    } catch (const HttpTransfer::Error&) {
        throw CycleFailure(FeedUpdater::Failure::feedUnreadable);
    }
    throwIfCancelled(stop);
    if (receiver.status == 404 && missingAllowed)
        return std::nullopt;
    if (receiver.status != 200)
        throw CycleFailure(FeedUpdater::Failure::feedUnreadable);
    return receiver.body;
}

QUrl signatureAddress(QUrl feed)
{
    feed.setPath(feed.path() + QStringLiteral(".sig"));
    return feed;
}

void removeQuietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

static_assert(!smallorderkeys::isSmallOrderKeyBase64(build::updatePublicKey),
              "MURVEL_UPDATE_PUBLIC_KEY has small order: forged update signatures would verify against it");

const QString FeedUpdater::automaticChecksKey = QStringLiteral("AutomaticallyChecksForUpdates");

FeedUpdater::Environment FeedUpdater::Environment::system(Settings& settings, UpdatePrompt& prompt)
{
    Environment environment;
    environment.transfer = std::make_shared<CurlTransfer>();
    environment.clock = std::make_shared<SystemClock>();
    environment.settings = &settings;
    environment.prompt = &prompt;
    environment.publicKey = QByteArray(build::updatePublicKey);
    environment.runningVersion = QString::fromUtf8(build::buildNumber);
    environment.runningDisplayVersion = QString::fromUtf8(build::version);
    environment.downloadFolder = std::filesystem::path(dataDirectory().toStdString()) / "Updates";
    environment.isInFocus = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    environment.open = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    // The package tool replaces the application once it has quit.
    environment.relaunch = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    return environment;
}

FeedUpdater::FeedUpdater(Environment environment, QUrl feed, UpdaterDelegate& updaterDelegate,
                         UserDriverDelegate& userDriverDelegate)
    : m_environment(std::move(environment))
    , m_feed(std::move(feed))
    , m_signature(m_environment.publicKey)
    , m_updaterDelegate(updaterDelegate)
    , m_userDriverDelegate(userDriverDelegate)
{
}

FeedUpdater::~FeedUpdater()
{
    // A transfer in flight ends at once, so the worker's thread joins quickly.
    m_cycle.cancel();
    m_schedule.cancel();
}

// MARK: the controller

void FeedUpdater::startUpdater()
{
    if (m_started)
        return;
    m_started = true;
    emit canCheckForUpdatesChanged();
    QPointer<FeedUpdater> self(this);
    m_schedule = TaskHandle::start(this, [self](std::stop_token stop) { return scheduleChecks(self, stop); });
}

void FeedUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    if (m_reminder)
        resumeReminder();
    else
        beginCycle(true);
}

bool FeedUpdater::canCheckForUpdates() const { return m_started && !m_busy; }

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    return m_environment.settings->boolValue(automaticChecksKey).value_or(true);
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    if (value == automaticallyChecksForUpdates())
        return;
    m_environment.settings->setValue(automaticChecksKey, value);
    emit automaticallyChecksForUpdatesChanged();
}

// MARK: cycles

void FeedUpdater::beginCycle(bool userInitiated)
{
    if (const std::optional<UpdateError> refusal = m_updaterDelegate.mayPerformUpdateCheck()) {
        if (userInitiated)
            m_environment.prompt->inform(refusal->localizedDescription);
        m_updaterDelegate.didFinishUpdateCycle(refusal);
        return;
    }
    setBusy(true);
    QPointer<FeedUpdater> self(this);
    m_cycle = TaskHandle::start(
        this, [self, userInitiated](std::stop_token stop) { return runCycle(self, userInitiated, stop); });
}

void FeedUpdater::resumeReminder()
{
    const Release release = *std::exchange(m_reminder, std::nullopt);
    m_userDriverDelegate.didReceiveUserAttention(release.item);
    setBusy(true);
    QPointer<FeedUpdater> self(this);
    m_cycle = TaskHandle::start(
        this, [self, release](std::stop_token stop) { return offerAndInstall(self, release, stop); });
}

QCoro::Task<> FeedUpdater::runCycle(QPointer<FeedUpdater> self, bool userInitiated, std::stop_token stop)
{
    std::optional<Release> found;
    try {
        const std::vector<Release> releases = co_await self->fetchFeed(stop);
        if (!self)
            co_return;
        found = UpdateFeed::newest(releases, self->m_environment.runningVersion);
    } catch (const CycleFailure& failure) {
        if (self)
            self->fail(failure.kind, userInitiated);
        co_return;
    }
    if (!found) {
        if (userInitiated)
            self->m_environment.prompt->inform(
                tr("Murvel %1 is the newest version available.").arg(self->m_environment.runningDisplayVersion));
        self->finishCycle(std::nullopt);
        co_return;
    }

    self->m_updaterDelegate.didFindValidUpdate(found->item);
    UserDriverDelegate& driver = self->m_userDriverDelegate;
    const bool shown = userInitiated || !driver.supportsGentleScheduledUpdateReminders()
        || driver.shouldHandleShowingScheduledUpdate(found->item, self->m_environment.isInFocus());
    driver.willHandleShowingUpdate(shown, found->item);
    if (!shown) {
        // The check is over; the find waits for the user's next check.
        self->m_reminder = found;
        self->m_updaterDelegate.didFinishUpdateCycle(std::nullopt);
        self->setBusy(false);
        co_return;
    }
    co_await offerAndInstall(self, *found, stop);
}

QCoro::Task<> FeedUpdater::offerAndInstall(QPointer<FeedUpdater> self, Release release, std::stop_token stop)
{
    const UpdatePrompt::Choice choice = co_await self->m_environment.prompt->offer(release.item, stop);
    throwIfCancelled(stop);
    if (!self)
        co_return;
    if (choice == UpdatePrompt::Choice::later || release.item.isInformationOnly) {
        self->finishCycle(std::nullopt);
        co_return;
    }

    std::filesystem::path file;
    try {
        file = co_await self->download(release, stop);
    } catch (const CycleFailure& failure) {
        if (self)
            self->fail(failure.kind, true);
        co_return;
    }
    if (!self)
        co_return;
    self->m_updaterDelegate.willInstallUpdate(release.item);

    // The package tool takes the focus, so it is opened only when the application may quit: never
    // in the middle of a dictation's paste.
    auto relaunched = std::make_shared<WakeSignal>();
    const auto relaunch = [relaunched, open = self->m_environment.open, quit = self->m_environment.relaunch, file] {
        relaunched->signal();
        open(file);
        quit();
    };
    if (self->m_updaterDelegate.shouldPostponeRelaunch(release.item, relaunch))
        co_await relaunched->wait(stop);
    else
        relaunch();
    if (self)
        self->finishCycle(std::nullopt);
}

QCoro::Task<> FeedUpdater::scheduleChecks(QPointer<FeedUpdater> self, std::stop_token stop)
{
    const std::shared_ptr<Clock> clock = self->m_environment.clock;
    Clock::Duration wait = firstScheduledCheck;
    while (true) {
        co_await clock->sleep(wait, stop);
        if (!self)
            co_return;
        wait = scheduledCheckInterval;
        if (self->automaticallyChecksForUpdates() && !self->m_busy && !self->m_reminder)
            self->beginCycle(false);
    }
}

QCoro::Task<std::vector<FeedUpdater::Release>> FeedUpdater::fetchFeed(std::stop_token stop)
{
    co_return co_await m_worker.run([transfer = m_environment.transfer, feed = m_feed, signature = &m_signature,
                                     stop] {
        const QByteArray body = *fetchText(*transfer, feed, false, stop);
        // With a key built in, only a feed signed by it is believed: an unsigned one could relabel an
        // old release as new, or mark any release critical.
        const std::optional<QByteArray> feedSignature =
            fetchText(*transfer, signatureAddress(feed), !signature->isUsable(), stop);
        if (feedSignature && !signature->verify(body, *feedSignature))
            throw CycleFailure(Failure::feedUnreadable);
        const auto validation =
            feedSignature ? UpdateItem::SigningValidation::success : UpdateItem::SigningValidation::unknown;
        try {
            return UpdateFeed::parse(body, validation);
        } catch (const UpdateFeed::Malformed&) {
            throw CycleFailure(Failure::feedUnreadable);
        }
    });
}

QCoro::Task<std::filesystem::path> FeedUpdater::download(Release release, std::stop_token stop)
{
    const FileDownload::Environment transfer{m_environment.transfer, m_environment.clock};
    co_return co_await m_worker.run([transfer, release, folder = m_environment.downloadFolder,
                                     signature = &m_signature, stop] {
        const std::filesystem::path file = folder / release.fileName.toStdString();
        try {
            PrivateFile::makeFolders(folder);
            removeQuietly(file);
            FileDownload::fetch(transfer, *release.item.fileUrl, file, release.length, [](std::int64_t) {}, stop);
            if (FileDownload::fileSize(file) != release.length)
                throw CycleFailure(Failure::download);
        } catch (const Cancelled&) {
            removeQuietly(file);
            throw;
        } catch (const std::exception&) {
            removeQuietly(file);
            throw CycleFailure(Failure::download);
        }
        if (!signature->verifyFile(QString::fromStdString(file.string()), release.signature)) {
            removeQuietly(file);
            throw CycleFailure(Failure::signature);
        }
        return file;
    });
}

void FeedUpdater::fail(Failure kind, bool userInitiated)
{
    QString text;
    switch (kind) {
    case Failure::feedUnreadable:
        text = tr("The update information could not be read. Try again later.");
        break;
    case Failure::download:
        text = tr("The update could not be downloaded. Try again later.");
        break;
    case Failure::signature:
        text = tr("The downloaded update is damaged or not genuine, so it was not installed.");
        break;
    }
    if (userInitiated)
        m_environment.prompt->inform(text);
    finishCycle(UpdateError{QString::fromUtf8(build::bundleIdentifier) + QStringLiteral(".feed"), int(kind), text});
}

void FeedUpdater::finishCycle(const std::optional<UpdateError>& error)
{
    m_userDriverDelegate.willFinishUpdateSession();
    m_updaterDelegate.didFinishUpdateCycle(error);
    setBusy(false);
}

void FeedUpdater::setBusy(bool value)
{
    if (m_busy == value)
        return;
    m_busy = value;
    emit canCheckForUpdatesChanged();
}

} // namespace murvel
