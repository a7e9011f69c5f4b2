#include "voicepack/ModelStore.h"

#include "common/Cancelled.h"
#include "common/Log.h"
#include "common/MurvelError.h"
#include "common/PrivateFile.h"
#include "voicepack/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace murvel {

namespace {

using Stage = ModelDownloadProgress::Stage;

std::filesystem::path pathOf(const QString& text) { return std::filesystem::path(text.toStdString()); }

QUrl fileUrl(const QUrl& base, const QString& name) { return QUrl(base.toString() + name); }

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void removeIfLongerThan(const std::filesystem::path& path, std::int64_t bytes)
{
    if (FileDownload::fileSize(path) > bytes)
        removeQuietly(path);
}

// These answers say the partial file is not a prefix of this source's file.
bool discardsPartial(const FileDownload::Failure& failure)
{
    using Kind = FileDownload::Failure::Kind;
    return failure.kind() == Kind::rangeMismatch || failure.kind() == Kind::tooLong
        || (failure.kind() == Kind::status && failure.statusCode() == 416);
}

MurvelError incompleteError()
{
    return MurvelError::message(
        QCoreApplication::translate("ModelStore", "The voice pack is incomplete. Please download it again."));
}

MurvelError connectionError()
{
    return MurvelError::message(QCoreApplication::translate(
        "ModelStore", "Couldn’t download the voice pack. Check your connection and try again."));
}

MurvelError saveError()
{
    return MurvelError::message(QCoreApplication::translate(
        "ModelStore", "Couldn’t save the voice pack. Check that there is enough free disk space and try again."));
}

const ModelFile& largestFile(const QwenModel& model)
{
    // The first of the greatest size.
    return *std::max_element(model.files.begin(), model.files.end(),
                             [](const ModelFile& a, const ModelFile& b) { return a.bytes < b.bytes; });
}

class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "opening " + path.string());
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~ReadDescriptor() { ::close(m_fd); }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;

    // Up to `buffer.size()` bytes; 0 at the end of the file.
    std::size_t read(std::vector<unsigned char>& buffer)
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "reading");
        }
    }

private:
    int m_fd;
};

