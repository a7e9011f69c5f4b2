#pragma once

#include "platform/Pasteboard.h"
#include "platform/x11/X11SelectionConnection.h"

namespace murvel {

// Reads the selection (CLIPBOARD or PRIMARY) of another client into memory: its list of targets, then every
// target with its type and format, large ones through incremental transfers.
class X11SelectionReader {
public:
    using Deadline = X11SelectionConnection::Deadline;

    // How long one answer of the owner may take.
    static constexpr std::chrono::milliseconds conversionLimit{1000};

    explicit X11SelectionReader(X11SelectionConnection& connection) : m_connection(connection) {}

    // Absent when the owner does not list its targets before `deadline`. A target the owner does
    // not deliver in time, or at all, is read without a flavour.
    std::optional<Pasteboard::ItemReading> read(Deadline deadline);

    // Targets that describe or act on the selection instead of carrying its contents.
    static bool isMetaTarget(const QString& name);

private:
    std::optional<X11SelectionConnection::Property> convert(xcb_atom_t target, Deadline deadline);
    std::optional<QByteArray> receiveIncrementally(X11SelectionConnection::Property& property, Deadline deadline);
    QList<xcb_atom_t> contentTargets(const QByteArray& targetList);
    static Deadline stepDeadline(Deadline deadline);

    X11SelectionConnection& m_connection;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
};

} // namespace murvel
