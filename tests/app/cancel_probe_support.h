#pragma once

// What the ｷｬﾝｾﾙ and exit probes share: a "full disk" for the whole process, a
// timer that presses a dialog's button as soon as the dialog is up, and the
// boxes the program showed, one line each.

#include "fake_dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

namespace sealora::probe {

// Every file may grow to at most argv[1] bytes, and SIGXFSZ is ignored, so a
// write past that fails with EFBIG as on a full file system. False after a
// message on a bad command line.
inline bool LimitFileSize(const char* text) {
    const rlim_t limit = std::strtoull(text, nullptr, 10);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::perror("setrlimit");
        return false;
    }
    return true;
}

inline bool LimitFileSize(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIMIT\n", argv[0]);
        return false;
    }
    return LimitFileSize(argv[1]);
}

// Presses `button` of the first visible window of type `Window` as soon as
// one is up; ends the process with status 3 and `timeoutText` when none
// appears or closes within 20 s.
template <class Window>
class PressWhenShown {
public:
    PressWhenShown(std::function<QPushButton*(Window&)> button, const char* timeoutText)
        : button_(std::move(button)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<Window*>(w); window && window->isVisible()) {
                    shown_ = true;
                    timer_.stop();
                    button_(*window)->click();
                    return;
                }
        });
        timer_.start(5);
        QTimer::singleShot(20000, [timeoutText] {
            std::fprintf(stderr, "%s\n", timeoutText);
            std::_Exit(3);
        });
    }

    PressWhenShown(const PressWhenShown&) = delete;
    PressWhenShown& operator=(const PressWhenShown&) = delete;

    bool shown() const { return shown_; }

private:
    std::function<QPushButton*(Window&)> button_;
    QTimer timer_;
    bool shown_ = false;
};

// "error TEXT" / "message TEXT" / "confirm TEXT", one line per box shown.
inline void PrintShown(const FakeDialogs& fake) {
    for (const FakeDialogs::Shown& shown : fake.shown)
        std::printf("%s %s\n",
                    shown.kind == FakeDialogs::Kind::Error     ? "error"
                    : shown.kind == FakeDialogs::Kind::Confirm ? "confirm"
                                                               : "message",
                    shown.text.toUtf8().constData());
}

} // namespace sealora::probe
