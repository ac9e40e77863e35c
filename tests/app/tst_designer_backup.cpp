// The designer's backup on a full disk: the child process designer_cancel_probe
// runs the real main window under a small RLIMIT_FSIZE, so that copying
// STAMP.INI to TEMP.INI fails as it would on a full file system, and presses
// the designer's ｷｬﾝｾﾙ.

#include "app_test_support.h"
#include "designer_state.h"

#include <QProcess>

using namespace sealora;
using namespace sealora::test;

namespace {

// A settings file as it grows over years of use: the seal of the fixture, a
// password, and many lines the program keeps without reading.
QByteArray WriteLargeSettings(const QString& path) {
    if (!CopyFixture(QStringLiteral("seal.ini"), path))
        return {};
    WriteKey(path, keys::SectionPar, keys::KeyStoredPassword,
             QStringLiteral("pbkdf2-sha256$100000$00112233445566778899aabbccddeeff$"
                            "0011223344556677889900112233445566778899001122334455667788990011"));
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return {};
    file.write("[Notes]\r\n");
    for (int i = 0; i < 900; ++i)
        file.write(
            QStringLiteral("line%1=kept as it is\r\n").arg(i, 4, 10, QLatin1Char('0')).toLatin1());
    file.close();
    return FileBytes(path);
}

} // namespace

class DesignerBackupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(); }
    void cancelPutsBackOnlyThisOpeningsBackup_data();
    void cancelPutsBackOnlyThisOpeningsBackup();
};

void DesignerBackupTest::cancelPutsBackOnlyThisOpeningsBackup_data() {
    QTest::addColumn<bool>("olderBackup"); // a TEMP.INI from an earlier opening
    QTest::addColumn<bool>("backupFits");  // the disk has room for the backup
    QTest::newRow("full disk, older backup") << true << false;
    QTest::newRow("full disk, no backup yet") << false << false;
    QTest::newRow("room for the backup, older backup") << true << true;
}

void DesignerBackupTest::cancelPutsBackOnlyThisOpeningsBackup() {
    QFETCH(bool, olderBackup);
    QFETCH(bool, backupFits);
    WorkFolder folder;
    QVERIFY(folder.valid());
    const QString stamp = folder.stampIni();
    const QString temp = folder.file(QStringLiteral("TEMP.INI"));
    const QByteArray current = WriteLargeSettings(stamp);
    QVERIFY(current.size() > 20000);
    QByteArray older;
    if (olderBackup) {
        // What STAMP.INI held long ago: another grid, no password yet.
        WriteKey(temp, keys::SectionPosition, keys::KeyGridSize, QStringLiteral("1"));
        older = FileBytes(temp);
        QVERIFY(older.size() < 100);
    }
    // Reading needs no room; the backup needs the whole file.
    const qint64 limit = backupFits ? 100 * current.size() : current.size() / 2;

    QProcess probe;
    probe.setWorkingDirectory(folder.path());
    probe.start(QStringLiteral(DESIGNER_CANCEL_PROBE), {QString::number(limit)});
    QVERIFY(probe.waitForFinished(60000));
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, qPrintable(err));
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    // STAMP.INI keeps every byte, the password included, either way.
    QCOMPARE(FileBytes(stamp), current);
    if (backupFits) {
        QCOMPARE(lines, QStringList{QStringLiteral("grid 3")});
        QCOMPARE(FileBytes(temp), current);
    } else {
        // One box for the failed backup when the designer opened, one that
        // tells ｷｬﾝｾﾙ left the file alone; the main window holds the file's
        // seal, not the older backup's.
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("message API FileCopy Error"),
                              QStringLiteral("message ") + QString::fromUtf16(NoBackupMessage),
                              QStringLiteral("grid 3")}));
        QCOMPARE(QFileInfo::exists(temp), olderBackup);
        if (olderBackup)
            QCOMPARE(FileBytes(temp), older);
    }
    // Nothing else left behind beside the two files.
    QStringList expected{QStringLiteral("STAMP.INI")};
    if (olderBackup || backupFits)
        expected << QStringLiteral("TEMP.INI");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

QTEST_MAIN(DesignerBackupTest)
#include "tst_designer_backup.moc"
