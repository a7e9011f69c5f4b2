#pragma once

#include "platform/Pasteboard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

namespace murvel {

// Everything on the clipboard at one moment, every item with every type and its bytes, so that
// it can be put back after the clipboard has carried dictated words.
class ClipboardSnapshot {
public:
    class Failure : public std::exception {
    public:
        enum Case { preserve, changed, write, restore };

        Failure(Case value) : m_value(value) {}

        Case value() const { return m_value; }
        QString errorDescription() const;
        // The case name, for log lines.
        const char* what() const noexcept override;

        friend bool operator==(const Failure& a, const Failure& b) { return a.m_value == b.m_value; }

    private:
        Case m_value;
    };

    // Copies the whole clipboard. Throws Failure::preserve when it cannot be copied completely and
    // Failure::changed when the clipboard changed while it was being read. Never changes the clipboard.
    static QCoro::Task<ClipboardSnapshot> capture(Pasteboard& pasteboard);

    // Replaces the clipboard's contents with the snapshot's; false (logged) when that failed.
    bool restore(Pasteboard& pasteboard) const;

    // The clipboard's change count when the capture began; it still had it when the capture ended.
    qint64 changeCount() const { return m_changeCount; }
    const QList<PasteboardItem>& contents() const { return m_contents; }

    // Types that carry no content of their own; when their data cannot be read they are kept empty.
    static bool isIgnorableMarkerType(const QString& type);

private:
    ClipboardSnapshot(qint64 changeCount, QList<PasteboardItem> contents)
        : m_changeCount(changeCount), m_contents(std::move(contents))
    {
    }

    static QList<PasteboardItem> copyItems(const QList<Pasteboard::ItemReading>& items);
    static PasteboardItem copyItem(const Pasteboard::ItemReading& item);

    qint64 m_changeCount;
    QList<PasteboardItem> m_contents;
};

inline size_t qHash(const ClipboardSnapshot::Failure& failure, size_t seed = 0)
{
    return ::qHash(int(failure.value()), seed);
}

} // namespace murvel

template <>
struct std::hash<murvel::ClipboardSnapshot::Failure> {
    size_t operator()(const murvel::ClipboardSnapshot::Failure& f) const noexcept { return std::hash<int>()(f.value()); }
};
