#include "documents/editor/outgoing_text.h"
#include "documents/editor/selection_transfer.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <xcb/xcb.h>

// The incremental transfer of X11's selections (ICCCM, "INCR Properties"): the owner answers the request
// with a property of type INCR holding a size the data is at least, and then, each time the requestor
// has deleted the property (having read it), writes the next piece into it, and at last a piece of
// nothing. The events come through the toolkit's own connection to the X server, which this sees
// first; requests for anything else than this program's big texts, and every other event, go on to
// the toolkit.

namespace {

// What a property holds at once: made and written in about a millisecond. (A requestor built on the
// toolkit gives up on a transfer that lasts more than five seconds in all: 100 MB take about 200
// pieces and 0.6 to 0.8 s.)
constexpr qsizetype PIECE_BYTES = qsizetype(512) << 10;
// A requestor that takes no piece for this long has gone (as the toolkit's own transfer waits).
constexpr int GIVE_UP_MS = 5000;

class SelectionServer : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    SelectionServer(xcb_connection_t *connection, QObject *parent)
        : QObject(parent)
        , connection(connection)
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST:
            return answer(reinterpret_cast<const xcb_selection_request_event_t *>(event));
        case XCB_PROPERTY_NOTIFY:
            return go_on(reinterpret_cast<const xcb_property_notify_event_t *>(event));
        default:
            return false;
        }
    }

private:
    struct Transfer
    {
        OutgoingText text;
        xcb_atom_t type;
        QTimer *give_up;
    };
    // The requestor's window and the property there.
    using Key = std::pair<xcb_window_t, xcb_atom_t>;

    void intern_atoms()
    {
        if (interned) {
            return;
        }
        interned = true;
        // The questions all sent first, then the answers read: one round trip to the server.
        const std::pair<const char *, xcb_atom_t *> names[] = { { "CLIPBOARD", &clipboard },
            { "UTF8_STRING", &utf8_string }, { "TEXT", &text }, { "text/plain", &text_plain },
            { "INCR", &incr } };
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            cookies[i] = xcb_intern_atom(
                connection, 0, static_cast<uint16_t>(std::strlen(names[i].first)), names[i].first);
        }
        for (std::size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            *names[i].second = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
    }

    bool answer(const xcb_selection_request_event_t *request)
    {
        intern_atoms();
        QClipboard::Mode mode;
        if (request->selection == XCB_ATOM_PRIMARY) {
            mode = QClipboard::Selection;
        } else if (request->selection == clipboard && clipboard != XCB_ATOM_NONE) {
            mode = QClipboard::Clipboard;
        } else {
            return false;
        }
        OutgoingText::Encoding encoding;
        if (request->target == utf8_string || request->target == text_plain) {
            encoding = OutgoingText::Encoding::Utf8;
        } else if (request->target == XCB_ATOM_STRING || request->target == text) {
            encoding = OutgoingText::Encoding::Latin1;
        } else {
            return false;
        }
        QClipboard *system = QGuiApplication::clipboard();
        if (request->target == XCB_ATOM_NONE || incr == XCB_ATOM_NONE
            || !(mode == QClipboard::Selection ? system->ownsSelection() : system->ownsClipboard())) {
            return false;
        }
        const auto *data = qobject_cast<const PlainTextData *>(system->mimeData(mode));
        std::optional<OutgoingText> outgoing = data ? data->outgoing(encoding) : std::nullopt;
        if (!outgoing || outgoing->least_size() <= PIECE_BYTES) {
            // Small enough to go in one piece, as the toolkit sends it.
            return false;
        }
        // A requestor that names no property is an old one: the target's name is the property.
        const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
        const Key key { request->requestor, property };
        end(key);

        // Told of the requestor's reading through its window's property changes.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        quietly(xcb_change_window_attributes_checked(connection, key.first, XCB_CW_EVENT_MASK, &mask));
        const uint32_t size = static_cast<uint32_t>(
            std::min<qint64>(outgoing->least_size(), std::numeric_limits<uint32_t>::max()));
        quietly(xcb_change_property_checked(
            connection, XCB_PROP_MODE_REPLACE, key.first, property, incr, 32, 1, &size));
        notify(request, property);

        auto *give_up = new QTimer(this);
        give_up->setSingleShot(true);
        give_up->callOnTimeout(this, [this, key] { end(key); });
        give_up->start(GIVE_UP_MS);
        transfers.insert_or_assign(key, Transfer { std::move(*outgoing), request->target, give_up });
        xcb_flush(connection);
        return true;
    }

    bool go_on(const xcb_property_notify_event_t *event)
    {
        const auto found = transfers.find(Key { event->window, event->atom });
        if (found == transfers.end()) {
            return false;
        }
        if (event->state != XCB_PROPERTY_DELETE) {
            // A piece written: the requestor's turn.
            return true;
        }
        Transfer &transfer = found->second;
        transfer.give_up->start(GIVE_UP_MS);
        const QByteArray piece = transfer.text.next(PIECE_BYTES);
        // The last piece is one of nothing.
        quietly(xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, event->window, event->atom,
            transfer.type, 8, static_cast<uint32_t>(piece.size()), piece.constData()));
        if (piece.isEmpty()) {
            end(found->first);
        }
        xcb_flush(connection);
        return true;
    }

    void end(const Key key)
    {
        const auto found = transfers.find(key);
        if (found == transfers.end()) {
            return;
        }
        // Its timer may be the one that ends it.
        found->second.give_up->stop();
        found->second.give_up->deleteLater();
        transfers.erase(found);
        const bool window_still_read = std::any_of(transfers.begin(), transfers.end(),
            [&key](const auto &other) { return other.first.first == key.first; });
        if (!window_still_read) {
            const uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
            quietly(xcb_change_window_attributes_checked(connection, key.first, XCB_CW_EVENT_MASK, &mask));
            xcb_flush(connection);
        }
    }

    void notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
    {
        // An event sent is always 32 bytes long.
        union {
            xcb_selection_notify_event_t notify;
            char bytes[32];
        } event;
        std::memset(&event, 0, sizeof event);
        event.notify.response_type = XCB_SELECTION_NOTIFY;
        event.notify.time = request->time;
        event.notify.requestor = request->requestor;
        event.notify.selection = request->selection;
        event.notify.target = request->target;
        event.notify.property = property;
        quietly(
            xcb_send_event_checked(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes));
    }

    // A requestor's window can go at any time, and a request to it then fails: that is no fault of
    // this program's, and nothing to print.
    void quietly(xcb_void_cookie_t cookie) { xcb_discard_reply(connection, cookie.sequence); }

    xcb_connection_t *const connection;
    bool interned = false;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t text = XCB_ATOM_NONE;
    xcb_atom_t text_plain = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    std::map<Key, Transfer> transfers;
};

} // namespace

void serve_large_selections()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    static QPointer<SelectionServer> server;
    if (!x11 || !x11->connection() || server) {
        return;
    }
    server = new SelectionServer(x11->connection(), application);
    application->installNativeEventFilter(server);
}

#include "selection_transfer_x11.moc"
