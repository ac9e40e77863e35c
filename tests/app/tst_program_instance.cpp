// One running copy per program folder: the instance name, the folder the
// copies meet in, two instances in one process, copies racing in real
// processes, squatters and strangers of another user, peers that never
// finish a request, a holder that never answers, a holder killed while a
// child of it lives on, and copies of older builds that listened through
// QLocalServer in the abstract namespace.

#include "program_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using sealora::ProgramInstance;
using Claim = ProgramInstance::Claim;

namespace {

constexpr int ForeignUser = 65534;

// A name no other test run uses: that of a fresh temporary folder.
class FreshName {
public:
    FreshName() : name_(ProgramInstance::NameFor(QDir(dir_.path()).canonicalPath(), geteuid())) {}
    const QString& name() const { return name_; }

private:
    QTemporaryDir dir_;
    QString name_;
};

// Claims `name` on a thread of its own, as a second copy would: the first
// instance's thread stays free to answer.
Claim ClaimElsewhere(const QString& name, int waitMs = 5000) {
    Claim result = Claim::First;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ProgramInstance second(name);
        result = second.claim(waitMs);
    }));
    thread->start();
    while (!thread->wait(5))
        QCoreApplication::processEvents();
    return result;
}

QStringList Lines(QProcess& process) {
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Sets an environment variable (unset for nullopt) while the guard lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

bool MakeFolder(const QString& path, mode_t mode) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The folder a socket path lies in, and whether it is the user's own and
// closed to everyone else.
QString FolderOf(const QString& socketPath) {
    return QFileInfo(socketPath).absolutePath();
}

bool IsPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// A copy of `program` that the foreign user may run: the build tree may lie
// in a private home. It lasts as long as the test program. A bare name is a
// system program, found on the PATH.
QString ReachableCopy(const QString& program) {
    if (!program.contains(u'/'))
        return program;
    static QTemporaryDir folder;
    const QString copy = folder.filePath(QFileInfo(program).fileName());
    if (!QFileInfo::exists(copy)) {
        QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ExeGroup |
                                                 QFile::ExeOther);
        QFile::copy(program, copy);
    }
    return copy;
}

QStringList AsForeignUser(QStringList command) {
    if (geteuid() != 0)
        return {};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    command.first() = ReachableCopy(command.first());
    command.prepend(QStringLiteral("--clear-groups"));
    command.prepend(QStringLiteral("--regid=%1").arg(ForeignUser));
    command.prepend(QStringLiteral("--reuid=%1").arg(ForeignUser));
    command.prepend(setpriv);
    return command;
}

} // namespace

class ProgramInstanceTest : public QObject {
    Q_OBJECT
private slots:
    // Every test, and every probe it starts, meets in a runtime folder of
    // its own.
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void nameFollowsFolderAndUser_data();
    void nameFollowsFolderAndUser();
    void meetingFolderIsTheUsersOwn_data();
    void meetingFolderIsTheUsersOwn();
    void secondInstanceRaisesTheFirst();
    void otherNamesRunSideBySide();
    void releasedOrEndedHolderFreesTheName();
    void garbageFromAClientRaisesNothing();
    void racingCopiesLeaveExactlyOne();
    void squatterOfAnotherUserNeitherDelaysNorDoubles_data();
    void squatterOfAnotherUserNeitherDelaysNorDoubles();
    void requestOfAnotherUserIsIgnored_data();
    void requestOfAnotherUserIsIgnored();
    void silentPeersDelayNoOneAndAreHungUpOn();
    void stuckHolderDelaysNoOne();
    void killedHolderFreesTheNameThoughItsChildLives();
    void holderOfAnOlderBuildIsAsked_data();
    void holderOfAnOlderBuildIsAsked();

private:
    QTemporaryDir runtime_;
};

