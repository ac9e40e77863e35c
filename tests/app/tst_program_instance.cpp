// One running copy per program folder: the instance name, two instances in
// one process, copies racing in real processes, holders of another user,
// peers that never finish a request, a holder killed while a child of it
// lives on, and copies of older builds that spoke through QLocalServer.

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
#include <vector>

#include <signal.h>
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

// A copy of `program` that the foreign user may run: the build tree may lie
// in a private home. It lasts as long as the test program.
QString ReachableCopy(const QString& program) {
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
    void nameFollowsFolderAndUser_data();
    void nameFollowsFolderAndUser();
    void secondInstanceRaisesTheFirst();
    void otherNamesRunSideBySide();
    void releasedOrEndedHolderFreesTheName();
    void garbageFromAClientRaisesNothing();
    void racingCopiesLeaveExactlyOne();
    void holderOfAnotherUserIsNotDeferredTo();
    void requestOfAnotherUserIsIgnored_data();
    void requestOfAnotherUserIsIgnored();
    void silentPeersDelayNoOneAndAreHungUpOn();
    void killedHolderFreesTheNameThoughItsChildLives();
    void holderOfAnOlderBuildIsAsked_data();
    void holderOfAnOlderBuildIsAsked();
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
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(fresh.name());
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

void ProgramInstanceTest::holderOfAnotherUserIsNotDeferredTo() {
    const FreshName fresh;
    const QStringList command =
        AsForeignUser({QStringLiteral(INSTANCE_PROBE), fresh.name(), QStringLiteral("30000")});
    if (command.isEmpty())
        QSKIP("needs root and setpriv to run a process as another user");
    QProcess squatter;
    squatter.start(command.first(), command.mid(1));
    QVERIFY(squatter.waitForReadyRead(20000));
    QCOMPARE(squatter.readLine(), QByteArray("first\n"));

    ProgramInstance mine(fresh.name());
    QCOMPARE(mine.claim(2000), Claim::Unguarded);
    squatter.kill();
    squatter.waitForFinished();
}

void ProgramInstanceTest::requestOfAnotherUserIsIgnored_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    // A copy of the program started by the other user: it sees a holder
    // that is not its own and runs unguarded instead of ending.
    QTest::newRow("a copy") << QStringList{QStringLiteral("0")} << QStringLiteral("unguarded");
    // A bare request of the other user: the holder hangs up on it.
    QTest::newRow("a bare request")
        << QStringList{QStringLiteral("--send")} << QStringLiteral("unanswered");
}

void ProgramInstanceTest::requestOfAnotherUserIsIgnored() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const FreshName fresh;
    ProgramInstance mine(fresh.name());
    QSignalSpy raised(&mine, &ProgramInstance::raiseRequested);
    QCOMPARE(mine.claim(), Claim::First);
    QStringList command{QStringLiteral(INSTANCE_PROBE)};
    if (arguments.first() == QStringLiteral("--send"))
        command << arguments.first() << fresh.name();
    else
        command << fresh.name() << arguments;
    command = AsForeignUser(command);
    if (command.isEmpty())
        QSKIP("needs root and setpriv to run a process as another user");
    QProcess stranger;
    stranger.start(command.first(), command.mid(1));
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QProcess::NotRunning, 30000);
    QCOMPARE(stranger.exitCode(), 0);
    QCOMPARE(raised.count(), 0);
    QCOMPARE(Lines(stranger), QStringList{says});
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
        socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket->connectToServer(fresh.name());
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
    QVERIFY2(tookMs < 5000, qPrintable(QString::number(tookMs)));
    QVERIFY(older.isListening());
}

QTEST_GUILESS_MAIN(ProgramInstanceTest)
#include "tst_program_instance.moc"
