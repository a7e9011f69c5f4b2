#pragma once

#include "common/SerialExecutor.h"
#include "voicepack/FileDownload.h"
#include "voicepack/ModelDownloadProgress.h"
#include "voicepack/QwenModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace murvel {

// One catalogue model in one folder on disk: whether it is installed, downloading what is missing
// or damaged from the faster source, verifying every file, and removing it. An actor: its
// operations run one at a time on its own worker thread, and callers await them on the GUI thread.
class ModelStore {
public:
    // Called on the store's worker thread: must be quick and safe from any thread.
    using Progress = std::function<void(const ModelDownloadProgress&)>;

    static constexpr const char* markerName = ".complete";
    static constexpr const char* partialSuffix = ".partial";
    static constexpr std::int64_t probeBytes = 1'048'576;
    static constexpr std::chrono::seconds probeTimeLimit{10};
    static constexpr std::size_t hashPieceBytes = 4'194'304;

    // `directory` defaults to the model's own; `sourceOverride` replaces the model's ranked
    // sources, in its order.
    explicit ModelStore(QwenModel model, std::optional<QString> directory = std::nullopt,
                        std::optional<QList<QUrl>> sourceOverride = std::nullopt,
                        FileDownload::Environment environment = FileDownload::Environment::system());
    // Stops the operation in progress at its next check and waits for it to end.
    ~ModelStore();
    ModelStore(const ModelStore&) = delete;
    ModelStore& operator=(const ModelStore&) = delete;

    const QwenModel& model() const { return m_model; }
    const QString& directory() const { return m_directory; }

    // The marker is present and every file has its catalogue size; no content is read.
    QCoro::Task<bool> isInstalled();

    // Verifies what is on disk, fetches what is missing or damaged, writes the marker last and
    // answers the pack directory. Throws Cancelled, MurvelError, or a file-system error.
    QCoro::Task<QString> download(Progress progress, std::stop_token stop);

    // Whether the file at `path` has the size and digest of `file`.
    QCoro::Task<bool> verifyFile(QString path, ModelFile file, std::stop_token stop);

    // Deletes the pack; a pack in the model's own place goes with every revision of its repository.
    QCoro::Task<> remove();

    // The sources, fastest first by a timed request for the first bytes of `fileName`; those that
    // gave no time come last in their order. Blocks while the probes run side by side.
    static QList<QUrl> rankSources(const FileDownload::Environment& environment, const QList<QUrl>& sources,
                                   const QString& fileName, std::stop_token stop);

    // The order that probe times give: timed sources first, shorter first, ties in list order.
    static std::vector<std::size_t> orderByProbeTime(const std::vector<std::optional<Clock::Duration>>& times);

private:
    class Download;

    // Runs `job` on the worker with a token stopped by the caller or by the store's end.
    template <typename Job>
    auto runStoppable(std::stop_token caller, Job job);

    std::filesystem::path directoryPath() const;
    bool installedNow() const;
    void removeNow() const;
    static bool checkFile(const std::filesystem::path& path, const ModelFile& file, std::stop_token stop);

    const QwenModel m_model;
    const QString m_directory;
    const std::optional<QList<QUrl>> m_sourceOverride;
    const FileDownload::Environment m_environment;
    std::stop_source m_lifetime;
    // Last, so that it ends (joining the worker) before the fields its jobs read.
    SerialExecutor m_executor;
};

} // namespace murvel