void ProgramInstanceTest::nameFollowsFolderAndUser_data() {
    QTest::addColumn<QString>("folderA");
    QTest::addColumn<int>("userA");
    QTest::addColumn<QString>("folderB");
    QTest::addColumn<int>("userB");
    QTest::addColumn<bool>("same");
    const QString seal = QStringLiteral("/home/u/印鑑");
    QTest::newRow("same folder and user") << seal << 1000 << seal << 1000 << true;
    QTest::newRow("another folder")
        << seal << 1000 << QStringLiteral("/home/u/印") << 1000 << false;
    QTest::newRow("another user") << seal << 1000 << seal << 1001 << false;
    // The ids are decimal and delimited: user 1 in folder "0/x" must not meet
    // user 10 in folder "/x".
    QTest::newRow("ids do not run into paths")
        << QStringLiteral("0/x") << 1 << QStringLiteral("/x") << 10 << false;
}

void ProgramInstanceTest::nameFollowsFolderAndUser() {
    QFETCH(QString, folderA);
    QFETCH(int, userA);
    QFETCH(QString, folderB);
    QFETCH(int, userB);
    QFETCH(bool, same);
    const QString a = ProgramInstance::NameFor(folderA, uid_t(userA));
    const QString b = ProgramInstance::NameFor(folderB, uid_t(userB));
    QCOMPARE(a == b, same);
    for (const QString& name : {a, b}) {
        // An abstract socket name holds at most 107 bytes; nothing of the
        // path itself shows in it.
        QVERIFY2(name.toUtf8().size() <= 107, qPrintable(name));
        QVERIFY2(!name.contains(u'/') && !name.contains(u'印'), qPrintable(name));
    }
}

void ProgramInstanceTest::meetingFolderIsTheUsersOwn_data() {
    // How the runtime folder, $TMPDIR/sealora-UID and the state home's
    // folder are set up ("private" 0700, "open" 0755 or 0777, a "link" to a
    // private folder, "none"), and where the copies meet: "runtime",
    // "temp", "state", or "" when nowhere.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("meets");
    QTest::newRow("the session's runtime folder")
        << QStringLiteral("private") << QStringLiteral("none") << QStringLiteral("none")
        << QStringLiteral("runtime");
    QTest::newRow("no runtime folder: one made in TMPDIR")
        << QStringLiteral("none") << QStringLiteral("none") << QStringLiteral("none")
        << QStringLiteral("temp");
    QTest::newRow("a runtime folder others may enter")
        << QStringLiteral("open") << QStringLiteral("none") << QStringLiteral("none")
        << QStringLiteral("temp");
    QTest::newRow("a runtime folder through a link")
        << QStringLiteral("link") << QStringLiteral("none") << QStringLiteral("none")
        << QStringLiteral("temp");
    QTest::newRow("the one in TMPDIR kept") << QStringLiteral("none") << QStringLiteral("private")
                                            << QStringLiteral("none") << QStringLiteral("temp");
    QTest::newRow("the one in TMPDIR open: the state home")
        << QStringLiteral("none") << QStringLiteral("open") << QStringLiteral("none")
        << QStringLiteral("state");
    QTest::newRow("nothing private") << QStringLiteral("open") << QStringLiteral("open")
                                     << QStringLiteral("open") << QStringLiteral("");
}

