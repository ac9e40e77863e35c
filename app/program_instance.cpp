#include "program_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sealora {

namespace {

constexpr char RaiseRequest[] = "raise\n";
constexpr char RaiseAnswer[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qsizetype LongestRequest = 64;
// A later copy writes its request as soon as it is connected. A peer that
// stays silent this long is not one, and is hung up on so that it holds
// nothing of this copy.
constexpr int RequestWaitMs = 2000;
// A start that finds the name held but cannot reach its holder tries again,
// a little later each time: the holder may be ending, or be between binding
// the name and listening on it, where a connection is refused.
constexpr int ClaimAttempts = 10;
constexpr unsigned long RetryStepMs = 10;
// Listening sockets whose backlog is full refuse to wait on a non-blocking
// connect; the connecting copy then tries again after this pause.
constexpr unsigned long BusyStepMs = 5;
// After running out of descriptors, accepting waits this long before trying
// again instead of spinning on a listener that stays readable.
constexpr int AcceptPauseMs = 100;
constexpr int Backlog = 16;

// A socket descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The address of `name` in the abstract namespace: a leading zero byte and
// the name's bytes, with no terminator counted, as QLocalServer spelled it,
// so that copies of older and newer builds still meet.
struct Address {
    sockaddr_un un{};
    socklen_t size = 0;
};

std::optional<Address> AddressOf(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    Address address;
    address.un.sun_family = AF_UNIX;
    if (bytes.isEmpty() || std::size_t(bytes.size()) + 1 > sizeof address.un.sun_path)
        return std::nullopt;
    std::memcpy(address.un.sun_path + 1, bytes.constData(), std::size_t(bytes.size()));
    address.size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(bytes.size()));
    return address;
}

Descriptor NewSocket() {
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The user at the other end of a connected local socket.
std::optional<uid_t> PeerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool AwaitReady(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&watched, 1, left < 0 ? -1 : int(qMin<qint64>(left, 60000)));
        if (ready > 0)
            return true;
        if (ready == 0) {
            if (deadline.hasExpired())
                return false;
            continue;
        }
        if (errno != EINTR)
            return false;
    }
}

// Connects to the holder of `address`, waiting while its backlog is full.
Descriptor Connect(const Address& address, const QDeadlineTimer& deadline) {
    Descriptor socket = NewSocket();
    if (!socket)
        return {};
    const auto* target = reinterpret_cast<const sockaddr*>(&address.un);
    for (;;) {
        if (::connect(socket.get(), target, address.size) == 0 || errno == EISCONN)
            return socket;
        if (errno != EAGAIN && errno != EINTR)
            return {};
        if (deadline.hasExpired())
            return {};
        QThread::msleep(BusyStepMs);
    }
}

bool SendAll(int fd, QByteArrayView bytes, const QDeadlineTimer& deadline) {
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes = bytes.sliced(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!AwaitReady(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until a whole line has come, the peer hangs up or the deadline
// passes; what came is not looked at.
void AwaitLine(int fd, const QDeadlineTimer& deadline) {
    char chunk[LongestRequest];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            if (std::memchr(chunk, '\n', std::size_t(got)))
                return;
        } else if (got == 0) {
            return;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!AwaitReady(fd, POLLIN, deadline))
                return;
        } else if (errno != EINTR) {
            return;
        }
    }
}

// One accepted connection: reads a single request line, answers a raise
// request and hangs up. It owns its descriptor and ends itself.
class Request : public QObject {
public:
    Request(Descriptor socket, ProgramInstance* instance)
        : QObject(instance), socket_(std::move(socket)),
          readable_(socket_.get(), QSocketNotifier::Read) {
        connect(&readable_, &QSocketNotifier::activated, this,
                [this, instance] { Read(*instance); });
        QTimer::singleShot(RequestWaitMs, this, [this] { End(); });
    }
    ~Request() override { readable_.setEnabled(false); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

private:
    void Read(ProgramInstance& instance) {
        char chunk[LongestRequest];
        for (;;) {
            const ssize_t got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest of the line comes later
            if (got <= 0) {
                End(); // hung up before a whole line
                return;
            }
            line_.append(chunk, got);
            const qsizetype end = line_.indexOf('\n');
            if (end < 0) {
                if (line_.size() <= LongestRequest)
                    continue;
                End();
                return;
            }
            // Done with the peer before anyone hears of the request, so that
            // whatever the signal sets off cannot read this socket again.
            const bool raise = line_.first(end + 1) == RaiseRequest;
            if (raise)
                SendAll(socket_.get(), RaiseAnswer, QDeadlineTimer(0));
            End();
            if (raise)
                emit instance.raiseRequested();
            return;
        }
    }

    void End() {
        readable_.setEnabled(false);
        ::shutdown(socket_.get(), SHUT_RDWR);
        deleteLater();
    }

    Descriptor socket_;
    QSocketNotifier readable_;
    QByteArray line_;
};

} // namespace

ProgramInstance::ProgramInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

ProgramInstance::~ProgramInstance() {
    release();
}

QString ProgramInstance::NameFor(const QString& canonicalFolder, uid_t user) {
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("io.github.sealora.Sealora-%1-%2")
        .arg(user)
        .arg(QString::fromLatin1(hash.left(32)));
}

ProgramInstance::Claim ProgramInstance::claim(int waitMs) {
    const std::optional<Address> address = AddressOf(name_);
    if (!address)
        return Claim::Unguarded;
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        if (holds() || Listen())
            return Claim::First;

        const Descriptor socket = Connect(*address, QDeadlineTimer(waitMs));
        if (!socket) {
            QThread::msleep(RetryStepMs * static_cast<unsigned long>(attempt + 1));
            continue;
        }
        // Anyone may bind a name in the abstract namespace. A holder that is
        // not this user is not a copy of ours to defer to; this copy then
        // runs unguarded rather than not at all.
        if (PeerUser(socket.get()) != geteuid())
            return Claim::Unguarded;
        // The answer only tells that the request arrived; the holder is
        // running either way, so a late answer still ends this copy.
        const QDeadlineTimer deadline(waitMs);
        if (SendAll(socket.get(), RaiseRequest, deadline))
            AwaitLine(socket.get(), deadline);
        return Claim::AlreadyRunning;
    }
    return Claim::Unguarded;
}

void ProgramInstance::release() {
    if (!holds())
        return;
    delete incoming_;
    incoming_ = nullptr;
    ::close(std::exchange(listener_, -1));
}

bool ProgramInstance::Listen() {
    const std::optional<Address> address = AddressOf(name_);
    Descriptor socket = NewSocket();
    if (!address || !socket ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address->un), address->size) != 0 ||
        ::listen(socket.get(), Backlog) != 0)
        return false;
    listener_ = socket.release();
    incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &ProgramInstance::Accept);
    return true;
}

void ProgramInstance::Accept() {
    while (holds()) {
        Descriptor socket(::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                incoming_->setEnabled(false);
                QTimer::singleShot(AcceptPauseMs, incoming_,
                                   [notifier = incoming_] { notifier->setEnabled(true); });
            }
            return; // EAGAIN: none left
        }
        if (PeerUser(socket.get()) != geteuid())
            continue; // hung up on as it goes out of scope
        new Request(std::move(socket), this);
    }
}

} // namespace sealora
