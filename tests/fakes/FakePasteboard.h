#pragma once

#include "platform/Pasteboard.h"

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
    quint64 served = 0; // a reader took our contents: the test moves it on

    std::optional<qint64> changeCount() override;
    QCoro::Task<std::optional<QList<ItemReading>>> readItems() override;
    Write writeItems(const QList<PasteboardItem>& items) override;
    std::optional<bool> ownsContents() override;
    // The count whatever the answers given.
    qint64 actualChangeCount() const { return m_changeCount; }
    quint64 servedConversions() override { return served; }

private:
    QList<ItemReading> m_readings;
    qint64 m_changeCount = 1;
    int m_writeCount = 0;
    bool m_ours = false;
};

} // namespace murvel::test
