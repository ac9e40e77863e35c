/*
 * Turns SIGTERM, SIGHUP and SIGINT into the Qt signal received() by way of a pipe. The handler
 * only writes the signal's number as one byte; a notifier in the event loop reads it back and
 * emits, so slots run as ordinary code. The pipe is shared by the whole file, which allows one
 * object at a time.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace sealora {

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

int pipeEnds[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signal) {
    // The interrupted code may be about to check errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing can be done in a handler when the pipe is full: a signal is
    // waiting to be read already.
    if (::write(pipeEnds[1], &byte, 1) < 0) {
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so that a full pipe cannot stall the handler and the read loop ends once the
    // pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1)
            emit received(byte);
    });
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Handled)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    // Default actions come back before the pipe closes, so no handler writes to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : Handled)
        ::sigaction(signal, &action, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace sealora
