#include "platform/x11/X11SelectionReader.h"

#include <QSet>
#include <algorithm>

namespace murvel {

bool X11SelectionReader::isMetaTarget(const QString& name)
{
    static const QSet<QString> meta{
        QStringLiteral("TARGETS"),          QStringLiteral("MULTIPLE"),        QStringLiteral("TIMESTAMP"),
        QStringLiteral("DELETE"),           QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"),
        QStringLiteral("SAVE_TARGETS"),
    };
    return meta.contains(name);
}

X11SelectionReader::Deadline X11SelectionReader::stepDeadline(Deadline deadline)
{
    return std::min(deadline, X11SelectionConnection::Clock::now() + conversionLimit);
}

std::optional<Pasteboard::ItemReading> X11SelectionReader::read(Deadline deadline)
{
    const auto time = m_connection.serverTime(stepDeadline(deadline));
    if (!time)
        return std::nullopt;
    m_time = *time;
    const auto targets = convert(m_connection.atom(QStringLiteral("TARGETS")), deadline);
    if (!targets || targets->format != 32)
        return std::nullopt;

    Pasteboard::ItemReading item;
    for (xcb_atom_t target : contentTargets(targets->data)) {
        const QString name = m_connection.atomName(target);
        std::optional<PasteboardItem::Flavor> flavor;
        if (X11SelectionConnection::Clock::now() < deadline) {
            if (auto property = convert(target, deadline))
                flavor = PasteboardItem::Flavor{name, property->data, m_connection.atomName(property->type), property->format};
        }
        item.append({name, flavor});
    }
    return item;
}

QList<xcb_atom_t> X11SelectionReader::contentTargets(const QByteArray& targetList)
{
    QList<xcb_atom_t> targets;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targetList.constData());
    for (qsizetype i = 0; i < targetList.size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
        const xcb_atom_t target = atoms[i];
        if (target == XCB_ATOM_NONE || targets.contains(target) || isMetaTarget(m_connection.atomName(target)))
            continue;
        targets.append(target);
    }
    return targets;
}

std::optional<X11SelectionConnection::Property> X11SelectionReader::convert(xcb_atom_t target, Deadline deadline)
{
    xcb_connection_t* c = m_connection.xcb();
    const xcb_window_t window = m_connection.window();
    const xcb_atom_t selection = m_connection.selection();
    const xcb_atom_t property = m_connection.atom(QStringLiteral("_MURVEL_SELECTION"));
    xcb_delete_property(c, window, property);
    xcb_convert_selection(c, window, selection, target, property, m_time);
    auto answered = m_connection.waitFor(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            return notify.requestor == window && notify.selection == selection && notify.target == target
                && (notify.time == m_time || notify.time == XCB_CURRENT_TIME);
        },
        stepDeadline(deadline));
    if (!answered || reinterpret_cast<const xcb_selection_notify_event_t*>(answered.get())->property == XCB_ATOM_NONE)
        return std::nullopt;
    auto value = m_connection.readProperty(window, property, m_connection.maxRequestBytes());
    // Deleting the property is also what asks an incremental sender for its first chunk.
    xcb_delete_property(c, window, property);
    if (value && value->type == m_connection.atom(QStringLiteral("INCR"))) {
        auto data = receiveIncrementally(*value, deadline);
        if (!data)
            return std::nullopt;
        value->data = *data;
    }
    return value;
}

std::optional<QByteArray> X11SelectionReader::receiveIncrementally(X11SelectionConnection::Property& property,
                                                                   Deadline deadline)
{
    const xcb_window_t window = m_connection.window();
    const xcb_atom_t name = m_connection.atom(QStringLiteral("_MURVEL_SELECTION"));
    QByteArray data;
    for (;;) {
        auto arrived = m_connection.waitFor(
            [&](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return notify.window == window && notify.atom == name && notify.state == XCB_PROPERTY_NEW_VALUE;
            },
            stepDeadline(deadline));
        if (!arrived)
            return std::nullopt;
        auto chunk = m_connection.readProperty(window, name, m_connection.maxRequestBytes());
        xcb_delete_property(m_connection.xcb(), window, name);
        if (!chunk)
            return std::nullopt;
        property.type = chunk->type;
        property.format = chunk->format;
        if (chunk->data.isEmpty())
            return data;
        data.append(chunk->data);
    }
}

} // namespace murvel
