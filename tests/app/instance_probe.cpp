// Claims a program-instance name in a process of its own, for the tests of
// two copies: prints "first", "running" or "unguarded" at once; a copy that
// holds the name then keeps it for HOLD_MS milliseconds, or until RAISES
// raise requests have arrived, and prints "raises N" before it ends.
//
//   instance_probe NAME HOLD_MS [RAISES]

#include "program_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using sealora::ProgramInstance;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s NAME HOLD_MS [RAISES]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    ProgramInstance instance(QString::fromLocal8Bit(argv[1]));
    const int enough = argc == 4 ? std::atoi(argv[3]) : -1;
    int raises = 0;
    QObject::connect(&instance, &ProgramInstance::raiseRequested, [&raises, enough] {
        if (++raises == enough)
            QCoreApplication::quit();
    });

    const ProgramInstance::Claim claim = instance.claim();
    std::printf("%s\n", claim == ProgramInstance::Claim::First            ? "first"
                        : claim == ProgramInstance::Claim::AlreadyRunning ? "running"
                                                                          : "unguarded");
    std::fflush(stdout);
    if (claim != ProgramInstance::Claim::First)
        return 0;
    QTimer::singleShot(std::atoi(argv[2]), &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("raises %d\n", raises);
    return 0;
}
