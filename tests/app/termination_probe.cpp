// Installs the program's termination signals over an event loop and prints
// "ready" once a signal would be heard. MODE says what the loop does then:
// "idle" waits; "busy MS" is kept from running for MS milliseconds by a
// handler that spins, as a library stuck on a hostile file would. When the
// loop hears a signal it prints "received N" and ends with status 0; a loop
// still busy after a minute prints "still busy" and ends with status 3.
//
//   termination_probe idle
//   termination_probe busy MS

#include "termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    const bool busy = argc == 3 && std::string_view(argv[1]) == "busy";
    if (!busy && !(argc == 2 && std::string_view(argv[1]) == "idle")) {
        std::fprintf(stderr, "usage: %s idle | busy MS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    sealora::TerminationSignals termination;
    QObject::connect(&termination, &sealora::TerminationSignals::received, [](int signal) {
        std::printf("received %d\n", signal);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, [busy, ms = busy ? std::atoll(argv[2]) : 0] {
        std::printf("ready\n");
        std::fflush(stdout);
        if (!busy)
            return;
        QElapsedTimer spinning;
        spinning.start();
        volatile unsigned long spins = 0;
        while (spinning.elapsed() < ms)
            spins = spins + 1;
        if (spinning.elapsed() >= 60000) {
            std::printf("still busy\n");
            std::exit(3);
        }
    });
    return QCoreApplication::exec();
}
