#pragma once

#include "platform/Pasteboard.h"
#include "platform/PasteboardItem.h"
#include "platform/x11/X11SelectionBudget.h"
#include "platform/x11/X11SelectionConnection.h"

#include <QHash>
#include <QList>
#include <optional>

namespace murvel {

// Owns the selection (CLIPBOARD or PRIMARY) with contents held in memory and answers other clients: TARGETS,
// TIMESTAMP, MULTIPLE and every type of the contents, large ones through incremental transfers. Each client
// is served within its budget and refused beyond it. Requests arrive on a connection of their own, which never
// waits for an answer of the server: behind a flood of requests an answer would come late. Whatever needs an
// answer goes through the other connection. Answers are written out by whoever runs the connections.
class X11SelectionOwner {
public:
    using Deadline = X11SelectionConnection::Deadline;
    using Outcome = Pasteboard::Write::Outcome;

    // How long the server may take to confirm a change of owner that it has been sent.
    static constexpr std::chrono::milliseconds confirmLimit{1000};

    X11SelectionOwner(X11SelectionConnection& requests, X11SelectionConnection& queries)
        : m_requests(requests), m_queries(queries)
    {
    }

    // Takes the selection with `contents`, with a real server time learnt by `deadline`, and confirms it with
    // the server. On failure the clipboard keeps what it had, ours or another client's. Unconfirmed, the change
    // may still be made when the server gets to it, and then `contents` are served.
    Outcome take(const PasteboardItem& contents, Deadline deadline);
    // Leaves the clipboard without an owner, with the same outcomes.
    Outcome clear(Deadline deadline);

    // The window other clients' requests are addressed to.
    xcb_window_t window() const { return m_requests.window(); }
    bool owns() const { return m_contents.has_value(); }
    const std::optional<PasteboardItem>& contents() const { return m_contents; }
    // The server time at which the contents were taken.
    // How many times clients of the process received data of the current contents; absent when the server
    // did not tell the clients' processes in time.
    std::optional<quint64> servedTo(qint64 processID);
    bool hasTransfers() const { return !m_transfers.isEmpty(); }

    void handleRequest(const xcb_selection_request_event_t& request);
    void handleClear(const xcb_selection_clear_event_t& clear);
    void handlePropertyNotify(const xcb_property_notify_event_t& notify);
    // Forgets incremental transfers whose reader stopped taking chunks.
    void dropStalledTransfers();

    // Asks a running clipboard manager to keep our contents once we are gone, answering its
    // requests until it has taken them or the deadline passes.
    void handOverToClipboardManager(Deadline deadline);

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        int format;
        QByteArray data;
        qsizetype offset = 0;
        bool finished = false; // the closing empty chunk is out
        X11SelectionConnection::Clock::time_point lastActivity;
    };

    Outcome setOwner(xcb_window_t owner, xcb_timestamp_t time);
    bool convertInto(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool serve(const xcb_selection_request_event_t& request, xcb_atom_t property);
    bool convertMultiple(xcb_window_t requestor, xcb_atom_t property);
    QByteArray targetList();
    void startTransfer(xcb_window_t requestor, xcb_atom_t property, const PasteboardItem::Flavor& flavor);
    void sendNextChunk(Transfer& transfer);
    void endTransfer(qsizetype index);
    bool isCurrent(xcb_timestamp_t time) const;
    void countServed(xcb_window_t requestor);
    void forgetEarlierContents();

    X11SelectionConnection& m_requests;
    X11SelectionConnection& m_queries;
    std::optional<PasteboardItem> m_contents;
    xcb_timestamp_t m_since = XCB_CURRENT_TIME;
    QList<Transfer> m_transfers;
    X11SelectionBudget m_budget;
    struct Reader {
        quint64 served = 0;
        // Asked when the client is first served, while it is certainly there; 0 when the server had no
        // process to tell.
        xcb_res_query_client_ids_cookie_t processQuestion{};
        std::optional<qint64> processID;
    };
    // Who received data of the contents taken at `m_servedSince`, by client.
    QHash<uint32_t, Reader> m_readers;
    xcb_timestamp_t m_servedSince = XCB_CURRENT_TIME;
};

} // namespace murvel
