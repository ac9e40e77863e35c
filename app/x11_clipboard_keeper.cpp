// The program's clipboard keeper on X11 when xclip is not installed: takes
// the CLIPBOARD selection and serves the PNG image read from standard input
// as image/png (INCR for images larger than one request), until another
// program takes the selection or the display goes away. Each paste is served
// on its own, so a requestor that stops taking the pieces of a large image
// holds up no other paste, and is given up after a few seconds.
//
// It speaks to the X server through libxcb alone, with no Qt, so that it
// needs little more memory than the image it holds.
//
//   sealora-clipboard-keeper < stamp.png
//
// Exit status: 0 once the selection is lost or the display has gone, 2 when
// the input or the display cannot be used, 3 when the selection cannot be
// taken.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a requestor may take to delete a piece of a large image before
// its paste is given up: it may have been stopped or killed, or have
// forgotten the transfer, and no event would ever say so.
constexpr auto TransferTimeout = std::chrono::seconds(5);

struct Buffer {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(data); }
};

bool ReadAll(int fd, Buffer& buffer) {
    std::size_t capacity = 0;
    for (;;) {
        if (buffer.size == capacity) {
            capacity = capacity ? capacity * 2 : 64 * 1024;
            void* grown = std::realloc(buffer.data, capacity);
            if (!grown)
                return false;
            buffer.data = static_cast<std::uint8_t*>(grown);
        }
        const ssize_t n = ::read(fd, buffer.data + buffer.size, capacity - buffer.size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        buffer.size += static_cast<std::size_t>(n);
    }
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// An INCR transfer under way: the requestor deletes the property after each
// piece, and the next one goes out then; one that has not done so by
// `deadline` is given up.
struct Transfer {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    std::size_t offset = 0;
    Clock::time_point deadline;
};

class Keeper {
public:
    Keeper(xcb_connection_t* connection, const Buffer& png) : c_(connection), png_(png) {}

    int Run() {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (!screen)
            return 2;
        clipboard_ = Atom(c_, "CLIPBOARD");
        targets_ = Atom(c_, "TARGETS");
        timestamp_ = Atom(c_, "TIMESTAMP");
        png_type_ = Atom(c_, "image/png");
        incr_ = Atom(c_, "INCR");
        if (!clipboard_ || !targets_ || !timestamp_ || !png_type_ || !incr_)
            return 2;
        // Pieces well within the largest request the server takes.
        const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(c_)) * 4;
        chunk_ = maxRequest > 8192 ? std::min<std::size_t>(maxRequest - 4096, 256 * 1024) : 4096;

        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        const xcb_timestamp_t time = ServerTime();
        if (time == XCB_CURRENT_TIME)
            return 2;
        time_ = time;
        xcb_set_selection_owner(c_, window_, clipboard_, time_);
        if (!OwnsSelection())
            return 3;

        const int fd = xcb_get_file_descriptor(c_);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const bool keep = Handle(event);
                std::free(event);
                if (!keep)
                    return 0;
            }
            if (xcb_connection_has_error(c_))
                return 0;
            GiveUpLateTransfers();
            xcb_flush(c_);
            // Now and then ask the server rather than trust that the
            // SelectionClear will come.
            pollfd wait = {fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, WaitMs());
            if (ready < 0 && errno != EINTR)
                return 0;
            if (ready == 0 && !OwnsSelection())
                return 0;
        }
    }

