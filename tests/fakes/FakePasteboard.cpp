#include "fakes/FakePasteboard.h"

namespace murvel::test {

void FakePasteboard::setReadings(QList<ItemReading> items)
{
    m_readings = std::move(items);
    ++m_changeCount;
    m_ours = false;
}

void FakePasteboard::setItems(const QList<PasteboardItem>& items)
{
    QList<ItemReading> readings;
    for (const PasteboardItem& item : items) {
        ItemReading reading;
        for (const PasteboardItem::Flavor& flavor : item.flavors())
            reading.append({flavor.type, flavor});
        readings.append(reading);
    }
    setReadings(readings);
}

QList<PasteboardItem> FakePasteboard::items() const
{
    QList<PasteboardItem> result;
    for (const ItemReading& reading : m_readings) {
        PasteboardItem item;
        for (const TypeReading& type : reading) {
            if (type.flavor)
                item.addFlavor(*type.flavor);
        }
        result.append(item);
    }
    return result;
}

QCoro::Task<std::optional<QList<Pasteboard::ItemReading>>> FakePasteboard::readItems()
{
    if (duringRead)
        duringRead();
    if (failsItemList)
        co_return std::nullopt;
    // A copy made here: QCoro moves from an lvalue that co_return has to convert.
    co_return std::optional<QList<ItemReading>>(m_readings);
}

std::optional<qint64> FakePasteboard::changeCount()
{
    if (countsUnknown)
        return std::nullopt;
    return m_changeCount;
}

std::optional<bool> FakePasteboard::ownsContents()
{
    if (ownershipUnknown)
        return std::nullopt;
    return m_ours;
}

Pasteboard::Write FakePasteboard::writeItems(const QList<PasteboardItem>& items)
{
    ++m_writeCount;
    if (failsWrites)
        return {Write::Outcome::failed};
    setItems(items);
    m_ours = true;
    m_servedTo.clear();
    if (unconfirmedWrites > 0) {
        --unconfirmedWrites;
        return {Write::Outcome::unconfirmed};
    }
    return {Write::Outcome::written, m_changeCount};
}

} // namespace murvel::test
