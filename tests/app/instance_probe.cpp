// Claims a program-instance name in a process of its own, for the tests of
// two copies: prints "first", "running" or "unguarded" at once; a copy that
// holds the name then keeps it for HOLD_MS milliseconds, or until RAISES
// raise requests have arrived, and prints "raises N" before it ends.
//
//   instance_probe NAME HOLD_MS [RAISES]
//
// With --send it only connects to NAME, sends a raise request as a second
// copy would, whoever holds the name, and prints "answered" or "unanswered".
//
//   instance_probe --send NAME
//
// With --with-child it claims NAME, starts a detached `sleep` that outlives
// it, as the clipboard keeper outlives the program, prints "first" and
// "child PID", and then holds the name until it is killed.
//
//   instance_probe --with-child NAME

#include "program_instance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int Send(const QString& name) {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(5000)) {
        std::printf("not connected\n");
        return 0;
    }
    socket.write("raise\n");
    socket.waitForBytesWritten(5000);
    while (!socket.canReadLine() && socket.waitForReadyRead(5000))
        ;
    std::printf("%s\n", socket.readLine() == "ok\n" ? "answered" : "unanswered");
    return 0;
}

int HoldWithChild(QCoreApplication& app, const QString& name) {
    sealora::ProgramInstance instance(name);
    if (instance.claim() != sealora::ProgramInstance::Claim::First) {
        std::printf("not first\n");
        return 1;
    }
    qint64 child = 0;
    if (!QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("60")}, {}, &child)) {
        std::printf("no child\n");
        return 1;
    }
    std::printf("first\nchild %lld\n", static_cast<long long>(child));
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    using sealora::ProgramInstance;
    if (argc == 3 && std::string_view(argv[1]) == "--send") {
        QCoreApplication app(argc, argv);
        return Send(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::string_view(argv[1]) == "--with-child") {
        QCoreApplication app(argc, argv);
        return HoldWithChild(app, QString::fromLocal8Bit(argv[2]));
    }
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