QString sha256Hex(const std::filesystem::path& path, std::stop_token stop)
{
    ReadDescriptor file(path);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    std::vector<unsigned char> piece(ModelStore::hashPieceBytes);
    while (const std::size_t got = file.read(piece)) {
        throwIfCancelled(stop);
        EVP_DigestUpdate(context.get(), piece.data(), got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

// One run of the download: the running total and the source list, obtained at most once.
class ModelStore::Download {
public:
    Download(const ModelStore& store, Progress progress, std::stop_token stop)
        : m_store(store)
        , m_directory(store.directoryPath())
        , m_total(store.m_model.totalBytes())
        , m_progress(std::move(progress))
        , m_stop(std::move(stop))
    {
    }

    QString run()
    {
        throwIfCancelled(m_stop);
        PrivateFile::makeFolders(m_directory);
        for (const ModelFile& file : m_store.m_model.files) {
            throwIfCancelled(m_stop);
            const auto destination = m_directory / file.name.toStdString();
            if (std::filesystem::exists(destination))
                report(Stage::verifying, m_completed);
            if (checkFile(destination, file, m_stop)) {
                m_completed += file.bytes;
                report(Stage::verifying, m_completed);
                continue;
            }
            fetch(file, destination);
            m_completed += file.bytes;
        }
        throwIfCancelled(m_stop);
        // The moves into place reach the disk before the marker says the pack is whole.
        DurableFile::sync(m_directory);
        DurableFile::writeAtomically(m_directory / markerName, m_store.m_model.revision.toStdString());
        return m_store.m_directory;
    }

private:
    void fetch(const ModelFile& file, const std::filesystem::path& destination)
    {
        const QList<QUrl>& sources = sourceList();
        auto partial = destination;
        partial += partialSuffix;
        removeIfLongerThan(partial, file.bytes);
        bool corrupt = false;
        for (const QUrl& source : sources) {
            throwIfCancelled(m_stop);
            removeIfLongerThan(partial, file.bytes);
            if (FileDownload::fileSize(partial) < file.bytes && !transfer(fileUrl(source, file.name), partial, file))
                continue;
            throwIfCancelled(m_stop);
            // A short file is resumed from the next source, a long one deleted there.
            if (FileDownload::fileSize(partial) != file.bytes)
                continue;
            report(Stage::verifying, m_completed + file.bytes);
            if (checkFile(partial, file, m_stop)) {
                putInPlace(partial, destination);
                return;
            }
            removeQuietly(partial);
            corrupt = true;
        }
        throw corrupt ? incompleteError() : connectionError();
    }

    // One source's attempt; false when the next source is to be tried.
    bool transfer(const QUrl& url, const std::filesystem::path& partial, const ModelFile& file)
    {
        report(Stage::downloading, m_completed + FileDownload::fileSize(partial));
        try {
            FileDownload::fetch(m_store.m_environment, url, partial, file.bytes,
                                [this, &file](std::int64_t size) {
                                    report(Stage::downloading, m_completed + std::min<std::int64_t>(size, file.bytes));
                                },
                                m_stop);
            return true;
        } catch (const FileDownload::Failure& failure) {
            logFailure(url, file, failure.statusCode() != 0
                                      ? QStringLiteral("%1 (HTTP %2)").arg(QLatin1String(failure.what())).arg(failure.statusCode())
                                      : QLatin1String(failure.what()));
            if (discardsPartial(failure))
                removeQuietly(partial);
        } catch (const FileDownload::WriteFailure& failure) {
            // Another source would meet the same disk.
            qCWarning(lcVoicePack, "voice pack file could not be written: %s", failure.what());
            throw saveError();
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& failure) {
            throwIfCancelled(m_stop);
            logFailure(url, file, QString::fromUtf8(failure.what()));
        }
        return false;
    }

    // The host alone: the rest of a source's address is no one's business in a log.
    static void logFailure(const QUrl& url, const ModelFile& file, const QString& why)
    {
        qCWarning(lcVoicePack, "voice pack file %s from %s failed: %s", qUtf8Printable(file.name),
                  qUtf8Printable(url.host()), qUtf8Printable(why));
    }

    void putInPlace(const std::filesystem::path& partial, const std::filesystem::path& destination)
    {
        // Flushed first, so that a power loss cannot leave a file of the right size with lost contents.
        DurableFile::sync(partial);
        if (std::filesystem::exists(destination))
            std::filesystem::remove(destination);
        std::filesystem::rename(partial, destination);
    }

    const QList<QUrl>& sourceList()
    {
        if (!m_sources) {
            const QwenModel& model = m_store.m_model;
            m_sources = m_store.m_sourceOverride
                ? *m_store.m_sourceOverride
                : rankSources(m_store.m_environment, model.sources(), largestFile(model).name, m_stop);
        }
        return *m_sources;
    }

    void report(Stage stage, std::int64_t completed) const
    {
        if (m_progress)
            m_progress(ModelDownloadProgress{stage, completed, m_total});
    }

    const ModelStore& m_store;
    const std::filesystem::path m_directory;
    const std::int64_t m_total;
    const Progress m_progress;
    const std::stop_token m_stop;
    std::int64_t m_completed = 0;
    std::optional<QList<QUrl>> m_sources;
};

ModelStore::ModelStore(QwenModel model, std::optional<QString> directory, std::optional<QList<QUrl>> sourceOverride,
                       FileDownload::Environment environment)
    : m_model(std::move(model))
    , m_directory(directory ? *directory : m_model.defaultDirectory())
    , m_sourceOverride(std::move(sourceOverride))
    , m_environment(std::move(environment))
{
}

ModelStore::~ModelStore() { m_lifetime.request_stop(); }

template <typename Job>
auto ModelStore::runStoppable(std::stop_token caller, Job job)
{
    return m_executor.run([this, caller = std::move(caller), job = std::move(job)]() {
        std::stop_source stop;
        const auto forward = [&stop] { stop.request_stop(); };
        std::stop_callback fromCaller(caller, forward);
        std::stop_callback fromStore(m_lifetime.get_token(), forward);
        return job(stop.get_token());
    });
}

QCoro::Task<bool> ModelStore::isInstalled()
{
    co_return co_await m_executor.run([this] { return installedNow(); });
}

QCoro::Task<QString> ModelStore::download(Progress progress, std::stop_token stop)
{
    co_return co_await runStoppable(std::move(stop), [this, progress = std::move(progress)](std::stop_token token) {
        return Download(*this, progress, std::move(token)).run();
    });
}

QCoro::Task<bool> ModelStore::verifyFile(QString path, ModelFile file, std::stop_token stop)
{
    co_return co_await runStoppable(std::move(stop), [path = std::move(path), file = std::move(file)](std::stop_token token) {
        return checkFile(pathOf(path), file, std::move(token));
    });
}

QCoro::Task<> ModelStore::remove()
{
    co_await m_executor.run([this] { removeNow(); });
}

QList<QUrl> ModelStore::rankSources(const FileDownload::Environment& environment, const QList<QUrl>& sources,
                                    const QString& fileName, std::stop_token stop)
{
    std::vector<std::optional<Clock::Duration>> times(static_cast<std::size_t>(sources.size()));
    {
        std::vector<std::jthread> probes;
        for (std::size_t i = 0; i < times.size(); ++i) {
            probes.emplace_back([&, i] {
                times[i] = FileDownload::probe(environment, fileUrl(sources[qsizetype(i)], fileName), probeBytes,
                                               probeTimeLimit, stop);
            });
        }
    }
    QList<QUrl> ranked;
    QStringList hosts;
    for (const std::size_t index : orderByProbeTime(times)) {
        const QUrl& source = sources[qsizetype(index)];
        ranked.append(source);
        hosts.append(source.host().isEmpty() ? QStringLiteral("?") : source.host());
    }
    qCInfo(lcVoicePack, "voice pack sources: %s", qUtf8Printable(hosts.join(QStringLiteral(" > "))));
    return ranked;
}

std::vector<std::size_t> ModelStore::orderByProbeTime(const std::vector<std::optional<Clock::Duration>>& times)
{
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (times[a] && times[b])
            return *times[a] < *times[b];
        return times[a].has_value() && !times[b].has_value();
    });
    return order;
}

std::filesystem::path ModelStore::directoryPath() const { return pathOf(m_directory); }

bool ModelStore::installedNow() const
{
    const auto directory = directoryPath();
    if (!std::filesystem::exists(directory / markerName))
        return false;
    return std::all_of(m_model.files.begin(), m_model.files.end(), [&](const ModelFile& file) {
        return FileDownload::fileSize(directory / file.name.toStdString()) == file.bytes;
    });
}

void ModelStore::removeNow() const
{
    const bool inOwnPlace = QDir::cleanPath(m_directory) == QDir::cleanPath(m_model.defaultDirectory());
    const auto target = inOwnPlace ? directoryPath().parent_path() : directoryPath();
    std::filesystem::remove_all(target);
}

bool ModelStore::checkFile(const std::filesystem::path& path, const ModelFile& file, std::stop_token stop)
{
    if (FileDownload::fileSize(path) != file.bytes)
        return false;
    if (!file.sha256)
        return true;
    return sha256Hex(path, std::move(stop)) == *file.sha256;
}

} // namespace murvel
