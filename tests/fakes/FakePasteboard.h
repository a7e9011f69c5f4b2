#pragma once

#include "platform/Pasteboard.h"

#include <QHash>
#include <functional>

namespace murvel::test {

// A clipboard held in memory. Readings may leave types unreadable, and a hook runs in the middle
// of every read so that a test can write "from another application" while a capture is under way.
class FakePasteboard final : public Pasteboard {
public:
    // What another application puts on the clipboard; moves the change count like any write.
    void setReadings(QList<ItemReading> items);
    void setItems(const QList<PasteboardItem>& items);

    QList<PasteboardItem> items() const;
    int writeCount() const { return m_writeCount; }

    bool failsItemList = false;    // the list of items cannot be obtained
    bool failsWrites = false;      // writes fail and leave the contents as they were
    int unconfirmedWrites = 0;     // so many of the next writes land but are not confirmed in time
    bool countsUnknown = false;    // the change count cannot be learnt in time
    bool ownershipUnknown = false; // nor whether our contents are still there
    std::function<void()> duringRead;
    bool servedUnknown = false; // who read our contents cannot be told
    // The process reads the contents we wrote last.
    void readBy(qint64 processID) { ++m_servedTo[processID]; }

    std::optional<qint64> changeCount() override;
    QCoro::Task<std::optional<QList<ItemReading>>> readItems() override;
    Write writeItems(const QList<PasteboardItem>& items) override;
    std::optional<bool> ownsContents() override;
    // The count whatever the answers given.
    qint64 actualChangeCount() const { return m_changeCount; }
    std::optional<quint64> conversionsServedTo(qint64 processID) override
    {
        return servedUnknown ? std::nullopt : std::optional<quint64>(m_servedTo.value(processID));
    }

private:
    QList<ItemReading> m_readings;
    qint64 m_changeCount = 1;
    int m_writeCount = 0;
    bool m_ours = false;
    QHash<qint64, quint64> m_servedTo; // reads of the contents we wrote last, by process
};

} // namespace murvel::test