void ProgramInstanceTest::meetingFolderIsTheUsersOwn() {
    QFETCH(QString, runtime);
    QFETCH(QString, temp);
    QFETCH(QString, state);
    QFETCH(QString, meets);
    QTemporaryDir root;
    const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
    const QString tempDir = root.filePath(QStringLiteral("tmp"));
    const QString stateHome = root.filePath(QStringLiteral("state"));
    const QString own = tempDir + QStringLiteral("/sealora-%1").arg(geteuid());
    const QString stateDir = stateHome + QStringLiteral("/sealora/instance");
    QVERIFY(MakeFolder(tempDir, 01777) && MakeFolder(stateHome, 0700));
    const auto setUp = [&](const QString& how, const QString& path) {
        if (how == QLatin1String("private"))
            return MakeFolder(path, 0700);
        if (how == QLatin1String("open"))
            return MakeFolder(path, path == own ? 0777 : 0755);
        if (how == QLatin1String("link"))
            return MakeFolder(root.filePath(QStringLiteral("real")), 0700) &&
                   QFile::link(root.filePath(QStringLiteral("real")), path);
        return true;
    };
    QVERIFY(setUp(runtime, runtimeDir) && setUp(temp, own) && setUp(state, stateDir));
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR",
                               runtime == QLatin1String("none")
                                   ? std::nullopt
                                   : std::optional(QFile::encodeName(runtimeDir)));
    const ScopedEnv tempEnv("TMPDIR", QFile::encodeName(tempDir));
    const ScopedEnv stateEnv("XDG_STATE_HOME", QFile::encodeName(stateHome));

    const FreshName fresh;
    ProgramInstance first(fresh.name());
    QSignalSpy raised(&first, &ProgramInstance::raiseRequested);
    const Claim claim = first.claim();
    if (meets.isEmpty()) {
        QCOMPARE(claim, Claim::Unguarded);
        QVERIFY(first.socketPath().isEmpty());
        return;
    }
    QCOMPARE(claim, Claim::First);
    const QString expected = meets == QLatin1String("runtime") ? runtimeDir
                             : meets == QLatin1String("temp")  ? own
                                                               : stateDir;
    QCOMPARE(FolderOf(first.socketPath()), expected);
    QVERIFY(IsPrivateFolder(expected));
    QVERIFY(QFileInfo(first.socketPath()).exists());
    // A second copy under the same environment meets it there.
    QCOMPARE(ClaimElsewhere(fresh.name()), Claim::AlreadyRunning);
    QCOMPARE(raised.count(), 1);
    // A folder that failed the check is left as it was.
    struct stat st {};
    if (runtime == QLatin1String("open")) {
        QCOMPARE(::stat(QFile::encodeName(runtimeDir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0755));
    }
}

void ProgramInstanceTest::secondInstanceRaisesTheFirst() {
    const FreshName fresh;
    ProgramInstance first(fresh.name());
    QSignalSpy raised(&first, &ProgramInstance::raiseRequested);
    QCOMPARE(first.claim(), Claim::First);
    QVERIFY(first.holds());

    QCOMPARE(ClaimElsewhere(fresh.name()), Claim::AlreadyRunning);
    // The second copy waited for the answer, so the request has arrived.
    QCOMPARE(raised.count(), 1);
    QCOMPARE(ClaimElsewhere(fresh.name()), Claim::AlreadyRunning);
    QCOMPARE(raised.count(), 2);
    QVERIFY(first.holds());
}

void ProgramInstanceTest::otherNamesRunSideBySide() {
    const FreshName a, b;
    ProgramInstance first(a.name());
    QSignalSpy raised(&first, &ProgramInstance::raiseRequested);
    QCOMPARE(first.claim(), Claim::First);
    ProgramInstance other(b.name());
    QCOMPARE(other.claim(), Claim::First);
    QVERIFY(first.holds() && other.holds());
    QTest::qWait(50);
    QCOMPARE(raised.count(), 0);
}

void ProgramInstanceTest::releasedOrEndedHolderFreesTheName() {
    const FreshName fresh;
    {
        ProgramInstance ended(fresh.name());
        QCOMPARE(ended.claim(), Claim::First);
    }
    ProgramInstance released(fresh.name());
    QCOMPARE(released.claim(), Claim::First);
    released.release();
    QVERIFY(!released.holds());
    ProgramInstance next(fresh.name());
    QCOMPARE(next.claim(), Claim::First);
}

