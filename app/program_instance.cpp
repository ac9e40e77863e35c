#include "program_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
// A start that finds the lock held but cannot reach its holder tries again
// this often until its wait is over: the holder may be between taking the
// lock and listening, or letting both go as it ends.
constexpr unsigned long RetryStepMs = 10;
// After running out of descriptors, accepting waits this long before trying
// again instead of spinning on a listener that stays readable.
constexpr int AcceptPauseMs = 100;
constexpr int Backlog = 16;

// A descriptor closed when it goes out of scope.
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

struct Address {
    sockaddr_un un{};
    socklen_t size = 0;
};

// The address of `name` in the abstract namespace, where older builds
// listened: a leading zero byte and the name's bytes, with no terminator
// counted, as QLocalServer spelled it.
std::optional<Address> AbstractAddress(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    Address address;
    address.un.sun_family = AF_UNIX;
    if (bytes.isEmpty() || std::size_t(bytes.size()) + 1 > sizeof address.un.sun_path)
        return std::nullopt;
    std::memcpy(address.un.sun_path + 1, bytes.constData(), std::size_t(bytes.size()));
    address.size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(bytes.size()));
    return address;
}

// The address of the socket `name` in the folder open as `folder`, spelled
// through /proc/self/fd: it fits in sun_path however long the folder's own
// path is, and it names the very folder that was checked.
std::optional<Address> AddressIn(int folder, const QByteArray& name) {
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
    Address address;
    address.un.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(path.size()) + 1 > sizeof address.un.sun_path)
        return std::nullopt;
    std::memcpy(address.un.sun_path, path.constData(), std::size_t(path.size()) + 1);
    address.size = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(path.size()) + 1);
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

// Connects to the holder of `address` and asks it to come forward, waiting
// for its answer until the deadline. False when no copy of this user
// listens there now; a listener whose queue is full is not waited for.
bool AskToComeForward(const Address& address, const QDeadlineTimer& deadline) {
    const Descriptor socket = NewSocket();
    if (!socket)
        return false;
    const auto* target = reinterpret_cast<const sockaddr*>(&address.un);
    int connected;
    do
        connected = ::connect(socket.get(), target, address.size);
    while (connected != 0 && errno == EINTR);
    if (connected != 0 || PeerUser(socket.get()) != geteuid())
        return false;
    // The answer only tells that the request arrived; the holder is running
    // either way, so a late answer still ends this copy.
    if (SendAll(socket.get(), RaiseRequest, deadline))
        AwaitLine(socket.get(), deadline);
    return true;
}

// `path` opened when it is a folder of the user's own that nobody else may
// enter: owned by the user, with no access for group or others, and not a
// symbolic link. With `make`, missing parts of it after its first `fixed`
// bytes are made first, private to the user. A folder that fails the check
// is passed over, never repaired: it may be someone else's.
Descriptor OpenPrivateFolder(const QByteArray& path, bool make, qsizetype fixed = 0) {
    if (!path.startsWith('/'))
        return {};
    for (qsizetype slash = path.indexOf('/', fixed + 1); make;
         slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        if (slash < 0)
            break;
    }
    Descriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

struct Folder {
    Descriptor descriptor;
    QByteArray path;
};

// The folder the copies of this user meet in: $XDG_RUNTIME_DIR, which the
// session made for the user alone. Without one that passes the check,
// $TMPDIR/sealora-UID, local to the machine as sockets are; and when
// another user took that name first, $XDG_STATE_HOME/sealora/instance in
// the user's own home. Every copy of the user in one session goes down the
// same list and so meets the others in the same folder.
std::optional<Folder> PrivateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (Descriptor folder = OpenPrivateFolder(runtime, false))
        return Folder{std::move(folder), runtime};

    QByteArray temp = qgetenv("TMPDIR");
    if (!temp.startsWith('/'))
        temp = "/tmp";
    while (temp.size() > 1 && temp.endsWith('/'))
        temp.chop(1);
    const QByteArray own = temp + "/sealora-" + QByteArray::number(geteuid());
    if (Descriptor folder = OpenPrivateFolder(own, true, temp.size()))
        return Folder{std::move(folder), own};

    // As the journals' folder: the home folder itself is never made here.
    QByteArray state = qgetenv("XDG_STATE_HOME");
    qsizetype fixed = 0;
    if (!state.startsWith('/')) {
        state = qgetenv("HOME");
        if (!state.startsWith('/'))
            return std::nullopt;
        fixed = state.size();
        state += "/.local/state";
    }
    state += "/sealora/instance";
    if (Descriptor folder = OpenPrivateFolder(state, true, fixed))
        return Folder{std::move(folder), state};
    return std::nullopt;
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
    if (holds())
        return Claim::First;
    const QDeadlineTimer deadline(waitMs);
    std::optional<Folder> folder = PrivateFolder();
    if (!folder)
        return Claim::Unguarded;
    const QByteArray name = name_.toUtf8();
    const std::optional<Address> address = AddressIn(folder->descriptor.get(), name);
    Descriptor lock(::openat(folder->descriptor.get(), (name + ".lock").constData(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!address || !lock)
        return Claim::Unguarded;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Claim::Unguarded;
        // The lock is held by a live copy of this user's: it runs whether
        // or not it answers in time.
        if (AskToComeForward(*address, deadline) || deadline.hasExpired())
            return Claim::AlreadyRunning;
        QThread::msleep(RetryStepMs);
    }
    // A copy of an older build, which listened on the name in the abstract
    // namespace, is asked like one of this build. A listener there of
    // another user is nobody's copy and is passed over.
    if (const std::optional<Address> older = AbstractAddress(name_);
        older && AskToComeForward(*older, deadline))
        return Claim::AlreadyRunning;
    folderPath_ = folder->path;
    folder_ = folder->descriptor.release();
    lock_ = lock.release();
    Listen();
    return Claim::First;
}

void ProgramInstance::release() {
    if (!holds())
        return;
    delete incoming_;
    incoming_ = nullptr;
    if (listener_ >= 0) {
        // Gone before the lock, so that whoever takes the lock next finds no
        // socket of this copy's.
        ::unlinkat(folder_, name_.toUtf8().constData(), 0);
        ::close(std::exchange(listener_, -1));
    }
    // The lock file itself stays, empty: removed, it could be locked by a
    // copy that opened it a moment before, while the next start locks a new
    // one of the same name.
    ::close(std::exchange(lock_, -1));
    ::close(std::exchange(folder_, -1));
    folderPath_.clear();
}

QString ProgramInstance::socketPath() const {
    if (folderPath_.isEmpty())
        return {};
    return QFile::decodeName(folderPath_ + '/' + name_.toUtf8());
}

void ProgramInstance::Listen() {
    const QByteArray name = name_.toUtf8();
    // A socket left by a copy that crashed: the lock shows nobody uses it.
    ::unlinkat(folder_, name.constData(), 0);
    const std::optional<Address> address = AddressIn(folder_, name);
    Descriptor socket = NewSocket();
    // Should the socket fail, the lock still keeps this the only copy; it
    // just cannot be brought forward.
    if (!address || !socket ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address->un), address->size) != 0 ||
        ::listen(socket.get(), Backlog) != 0)
        return;
    listener_ = socket.release();
    incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &ProgramInstance::Accept);
}

void ProgramInstance::Accept() {
    while (listener_ >= 0) {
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
