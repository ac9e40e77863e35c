// A paste of the clipboard's image/png that must come by INCR, and that can
// stop midway as a real requestor does when it is stopped, hangs or forgets
// the transfer: after PIECES pieces it reports "paused" on standard error
// and takes no further piece for PAUSE_MS milliseconds (for ever when
// PAUSE_MS is negative); then it goes on. The image it got ends up on
// standard output.
//
//   incr_requestor PIECES PAUSE_MS > pasted.png
//
// Exit status: 0 with the whole image, 2 when the display or the arguments
// cannot be used, 3 when the paste is refused, 4 when it comes in one piece,
// 5 when no next piece comes within 3 seconds of deleting the last one (the
// owner has given the transfer up).

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The next event of `type` (ignoring others), or nullptr once `deadline`
// has passed or the connection has broken.
xcb_generic_event_t* WaitFor(xcb_connection_t* c, std::uint8_t type, Clock::time_point deadline) {
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == type)
                return event;
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd wait = {fd, POLLIN, 0};
        ::poll(&wait, 1, int(left.count()));
    }
}

// The property's whole value, deleted as it is read when `remove`.
std::string Read(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, bool remove,
                 xcb_atom_t* type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28),
        nullptr);
    if (!reply)
        return {};
    *type = reply->type;
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

// The paste itself; its exit status.
int Paste(xcb_connection_t* c, long pieces, long pauseMs) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t png = Atom(c, "image/png");
    const xcb_atom_t incr = Atom(c, "INCR");
    const xcb_atom_t property = Atom(c, "SEALORA_TEST_PASTE");
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_convert_selection(c, window, clipboard, png, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    const auto patience = std::chrono::seconds(3);
    xcb_generic_event_t* event = WaitFor(c, XCB_SELECTION_NOTIFY, Clock::now() + patience);
    if (!event)
        return 3;
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == 0;
    std::free(event);
    if (refused)
        return 3;
    xcb_atom_t type = XCB_ATOM_NONE;
    // Deleting the INCR property asks for the first piece.
    Read(c, window, property, true, &type);
    xcb_flush(c);
    if (type != incr)
        return 4;

    std::string image;
    for (long piece = 0;; ++piece) {
        // A new value: the next piece.
        for (;;) {
            event = WaitFor(c, XCB_PROPERTY_NOTIFY, Clock::now() + patience);
            if (!event)
                return 5;
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const bool next = notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
            std::free(event);
            if (next)
                break;
        }
        if (piece == pieces) {
            std::fputs("paused\n", stderr);
            if (pauseMs < 0)
                for (;;)
                    ::pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        const std::string part = Read(c, window, property, true, &type);
        xcb_flush(c);
        if (part.empty())
            break;
        image += part;
    }
    std::fwrite(image.data(), 1, image.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int status = xcb_connection_has_error(c) ? 2
                                                   : Paste(c, std::strtol(argv[1], nullptr, 10),
                                                           std::strtol(argv[2], nullptr, 10));
    xcb_disconnect(c);
    return status;
}