void ProgramInstanceTest::garbageFromAClientRaisesNothing() {
    const FreshName fresh;
    ProgramInstance first(fresh.name());
    QSignalSpy raised(&first, &ProgramInstance::raiseRequested);
    QCOMPARE(first.claim(), Claim::First);

    const QList<QByteArray> requests{QByteArray("lower\n"), QByteArray("raise"),
                                     QByteArray(200, 'r'), QByteArray("raise\nraise\n")};
    int answered = 0;
    for (const QByteArray& request : requests) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(request);
        QVERIFY(socket.waitForBytesWritten(2000));
        // The holder answers or hangs up; a partial line stays unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() != QLocalSocket::ConnectedState ||
                                     socket.bytesAvailable() > 0 || request == "raise",
                                 3000);
        QTest::qWait(50);
        if (socket.readAll() == "ok\n")
            ++answered;
    }
    // Only the last one holds a whole request line, and it counts once.
    QCOMPARE(answered, 1);
    QCOMPARE(raised.count(), 1);
}

void ProgramInstanceTest::racingCopiesLeaveExactlyOne() {
    const FreshName fresh;
    constexpr int copies = 4;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < copies; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(
            QStringLiteral(INSTANCE_PROBE),
            {fresh.name(), QStringLiteral("30000"), QString::number(copies - 1)});
    }
    int first = 0, running = 0;
    QStringList winnerLines;
    for (auto& process : processes) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
        const QStringList lines = Lines(*process);
        QVERIFY(!lines.isEmpty());
        if (lines.first() == QStringLiteral("first")) {
            ++first;
            winnerLines = lines;
        } else {
            QCOMPARE(lines, QStringList{QStringLiteral("running")});
            ++running;
        }
    }
    QCOMPARE(first, 1);
    QCOMPARE(running, copies - 1);
    // The winner heard every loser.
    QCOMPARE(winnerLines,
             (QStringList{QStringLiteral("first"), QStringLiteral("raises %1").arg(copies - 1)}));
}

void ProgramInstanceTest::squatterOfAnotherUserNeitherDelaysNorDoubles_data() {
    QTest::addColumn<QString>("squat");
    // It binds the name older builds listened on, its queue full, so that
    // connecting would block.
    QTest::newRow("the old name, queue full") << QStringLiteral("old name");
    // With no runtime folder, it makes TMPDIR/sealora-UID first, open to
    // all.
    QTest::newRow("the folder in TMPDIR") << QStringLiteral("temp folder");
    // It hands over a runtime folder of its own.
    QTest::newRow("its own runtime folder") << QStringLiteral("runtime folder");
}

