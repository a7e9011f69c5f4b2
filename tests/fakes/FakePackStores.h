#pragma once

#include "common/Channel.h"
#include "voicepack/PackStore.h"

#include <QStringList>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace murvel::test {

// The packs of both sizes as a script: what is installed, and downloads that either finish at
// once or, while held, stay open until the test sends them progress, finishes or fails them.
class FakePackStores {
public:
    struct Pack {
        bool installed = false;
        bool holdsDownloads = false;
        // A held download that pays no attention to being stopped: it ends only when the test says.
        bool ignoresStop = false;
        // What a held download still reports while it winds down after being stopped.
        std::optional<ModelDownloadProgress> progressOnStop;
        std::exception_ptr removeFailure;
        int downloads = 0;
        int removals = 0;
        int cancelledDownloads = 0;
    };

    PackStoreFactory factory();
    Pack& pack(VoicePackSize size) { return m_packs[size]; }

    // A held download of `size` is waiting for the test.
    bool isDownloading(VoicePackSize size) const;
    void sendProgress(VoicePackSize size, ModelDownloadProgress progress);
    void finishDownload(VoicePackSize size);
    void failDownload(VoicePackSize size, std::exception_ptr error);

    // "download light", "remove standard", ... in the order the operations began.
    QStringList log;

private:
    class Store;
    struct Step {
        std::optional<ModelDownloadProgress> progress;
        std::exception_ptr error;
    };

    void send(VoicePackSize size, Step step);

    std::map<VoicePackSize::Value, Pack> m_packs;
    std::map<VoicePackSize::Value, std::shared_ptr<Channel<Step>>> m_open;
};

} // namespace murvel::test
