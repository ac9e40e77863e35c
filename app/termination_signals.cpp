#include "termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace sealora {

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// How long the event loop has to take up a signal before the watchdog ends
// the program without it.
constexpr std::chrono::milliseconds LoopGrace(2000);

int pipeEnds[2] = {-1, -1};

// What the handler tells the watchdog. A handler may touch only lock-free
// atomics and sem_post; the watchdog and the event loop share the rest under
// the mutex.
std::atomic<int> lastSignal{0};
std::atomic<unsigned> signalsRaised{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
sem_t watchdogWake;

std::mutex watchdogMutex;
std::condition_variable takenUpChanged;
unsigned signalsTakenUp = 0; // by the event loop
bool watchdogStopping = false;

extern "C" void WriteSignalToPipe(int signal) {
    const int saved = errno;
    // Counted before the byte is written, so that the event loop, reading
    // the byte, counts this signal as taken up.
    lastSignal.store(signal);
    signalsRaised.fetch_add(1);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing can be done in a handler when the pipe is full: a signal is
    // waiting to be read already.
    if (::write(pipeEnds[1], &byte, 1) < 0) {
    }
    sem_post(&watchdogWake);
    errno = saved;
}

// Runs on a thread of its own with the handled signals blocked. Woken by
// each signal, it waits for the event loop to take it up; a loop that does
// not within LoopGrace is stuck (a hostile file spinning inside a library,
// say), and the program ends as the signal's default action would have
// ended it, the geometry and the stamp's handover given up.
void Watch() {
    for (;;) {
        while (sem_wait(&watchdogWake) != 0 && errno == EINTR) {
        }
        std::unique_lock lock(watchdogMutex);
        const unsigned raised = signalsRaised.load();
        const bool done = takenUpChanged.wait_for(
            lock, LoopGrace, [raised] { return watchdogStopping || signalsTakenUp >= raised; });
        if (watchdogStopping)
            return;
        if (done)
            continue;
        const int signal = lastSignal.load();
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        _exit(128 + signal); // not reached: the default action ends the process
    }
}

std::thread watchdog;

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (sem_init(&watchdogWake, 0, 0) != 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    signalsTakenUp = signalsRaised.load();
    watchdogStopping = false;
    // The watchdog starts with the handled signals blocked, so that their
    // handler never runs on the thread that is to wait for it.
    sigset_t handled, previous;
    sigemptyset(&handled);
    for (const int signal : Handled)
        sigaddset(&handled, signal);
    pthread_sigmask(SIG_BLOCK, &handled, &previous);
    watchdog = std::thread(Watch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1) {
            {
                const std::lock_guard lock(watchdogMutex);
                signalsTakenUp = signalsRaised.load();
            }
            takenUpChanged.notify_all();
            emit received(byte);
        }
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
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : Handled)
        ::sigaction(signal, &action, nullptr);
    {
        const std::lock_guard lock(watchdogMutex);
        watchdogStopping = true;
    }
    takenUpChanged.notify_all();
    sem_post(&watchdogWake);
    watchdog.join();
    sem_destroy(&watchdogWake);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace sealora
