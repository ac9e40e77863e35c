// Settings files copied from Windows keep their letter case: every command
// of the program reads and writes a lone "Stamp.Ini" and "temp.ini" in place
// and never makes an upper-case twin beside them.

#include "app_test_support.h"
#include "password.h"
#include "tform1.h"
#include "tform12.h"
#include "tform3.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

using namespace sealora;
using namespace sealora::test;

class CopiedSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { ResetProgramState(); }
    void everyCommandUsesTheCopiedFiles();
};

void CopiedSettingsTest::everyCommandUsesTheCopiedFiles() {
    WorkFolder folder;
    QVERIFY(folder.valid());
    ScopedFakeDialogs fake;
    const QString stamp = folder.file(QStringLiteral("Stamp.Ini"));
    const QString temp = folder.file(QStringLiteral("temp.ini"));
    WriteKey(stamp, keys::SectionPosition, keys::KeyFPosLeft, QStringLiteral("123"));
    WriteKey(stamp, keys::SectionPosition, keys::KeyGridSize, QStringLiteral("2"));
    WriteKey(temp, keys::SectionPar, keys::KeyPenWidth, QStringLiteral("99"));
    const QStringList names{QStringLiteral("Stamp.Ini"), QStringLiteral("temp.ini")};

    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(program::CurrentSeal.GridSize, QStringLiteral("2"));

    // The designer's backup goes into temp.ini; its cancel copies it back.
    QByteArray backupWhileOpen;
    ModalDriver<TForm12> designer([&](TForm12& dialog) {
        backupWhileOpen = FileBytes(temp);
        dialog.reject();
    });
    const QByteArray stampBefore = FileBytes(stamp);
    form.N22->trigger();
    QVERIFY(designer.appeared());
    QCOMPARE(backupWhileOpen, stampBefore);

    // The password dialog stores into the copied file.
    ModalDriver<TForm3> change([](TForm3& dialog) {
        dialog.Password->setText(QStringLiteral("lanterns"));
        dialog.Edit1->setText(QStringLiteral("copied"));
        dialog.Edit2->setText(QStringLiteral("copied"));
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    });
    form.N6->trigger();
    QVERIFY(change.appeared());
    QVERIFY(!change.leftOpen());
    const QString stored = ReadKey(stamp, keys::SectionPar, keys::KeyStoredPassword);
    QVERIFY2(PasswordMatches(stored, QStringLiteral("copied")), qPrintable(stored));

    // So does the exit's window position.
    form.move(222, 111);
    QTRY_COMPARE(form.pos(), QPoint(222, 111));
    form.Exit1->trigger();
    QCOMPARE(ReadKey(stamp, keys::SectionPosition, keys::KeyFPosLeft), QStringLiteral("222"));

    QCOMPARE(fake.fake.shown.size(), size_t(0));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), names);
}

QTEST_MAIN(CopiedSettingsTest)
#include "tst_copied_settings.moc"