// A squatter of another user (uid 65534): the start is not delayed, the
// copy runs guarded, and a second copy on the folder still only brings the
// first one forward.
void ProgramInstanceTest::squatterOfAnotherUserNeitherDelaysNorDoubles() {
    QFETCH(QString, squat);
    if (AsForeignUser({QStringLiteral("true")}).isEmpty())
        QSKIP("needs root and setpriv to run a process as another user");
    const FreshName fresh;
    QTemporaryDir root;
    const QString tempDir = root.filePath(QStringLiteral("tmp"));
    const QString stateHome = root.filePath(QStringLiteral("state"));
    const QString foreignRuntime = tempDir + QStringLiteral("/runtime-%1").arg(ForeignUser);
    QVERIFY(MakeFolder(tempDir, 01777) && MakeFolder(stateHome, 0700));
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    std::optional<QByteArray> runtime = qgetenv("XDG_RUNTIME_DIR");
    QString expectedFolder = runtime_.path();

    QProcess squatter;
    if (squat == QLatin1String("old name")) {
        const QStringList command = AsForeignUser(
            {QStringLiteral(INSTANCE_PROBE), QStringLiteral("--squat"), fresh.name()});
        squatter.start(command.first(), command.mid(1));
        QVERIFY(squatter.waitForReadyRead(20000));
        QCOMPARE(squatter.readLine(), QByteArray("squatting\n"));
    } else {
        const QString taken = squat == QLatin1String("temp folder")
                                  ? tempDir + QStringLiteral("/sealora-%1").arg(geteuid())
                                  : foreignRuntime;
        const QStringList command = AsForeignUser(
            {QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0700"), taken});
        QCOMPARE(QProcess::execute(command.first(), command.mid(1)), 0);
        if (squat == QLatin1String("temp folder")) {
            runtime.reset();
            expectedFolder = stateHome + QStringLiteral("/sealora/instance");
        } else {
            runtime = QFile::encodeName(foreignRuntime);
            expectedFolder = tempDir + QStringLiteral("/sealora-%1").arg(geteuid());
        }
    }
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
    const ScopedEnv tempEnv("TMPDIR", QFile::encodeName(tempDir));
    const ScopedEnv stateEnv("XDG_STATE_HOME", QFile::encodeName(stateHome));

    ProgramInstance mine(fresh.name());
    QSignalSpy raised(&mine, &ProgramInstance::raiseRequested);
    QElapsedTimer took;
    took.start();
    QCOMPARE(mine.claim(), Claim::First);
    QVERIFY2(took.elapsed() < 500, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(FolderOf(mine.socketPath()), expectedFolder);

    took.restart();
    QCOMPARE(ClaimElsewhere(fresh.name()), Claim::AlreadyRunning);
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(raised.count(), 1);
    if (squatter.state() != QProcess::NotRunning) {
        squatter.kill();
        squatter.waitForFinished();
    }
}

void ProgramInstanceTest::requestOfAnotherUserIsIgnored_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("says");
    // A copy of the program started by the other user on the same folder:
    // it meets nobody in a folder of its own and runs there.
    QTest::newRow("a copy") << QStringLiteral("copy")
                            << QStringList{QStringLiteral("first"), QStringLiteral("raises 0")};
    // A bare request of the other user cannot reach the socket, nor finds
    // anyone on the name older builds listened on.
    QTest::newRow("a bare request to the socket")
        << QStringLiteral("socket") << QStringList{QStringLiteral("not connected")};
    QTest::newRow("a bare request to the old name")
        << QStringLiteral("old name") << QStringList{QStringLiteral("not connected")};
}

void ProgramInstanceTest::requestOfAnotherUserIsIgnored() {
    QFETCH(QString, what);
    QFETCH(QStringList, says);
    const FreshName fresh;
    ProgramInstance mine(fresh.name());
    QSignalSpy raised(&mine, &ProgramInstance::raiseRequested);
    QCOMPARE(mine.claim(), Claim::First);
    QStringList command{QStringLiteral(INSTANCE_PROBE)};
    if (what == QLatin1String("copy"))
        command << fresh.name() << QStringLiteral("0");
    else
        command << QStringLiteral("--send")
                << (what == QLatin1String("socket") ? mine.socketPath() : fresh.name());
    command = AsForeignUser(command);
    if (command.isEmpty())
        QSKIP("needs root and setpriv to run a process as another user");
    // The stranger's own folder goes in a temporary folder of the test's.
    QTemporaryDir temp;
    QVERIFY(::chmod(QFile::encodeName(temp.path()).constData(), 01777) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    QProcess stranger;
    stranger.setProcessEnvironment(env);
    stranger.start(command.first(), command.mid(1));
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QProcess::NotRunning, 30000);
    QCOMPARE(stranger.exitCode(), 0);
    QCOMPARE(raised.count(), 0);
    QCOMPARE(Lines(stranger), says);
    QVERIFY(mine.holds());
}

void ProgramInstanceTest::silentPeersDelayNoOneAndAreHungUpOn() {
    const FreshName fresh;
    ProgramInstance first(fresh.name());
    QSignalSpy raised(&first, &ProgramInstance::raiseRequested);
    QCOMPARE(first.claim(), Claim::First);

    // One peer says nothing at all, one only half a request.
    QLocalSocket silent, partial;
    for (QLocalSocket* socket : {&silent, &partial}) {
        socket->connectToServer(first.socketPath());
        QVERIFY(socket->waitForConnected(2000));
    }
    partial.write("rai");
    QVERIFY(partial.waitForBytesWritten(2000));

    // A real second copy is still heard while they hang on.
    QCOMPARE(ClaimElsewhere(fresh.name()), Claim::AlreadyRunning);
    QCOMPARE(raised.count(), 1);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);

    // They are not kept for good: the holder hangs up on both.
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(raised.count(), 1);
    QVERIFY(first.holds());
}

// A running copy whose event loop never comes round to the request (busy,
// or stopped in a debugger): a second start waits only a moment for it and
// ends, leaving it the only copy.
void ProgramInstanceTest::stuckHolderDelaysNoOne() {
    const FreshName fresh;
    QProcess holder;
    holder.start(QStringLiteral(INSTANCE_PROBE), {QStringLiteral("--stuck"), fresh.name()});
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("first\n"));
    for (int start = 0; start < 3; ++start) {
        QElapsedTimer took;
        took.start();
        QCOMPARE(ClaimElsewhere(fresh.name(), 1000), Claim::AlreadyRunning);
        QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
    }
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
}

