#include "fakes/FakePackStores.h"

#include "common/Cancelled.h"

namespace murvel::test {

class FakePackStores::Store final : public PackStore {
public:
    Store(FakePackStores& owner, VoicePackSize size) : m_owner(owner), m_size(size) {}

    QCoro::Task<bool> isInstalled() override;
    QCoro::Task<QString> download(Progress progress, std::stop_token stop) override;
    QCoro::Task<> remove() override;

private:
    static void windDown(Pack& pack, const Progress& progress, std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const Cancelled&) {
            ++pack.cancelledDownloads;
            if (pack.progressOnStop)
                progress(*pack.progressOnStop);
            throw;
        }
    }

    // Until the test finishes or fails the download; Cancelled once stopped.
    static QCoro::Task<> follow(Channel<Step>& steps, const Progress& progress, std::stop_token stop);

    void forget(const std::shared_ptr<Channel<Step>>& steps)
    {
        auto open = m_owner.m_open.find(m_size);
        if (open != m_owner.m_open.end() && open->second == steps)
            m_owner.m_open.erase(open);
    }

    FakePackStores& m_owner;
    VoicePackSize m_size;
};

// Coroutines are defined out of the class: inline ones trip clang 14 with sanitizers.
QCoro::Task<bool> FakePackStores::Store::isInstalled()
{
    co_return m_owner.pack(m_size).installed;
}

QCoro::Task<QString> FakePackStores::Store::download(Progress progress, std::stop_token stop)
{
    Pack& pack = m_owner.pack(m_size);
    throwIfCancelled(stop);
    ++pack.downloads;
    m_owner.log.append(QStringLiteral("download ") + m_size.rawValue());
    if (pack.holdsDownloads) {
        const auto steps = std::make_shared<Channel<Step>>();
        m_owner.m_open[m_size] = steps;
        std::exception_ptr error;
        try {
            co_await follow(*steps, progress, pack.ignoresStop ? std::stop_token() : stop);
        } catch (...) {
            error = std::current_exception();
        }
        forget(steps);
        if (error)
            windDown(pack, progress, error);
    }
    pack.installed = true;
    co_return m_size.model().defaultDirectory();
}

QCoro::Task<> FakePackStores::Store::remove()
{
    Pack& pack = m_owner.pack(m_size);
    ++pack.removals;
    m_owner.log.append(QStringLiteral("remove ") + m_size.rawValue());
    if (pack.removeFailure)
        std::rethrow_exception(pack.removeFailure);
    pack.installed = false;
    co_return;
}

QCoro::Task<> FakePackStores::Store::follow(Channel<Step>& steps, const Progress& progress, std::stop_token stop)
{
    while (auto step = co_await steps.receive(stop)) {
        if (step->error)
            std::rethrow_exception(step->error);
        if (!step->progress)
            co_return;
        progress(*step->progress);
    }
}

PackStoreFactory FakePackStores::factory()
{
    return [this](VoicePackSize size) { return std::make_unique<Store>(*this, size); };
}

bool FakePackStores::isDownloading(VoicePackSize size) const
{
    return m_open.contains(size);
}

void FakePackStores::sendProgress(VoicePackSize size, ModelDownloadProgress progress)
{
    send(size, {progress, nullptr});
}

void FakePackStores::finishDownload(VoicePackSize size)
{
    send(size, {std::nullopt, nullptr});
}

void FakePackStores::failDownload(VoicePackSize size, std::exception_ptr error)
{
    send(size, {std::nullopt, std::move(error)});
}

void FakePackStores::send(VoicePackSize size, Step step)
{
    const auto open = m_open.find(size);
    if (open != m_open.end())
        open->second->send(std::move(step));
}

} // namespace murvel::test
