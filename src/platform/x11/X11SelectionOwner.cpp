#include "platform/x11/X11SelectionOwner.h"

#include "platform/x11/X11SelectionReader.h"

namespace murvel {

namespace {

constexpr auto stalledTransferLimit = std::chrono::seconds(5);
// A MULTIPLE request names pairs of target and property; real readers ask for a handful.
constexpr size_t multiplePairsLimit = 64;

QByteArray atomBytes(const QList<xcb_atom_t>& atoms)
{
    return QByteArray(reinterpret_cast<const char*>(atoms.constData()), atoms.size() * qsizetype(sizeof(xcb_atom_t)));
}

} // namespace

X11SelectionOwner::Outcome X11SelectionOwner::take(const PasteboardItem& contents, Deadline deadline)
{
    const auto time = m_queries.serverTime(deadline);
    if (!time)
        return Outcome::failed;
    const Outcome outcome = setOwner(m_requests.window(), *time);
    if (outcome != Outcome::failed) {
        m_contents = contents;
        m_since = *time;
    }
    return outcome;
}

X11SelectionOwner::Outcome X11SelectionOwner::clear(Deadline deadline)
{
    const auto time = m_queries.serverTime(deadline);
    if (!time)
        return Outcome::failed;
    const Outcome outcome = setOwner(XCB_WINDOW_NONE, *time);
    if (outcome != Outcome::failed)
        m_contents.reset();
    return outcome;
}

X11SelectionOwner::Outcome X11SelectionOwner::setOwner(xcb_window_t owner, xcb_timestamp_t time)
{
    // The server sends requests to the client that took the selection; letting it go is anyone's.
    X11SelectionConnection& setter = owner == XCB_WINDOW_NONE ? m_queries : m_requests;
    xcb_set_selection_owner(setter.xcb(), owner, setter.selection(), time);
    xcb_flush(setter.xcb());
    // Only the server's notice of this very change confirms it: asking for the owner answers our window before
    // the change when we own the selection already. Requests of other clients are answered meanwhile.
    const auto made = m_queries.awaitOwnerChange(owner, time, X11SelectionConnection::Clock::now() + confirmLimit,
                                                 &m_requests);
    if (!made)
        return Outcome::unconfirmed;
    return *made ? Outcome::written : Outcome::failed;
}

bool X11SelectionOwner::isCurrent(xcb_timestamp_t time) const
{
    // Server times wrap around; the difference tells which came first.
    return time == XCB_CURRENT_TIME || int32_t(time - m_since) >= 0;
}

void X11SelectionOwner::countServed(xcb_window_t requestor)
{
    forgetEarlierContents();
    const uint32_t client = m_requests.clientOf(requestor);
    auto reader = m_readers.find(client);
    // The process is asked without waiting for the answer, so that a flood of requests costs no round trips;
    // the client's number may go to a new client once it has gone.
    if (reader == m_readers.end())
        reader = m_readers.insert(client, Reader{0, m_queries.askProcessesOfClients({client}), std::nullopt});
    ++reader->served;
}

void X11SelectionOwner::forgetEarlierContents()
{
    if (m_servedSince == m_since)
        return;
    for (const Reader& reader : std::as_const(m_readers)) {
        if (!reader.processID)
            xcb_discard_reply(m_queries.xcb(), reader.processQuestion.sequence);
    }
    m_readers.clear();
    m_servedSince = m_since;
}

std::optional<quint64> X11SelectionOwner::servedTo(qint64 processID)
{
    forgetEarlierContents();
    quint64 served = 0;
    for (auto reader = m_readers.begin(); reader != m_readers.end(); ++reader) {
        if (!reader->processID) {
            const auto processes = m_queries.processesOfClients(reader->processQuestion);
            if (!processes) {
                // The late answer is dropped: the next call asks again.
                reader->processQuestion = m_queries.askProcessesOfClients({reader.key()});
                return std::nullopt;
            }
            reader->processID = processes->value(reader.key());
        }
        if (reader->processID == processID)
            served += reader->served;
    }
    return served;
}

void X11SelectionOwner::handleRequest(const xcb_selection_request_event_t& request)
{
    // The budget is asked first, so that a refused request costs no work beyond the refusal.
    const auto verdict = m_budget.take(m_requests.clientOf(request.requestor), X11SelectionConnection::Clock::now());
    if (verdict == X11SelectionBudget::Verdict::ignore)
        return;
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    const bool served = verdict == X11SelectionBudget::Verdict::serve && serve(request, property);
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : XCB_ATOM_NONE;
    xcb_send_event(m_requests.xcb(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

bool X11SelectionOwner::serve(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    if (!m_contents || request.owner != m_requests.window() || request.selection != m_queries.selection()
        || !isCurrent(request.time))
        return false;
    if (request.target == m_queries.atom(QStringLiteral("MULTIPLE")))
        return request.property != XCB_ATOM_NONE && convertMultiple(request.requestor, request.property);
    return convertInto(request.requestor, request.target, property);
}

QByteArray X11SelectionOwner::targetList()
{
    QList<xcb_atom_t> atoms{m_queries.atom(QStringLiteral("TARGETS")), m_queries.atom(QStringLiteral("TIMESTAMP")),
                            m_queries.atom(QStringLiteral("MULTIPLE"))};
    for (const QString& type : m_contents->types())
        atoms.append(m_queries.atom(type));
    return atomBytes(atoms);
}

bool X11SelectionOwner::convertInto(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
{
    const QString name = m_queries.atomName(target);
    if (name == QLatin1String("TARGETS")) {
        m_requests.writeProperty(requestor, property, XCB_ATOM_ATOM, 32, targetList());
        return true;
    }
    if (name == QLatin1String("TIMESTAMP")) {
        const uint32_t since = m_since;
        m_requests.writeProperty(requestor, property, XCB_ATOM_INTEGER, 32,
                                   QByteArray(reinterpret_cast<const char*>(&since), sizeof since));
        return true;
    }
    const PasteboardItem::Flavor* flavor = X11SelectionReader::isMetaTarget(name) ? nullptr : m_contents->flavor(name);
    if (!flavor)
        return false;
    if (size_t(flavor->data.size()) > m_requests.maxPropertyBytes()) {
        startTransfer(requestor, property, *flavor);
        return true;
    }
    const QString type = flavor->dataType.isEmpty() ? flavor->type : flavor->dataType;
    m_requests.writeProperty(requestor, property, m_queries.atom(type), flavor->format, flavor->data);
    countServed(requestor);
    return true;
}

bool X11SelectionOwner::convertMultiple(xcb_window_t requestor, xcb_atom_t property)
{
    auto pairs = m_queries.readProperty(requestor, property, multiplePairsLimit * 2 * sizeof(xcb_atom_t));
    if (!pairs || pairs->format != 32)
        return false;
    auto* atoms = reinterpret_cast<xcb_atom_t*>(pairs->data.data());
    const qsizetype count = pairs->data.size() / qsizetype(sizeof(xcb_atom_t)) / 2 * 2;
    for (qsizetype i = 0; i < count; i += 2) {
        // A pair that cannot be converted is reported by clearing its property.
        if (atoms[i + 1] == XCB_ATOM_NONE || !convertInto(requestor, atoms[i], atoms[i + 1]))
            atoms[i + 1] = XCB_ATOM_NONE;
    }
    m_requests.writeProperty(requestor, property, pairs->type, 32, pairs->data);
    return true;
}

void X11SelectionOwner::startTransfer(xcb_window_t requestor, xcb_atom_t property, const PasteboardItem::Flavor& flavor)
{
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_requests.xcb(), requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = uint32_t(flavor.data.size());
    m_requests.writeProperty(requestor, property, m_queries.atom(QStringLiteral("INCR")), 32,
                               QByteArray(reinterpret_cast<const char*>(&size), sizeof size));
    const QString type = flavor.dataType.isEmpty() ? flavor.type : flavor.dataType;
    m_transfers.append(Transfer{requestor, property, m_queries.atom(type), flavor.format, flavor.data, 0, false,
                                X11SelectionConnection::Clock::now()});
}

void X11SelectionOwner::handlePropertyNotify(const xcb_property_notify_event_t& notify)
{
    if (notify.state != XCB_PROPERTY_DELETE)
        return;
    for (qsizetype i = 0; i < m_transfers.size(); ++i) {
        Transfer& transfer = m_transfers[i];
        if (transfer.requestor != notify.window || transfer.property != notify.atom)
            continue;
        // The reader took the previous chunk (or the announcement): the next one may go.
        if (transfer.finished)
            endTransfer(i);
        else
            sendNextChunk(transfer);
        return;
    }
}

void X11SelectionOwner::sendNextChunk(Transfer& transfer)
{
    const QByteArray chunk = transfer.data.mid(transfer.offset, qsizetype(m_requests.maxPropertyBytes()));
    m_requests.writeProperty(transfer.requestor, transfer.property, transfer.type, transfer.format, chunk);
    transfer.lastActivity = X11SelectionConnection::Clock::now();
    if (chunk.isEmpty()) {
        // The empty chunk ends the transfer; the reader has everything.
        transfer.finished = true;
        countServed(transfer.requestor);
    } else {
        transfer.offset += chunk.size();
    }
}

void X11SelectionOwner::endTransfer(qsizetype index)
{
    const xcb_window_t requestor = m_transfers[index].requestor;
    m_transfers.removeAt(index);
    for (const Transfer& other : m_transfers) {
        if (other.requestor == requestor)
            return;
    }
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_requests.xcb(), requestor, XCB_CW_EVENT_MASK, &none);
}

void X11SelectionOwner::dropStalledTransfers()
{
    const auto now = X11SelectionConnection::Clock::now();
    for (qsizetype i = m_transfers.size() - 1; i >= 0; --i) {
        if (now - m_transfers[i].lastActivity > stalledTransferLimit)
            endTransfer(i);
    }
}

void X11SelectionOwner::handleClear(const xcb_selection_clear_event_t& clear)
{
    // A notice about an ownership that an own later write has already replaced is stale.
    if (clear.owner == m_requests.window() && clear.selection == m_queries.selection() && isCurrent(clear.time))
        m_contents.reset();
}

void X11SelectionOwner::handOverToClipboardManager(Deadline deadline)
{
    // Clipboard managers keep the clipboard only.
    const xcb_atom_t manager = m_queries.atom(QStringLiteral("CLIPBOARD_MANAGER"));
    if (!m_contents || !m_queries.servesClipboard() || m_queries.selectionOwner(manager).value_or(XCB_WINDOW_NONE) == XCB_WINDOW_NONE)
        return;
    const auto time = m_queries.serverTime(deadline);
    if (!time)
        return;
    QList<xcb_atom_t> types;
    for (const QString& type : m_contents->types())
        types.append(m_queries.atom(type));
    const xcb_atom_t saveTargets = m_queries.atom(QStringLiteral("SAVE_TARGETS"));
    const xcb_atom_t property = m_queries.atom(QStringLiteral("_MURVEL_SAVE_TARGETS"));
    m_queries.writeProperty(m_queries.window(), property, XCB_ATOM_ATOM, 32, atomBytes(types));
    xcb_convert_selection(m_queries.xcb(), m_queries.window(), manager, saveTargets, property, *time);
    // The manager asks for our contents meanwhile.
    m_queries.waitFor(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            return notify.selection == manager && notify.target == saveTargets;
        },
        deadline, &m_requests);
}

} // namespace murvel