void ProgramInstanceTest::killedHolderFreesTheNameThoughItsChildLives() {
    const FreshName fresh;
    QProcess holder;
    holder.start(QStringLiteral(INSTANCE_PROBE), {QStringLiteral("--with-child"), fresh.name()});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (said.count('\n') < 2 && waited.elapsed() < 20000 && holder.waitForReadyRead(1000))
        said += holder.readAll();
    const QList<QByteArray> lines = said.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QByteArray("first"));
    QVERIFY2(lines.last().startsWith("child "), said.constData());
    const pid_t child = pid_t(lines.last().mid(6).toLongLong());
    QVERIFY(child > 0);

    holder.kill(); // a real SIGKILL
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);

    // The child lives on; had it inherited the listening socket, the name
    // would still be held, by a process that never answers.
    ProgramInstance next(fresh.name());
    const Claim claim = next.claim(1000);
    const bool childWasAlive = ::kill(child, 0) == 0;
    ::kill(child, SIGKILL);
    QVERIFY(childWasAlive);
    QCOMPARE(claim, Claim::First);
}

void ProgramInstanceTest::holderOfAnOlderBuildIsAsked_data() {
    QTest::addColumn<bool>("answers");
    QTest::newRow("answering holder") << true;
    // A holder that takes the request and never answers still counts as
    // running; the start ends after its wait instead of hanging.
    QTest::newRow("silent holder") << false;
}

void ProgramInstanceTest::holderOfAnOlderBuildIsAsked() {
    QFETCH(bool, answers);
    const FreshName fresh;
    QLocalServer older;
    older.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    QVERIFY(older.listen(fresh.name()));
    QByteArray heard;
    QList<QLocalSocket*> peers;
    connect(&older, &QLocalServer::newConnection, &older, [&] {
        while (QLocalSocket* peer = older.nextPendingConnection()) {
            peers << peer;
            connect(peer, &QLocalSocket::readyRead, peer, [&, peer] {
                heard += peer->readAll();
                if (answers && heard.endsWith('\n'))
                    peer->write("ok\n");
            });
        }
    });

    QElapsedTimer took;
    took.start();
    QCOMPARE(ClaimElsewhere(fresh.name(), 500), Claim::AlreadyRunning);
    const qint64 tookMs = took.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("raise\n"), 2000);
    QCOMPARE(peers.size(), 1);
    // No retry asked it twice, and the silent one was waited on only once.
    QVERIFY2(tookMs < 1500, qPrintable(QString::number(tookMs)));
    QVERIFY(older.isListening());
}

QTEST_GUILESS_MAIN(ProgramInstanceTest)
#include "tst_program_instance.moc"
