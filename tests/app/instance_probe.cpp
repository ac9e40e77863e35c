// Claims a program-instance name in a process of its own, for the tests of
// two copies: prints "first", "running" or "unguarded" at once; a copy that
// holds the name then keeps it for HOLD_MS milliseconds, or until RAISES
// raise requests have arrived, and prints "raises N" before it ends.
//
//   instance_probe NAME HOLD_MS [RAISES]
//
// With --send it only connects to TARGET (a socket's path, or a name in the
// abstract namespace, where older builds listened), sends a raise request as
// a second copy would, whoever listens there, and prints "answered",
// "unanswered" or "not connected".
//
//   instance_probe --send TARGET
//
// With --stuck it claims NAME, prints "first" and then keeps its thread
// from ever reading a request, as a copy whose event loop is stuck would.
//
//   instance_probe --stuck NAME
//
// With --squat it binds NAME in the abstract namespace, as a squatter of
// another user could, fills its own queue so that connecting would block,
// prints "squatting" and waits to be killed.
//
//   instance_probe --squat NAME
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

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Send(const QString& target) {
    QLocalSocket socket;
    if (!target.startsWith(u'/'))
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(target);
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

int Stuck(const QString& name) {
    sealora::ProgramInstance instance(name);
    if (instance.claim() != sealora::ProgramInstance::Claim::First) {
        std::printf("not first\n");
        return 1;
    }
    std::printf("first\n");
    std::fflush(stdout);
    ::sleep(60);
    return 0;
}

int Squat(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(bytes.size()) + 1 > sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path + 1, bytes.constData(), std::size_t(bytes.size()));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(bytes.size()));
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, target, size) != 0 || ::listen(listener, 0) != 0) {
        std::printf("not squatting\n");
        return 1;
    }
    // Connections nobody accepts, until the queue takes no more.
    for (int held = 0; held < 64; ++held) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (client < 0 || ::connect(client, target, size) != 0)
            break;
    }
    std::printf("squatting\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    using sealora::ProgramInstance;
    if (argc == 3 && std::string_view(argv[1]) == "--send") {
        QCoreApplication app(argc, argv);
        return Send(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::string_view(argv[1]) == "--stuck")
        return Stuck(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::string_view(argv[1]) == "--squat")
        return Squat(QString::fromLocal8Bit(argv[2]));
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
