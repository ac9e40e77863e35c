#include "program_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace sealora {

namespace {

constexpr char RaiseRequest[] = "raise\n";
constexpr char RaiseAnswer[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 LongestRequest = 64;
// A start that finds the name held but cannot reach its holder tries again,
// a little later each time: the holder may be ending, or be between binding
// the name and listening on it, where a connection is refused.
constexpr int ClaimAttempts = 10;
constexpr unsigned long RetryStepMs = 10;

// The user at the other end of a connected local socket.
std::optional<uid_t> PeerUser(const QLocalSocket& socket) {
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0)
        return std::nullopt;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace

ProgramInstance::ProgramInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(&server_, &QLocalServer::newConnection, this, &ProgramInstance::Accept);
}

ProgramInstance::~ProgramInstance() = default;

QString ProgramInstance::NameFor(const QString& canonicalFolder, uid_t user) {
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("io.github.sealora.Sealora-%1-%2")
        .arg(user)
        .arg(QString::fromLatin1(hash.left(32)));
}

ProgramInstance::Claim ProgramInstance::claim(int waitMs) {
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        if (server_.isListening() || server_.listen(name_))
            return Claim::First;

        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name_);
        if (!socket.waitForConnected(waitMs)) {
            QThread::msleep(RetryStepMs * static_cast<unsigned long>(attempt + 1));
            continue;
        }
        // Anyone may bind a name in the abstract namespace. A holder that is
        // not this user is not a copy of ours to defer to; this copy then
        // runs unguarded rather than not at all.
        if (PeerUser(socket) != geteuid())
            return Claim::Unguarded;
        socket.write(RaiseRequest);
        // The answer only tells that the request arrived; the holder is
        // running either way, so a late answer still ends this copy.
        const QDeadlineTimer deadline(waitMs);
        if (socket.waitForBytesWritten(waitMs))
            while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime())))
                ;
        socket.disconnectFromServer();
        return Claim::AlreadyRunning;
    }
    return Claim::Unguarded;
}

void ProgramInstance::release() {
    server_.close();
}

void ProgramInstance::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (PeerUser(*socket) != geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > LongestRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(LongestRequest);
            if (line == RaiseRequest) {
                socket->write(RaiseAnswer);
                socket->flush();
                emit raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace sealora
