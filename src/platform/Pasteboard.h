#pragma once

#include "platform/PasteboardItem.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

namespace murvel {

// The system clipboard as the dictation engine sees it. Called from the GUI thread only.
class Pasteboard {
public:
    // One type of an item as read from the clipboard: no flavour when its owner did not deliver it.
    struct TypeReading {
        QString type;
        std::optional<PasteboardItem::Flavor> flavor;
    };
    using ItemReading = QList<TypeReading>;

    // What became of a write.
    struct Write {
        enum class Outcome {
            written,     // the clipboard holds the items
            failed,      // nothing changed: the previous contents are still in place
            unconfirmed, // asked for but not confirmed in time: the items may still land, later
        };
        Outcome outcome = Outcome::failed;
        qint64 changeCount = 0; // the change count the write produced, when written
        explicit operator bool() const { return outcome == Outcome::written; }
    };

    virtual ~Pasteboard() = default;

    // Moves on with every change of the clipboard's contents by anyone, our own writes included. Absent when
    // it cannot be learnt in time, never a count that may be out of date.
    virtual std::optional<qint64> changeCount() = 0;

    // Reads every item with every type, in order; an empty list when the clipboard is empty.
    // Absent when the list of items cannot be obtained in time. Never changes the clipboard.
    virtual QCoro::Task<std::optional<QList<ItemReading>>> readItems() = 0;

    // Replaces the clipboard's contents with `items` (an empty list clears it).
    virtual Write writeItems(const QList<PasteboardItem>& items) = 0;

    // Whether the contents of our last write are still on the clipboard; absent when it cannot be learnt in time.
    virtual std::optional<bool> ownsContents() = 0;

    // How many times the process `processID` has received data of the contents we wrote last; it moves on
    // once that process, such as the application the words are pasted into, has taken them. Reads by
    // other programs, a clipboard manager among them, do not count. Absent when it cannot be told in time.
    virtual std::optional<quint64> conversionsServedTo(qint64 processID) = 0;
};

} // namespace murvel