private:
    // A server time from a property change of our own, as selection owners
    // must not take the selection at CurrentTime.
    xcb_timestamp_t ServerTime() {
        const std::uint8_t nothing = 0;
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, &nothing);
        xcb_flush(c_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const xcb_timestamp_t time =
                    reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
                std::free(event);
                return time;
            }
            std::free(event);
        }
        return XCB_CURRENT_TIME;
    }

    bool OwnsSelection() {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr);
        if (!reply)
            return false;
        const bool owns = reply->owner == window_;
        std::free(reply);
        return owns;
    }

    // False once the keeper is to end.
    bool Handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_CLEAR:
            return reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection != clipboard_;
        case XCB_SELECTION_REQUEST:
            Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            return true;
        case XCB_PROPERTY_NOTIFY:
            Continue(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            return true;
        default:
            return true;
        }
    }

    void Answer(const xcb_selection_request_event_t& request) {
        // Clients from before ICCCM 2 give no property: the target is used.
        xcb_atom_t property = request.property ? request.property : request.target;
        const bool ours = request.selection == clipboard_ &&
                          (request.time == XCB_CURRENT_TIME || request.time >= time_);
        if (!ours) {
            property = XCB_ATOM_NONE;
        } else if (request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, timestamp_, png_type_};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, 3, offered);
        } else if (request.target == timestamp_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &time_);
        } else if (request.target == png_type_ && png_.size <= chunk_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, png_type_,
                                8, static_cast<std::uint32_t>(png_.size), png_.data);
        } else if (request.target == png_type_) {
            // Too large for one request: the image goes in pieces, each
            // once the requestor has taken the one before. A requestor
            // that asks again into the same property starts over.
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            const std::uint32_t size = static_cast<std::uint32_t>(png_.size);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32,
                                1, &size);
            const auto same = FindTransfer(request.requestor, property);
            if (same != transfers_.end())
                transfers_.erase(same);
            transfers_.push_back({request.requestor, property, 0, Clock::now() + TransferTimeout});
        } else {
            // A type it does not have.
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify;
        std::memset(&notify, 0, sizeof notify);
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    void Continue(const xcb_property_notify_event_t& event) {
        if (event.state != XCB_PROPERTY_DELETE)
            return;
        const auto transfer = FindTransfer(event.window, event.atom);
        if (transfer == transfers_.end())
            return;
        const std::size_t left = png_.size - transfer->offset;
        const std::size_t piece = std::min(left, chunk_);
        // The last piece is empty and ends the transfer.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                            png_type_, 8, static_cast<std::uint32_t>(piece),
                            png_.data + transfer->offset);
        transfer->offset += piece;
        transfer->deadline = Clock::now() + TransferTimeout;
        if (piece == 0)
            EndTransfer(transfer);
        xcb_flush(c_);
    }

    std::vector<Transfer>::iterator FindTransfer(xcb_window_t requestor, xcb_atom_t property) {
        return std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
            return transfer.requestor == requestor && transfer.property == property;
        });
    }

    // Forgets the transfer, and stops watching the requestor's window once
    // no other transfer goes there. The window may be gone already; the
    // server's error for that is ignored like every other one.
    void EndTransfer(std::vector<Transfer>::iterator transfer) {
        const xcb_window_t requestor = transfer->requestor;
        transfers_.erase(transfer);
        if (std::none_of(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& other) { return other.requestor == requestor; })) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &none);
        }
    }

    // Gives up the transfers whose requestors have stopped taking pieces.
    void GiveUpLateTransfers() {
        const Clock::time_point now = Clock::now();
        // From the back, so that what is erased has been looked at.
        for (std::size_t i = transfers_.size(); i-- > 0;) {
            if (transfers_[i].deadline <= now)
                EndTransfer(transfers_.begin() + std::ptrdiff_t(i));
        }
    }

    // How long to wait for the next event: until the first transfer is due,
    // and never longer than between two checks of the selection's owner.
    int WaitMs() const {
        Clock::duration wait = std::chrono::seconds(30);
        const Clock::time_point now = Clock::now();
        for (const Transfer& transfer : transfers_)
            wait = std::min(wait, std::max(transfer.deadline - now, Clock::duration::zero()));
        // Rounded up, so that the transfer is due when the poll returns.
        return int(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    }

    xcb_connection_t* c_;
    const Buffer& png_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE, targets_ = XCB_ATOM_NONE, timestamp_ = XCB_ATOM_NONE;
    xcb_atom_t png_type_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE;
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;
    std::size_t chunk_ = 4096;
    std::vector<Transfer> transfers_;
};

} // namespace

int main() {
    // Leave the terminal's session, so that closing the terminal the program
    // was started from does not take the clipboard with it.
    ::setsid();
    Buffer png;
    if (!ReadAll(STDIN_FILENO, png) || png.size < 8 ||
        std::memcmp(png.data, "\x89PNG\r\n\x1a\n", 8) != 0)
        return 2;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 2;
    }
    const int status = Keeper(connection, png).Run();
    xcb_disconnect(connection);
    return status;
}
