// The seal ledger in the windows: the 押印記録 switch and its 理由 box, the
// presses it records, and the 押印記録... window that lists, narrows and
// exports the ledger.
#include "app_test_support.h"
#include "digest.h"
#include "ledger.h"
#include "ledger_window.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace sealora::test {

// Drives the ledger window in two ways: opened directly on a ledger file that the test has built,
// and opened from the main window after real presses. The first two tests write a file with the
// Chain and WriteFile helpers and read the result back from the window's table and status text.
// The last two start the main form, press the stamp button and look at the ledger under its
// default path, at the settings file and at the dialogs caught by the fake. Both of those set up a
// private home and a settings file before the form starts, because the form takes its switches
// from that file.
class LedgerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    // Qt Test calls this before each test function, so program-wide state such as the current seal
    // does not carry over from one test to the next.
    void init() { ResetProgramState(); }
    void listsNarrowsAndExports();
    void saysWhereTheChainBreaks();
    void theSwitchShowsTheReasonBoxAndPressesAreRecorded();
    void aLedgerThatCannotBeWrittenKeepsTheStamp();
};

namespace {

// A whole chain of entries at the given times (ISO 8601) and kinds.
QByteArray Chain(const std::vector<std::pair<const char*, const char*>>& presses) {
    QByteArray file;
    // The first entry has no line before it, so it takes the fixed start value; each later one
    // takes the digest of the line before.
    QString previous = ledger::FirstPrevious();
    for (const auto& [time, kind] : presses) {
        ledger::Entry e;
        e.time = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODate);
        e.kind = QString::fromUtf8(kind);
        e.seal = QString(64, u'a');
        e.action = ledger::Action::Pdf;
        e.file = QStringLiteral("/srv/書類/契約書_押印.pdf");
        // The quotation marks and the space are there for the CSV export, which has to double the
        // quotes inside a quoted field.
        e.reason = QStringLiteral("契約 \"B社\"");
        e.user = QStringLiteral("suzuki");
        e.previous = previous;
        const QByteArray line = ledger::ToLine(e);
        // The digest covers the line without its newline, which is added only when the line goes
        // into the file. Hashing it with the newline would give another value and break the chain
        // at the second entry.
        previous = ledger::Sha256Hex(line);
        file += line + '\n';
    }
    return file;
}

// An empty clipboard gives a null image, whose size fails a size comparison, so callers need no
// separate null check.
QImage ClipboardImage() {
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

// A failed check in here returns from this helper alone; the calling test is marked as failed but
// runs on. The file is closed on return, so a window opened afterwards sees the whole content.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

void LedgerWindowTest::listsNarrowsAndExports() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString path = folder.file(QStringLiteral("ledger.jsonl"));
    WriteFile(path, Chain({{"2027-01-02T09:00:00+09:00", "角印"},
                           {"2027-01-03T10:30:00+09:00", "日付印"},
                           {"2027-01-04T17:45:12+09:00", "角印"}}));
    LedgerWindow window(path);
    window.show();
    QCOMPARE(window.Table->rowCount(), 3);
    QCOMPARE(window.Table->columnCount(), 6);
    QCOMPARE(window.Table->horizontalHeaderItem(3)->text(), QStringLiteral("ファイル"));
    // The table shows the time as it was written, with a space for the T and without the +09:00.
    QCOMPARE(window.Table->item(2, 0)->text(), QStringLiteral("2027-01-04 17:45:12"));
    QCOMPARE(window.Table->item(2, 3)->text(), QStringLiteral("契約書_押印.pdf"));
    QCOMPARE(window.Table->item(2, 5)->text(), QStringLiteral("suzuki"));
    QVERIFY(window.Status->text().contains(QStringLiteral("3 件")));

    // Leaves the first and third entries, the two of kind 角印.
    window.Kind->setCurrentText(QStringLiteral("角印"));
    QCOMPARE(window.Table->rowCount(), 2);
    // The two filters work together: the entry of 2 January falls to the date, that of 3 January
    // to the kind, and the one of 4 January stays.
    window.From->setDate(QDate(2027, 1, 3));
    QCOMPARE(window.Table->rowCount(), 1);
    QCOMPARE(window.Table->item(0, 0)->text(), QStringLiteral("2027-01-04 17:45:12"));

    const QString csv = folder.file(QStringLiteral("記録"));
    // Queued before the click, because the export asks for its file name while the click is being
    // handled.
    fake.fake.fileAnswers.push_back(csv);
    QTest::mouseClick(window.Export, Qt::LeftButton);
    // The name was answered without an ending, so .csv is added. The file holds just the narrowed
    // row, starts with a UTF-8 byte order mark, ends its lines in CR LF and gives the full path
    // where the table shows the bare file name.
    QCOMPARE(FileBytes(csv + QStringLiteral(".csv")),
             QByteArray("\xEF\xBB\xBF"
                        "\"日時\",\"種類\",\"操作\",\"ファイル\",\"理由\",\"利用者\"\r\n"
                        "\"2027-01-04 17:45:12\",\"角印\",\"PDFに押印\","
                        "\"/srv/書類/契約書_押印.pdf\",\"契約 \"\"B社\"\"\",\"suzuki\"\r\n"));
}

void LedgerWindowTest::saysWhereTheChainBreaks() {
    WorkFolder folder;
    const QString path = folder.file(QStringLiteral("ledger.jsonl"));
    // The chain ends in a newline, so the split yields four pieces, the last one empty, and the
    // join below restores that final newline.
    QList<QByteArray> lines = Chain({{"2027-01-02T09:00:00+09:00", "角印"},
                                     {"2027-01-03T10:30:00+09:00", "丸印"},
                                     {"2027-01-04T17:45:12+09:00", "角印"}})
                                  .split('\n');
    lines[1].replace("B社", "C社");
    WriteFile(path, lines.join('\n'));
    LedgerWindow window(path);
    // Every entry is still listed; the status names the first bad line.
    QCOMPARE(window.Table->rowCount(), 3);
    QVERIFY2(window.Status->text().contains(QStringLiteral("3 行目")),
             qPrintable(window.Status->text()));
}

void LedgerWindowTest::theSwitchShowsTheReasonBoxAndPressesAreRecorded() {
    PrivateHome home;
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    // With the guide off, a press runs through without opening the guide window.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    // Taken after the test's own key is written, so the comparison below sees just what the form
    // does to the file.
    const QByteArray before = FileBytes(folder.stampIni());
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.ReasonEdit->isHidden());
    QVERIFY(!form.SealLedgerAction->isChecked());
    // With the switch off, a press creates no ledger and leaves the settings untouched.
    form.BitBtn1Click();
    QVERIFY(!QFile::exists(ledger::DefaultLedgerPath()));
    QCOMPARE(FileBytes(folder.stampIni()), before);

    // The window has to grow by the room the reason box takes, and the new height may arrive only
    // with a later event, hence the retrying check below.
    const int height = form.height();
    form.SealLedgerAction->trigger();
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealLedger),
             QStringLiteral("1"));
    QVERIFY(form.SealLedgerAction->isChecked());
    QVERIFY(!form.ReasonEdit->isHidden());
    QTRY_VERIFY(form.height() > height);

    // Typed through the input method, which keyClicks cannot stand for.
    form.ReasonEdit->insert(QStringLiteral("見積書 No.15"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    // The second press is made with an empty box and must still be recorded, with an empty reason.
    form.ReasonEdit->clear();
    form.BitBtn1Click();
    QVERIFY(fake.fake.shown.empty());
    const ledger::Contents read = ledger::Read(ledger::DefaultLedgerPath());
    QVERIFY(!read.broken);
    QCOMPARE(int(read.entries.size()), 2);
    const ledger::Entry& first = read.entries[0].second;
    QCOMPARE(first.kind, QStringLiteral("角印"));
    QCOMPARE(first.action, ledger::Action::Clipboard);
    QCOMPARE(first.reason, QStringLiteral("見積書 No.15"));
    // The entry identifies the seal by a digest of its settings, worked out here afresh from the
    // settings file for the square seal.
    QCOMPARE(first.seal,
             ledger::SealSettingsDigest(*IniDocument::Read(folder.stampIni()), SealKind::Square));
    QVERIFY(read.entries[1].second.reason.isEmpty());

    // 押印記録... opens on the same ledger.
    int rows = -1;
    // Set up before the trigger, which returns only once the modal window is closed. The count
    // starts at -1, so a window that did not appear cannot pass for an empty ledger.
    ModalDriver<LedgerWindow> driver([&rows](LedgerWindow& window) {
        rows = window.Table->rowCount();
        QTest::mouseClick(window.Close, Qt::LeftButton);
    });
    form.LedgerWindowAction->trigger();
    QVERIFY(driver.appeared());
    QCOMPARE(rows, 2);

    // Off again: the box goes, the key stays as 0, and presses add nothing.
    form.SealLedgerAction->trigger();
    QVERIFY(form.ReasonEdit->isHidden());
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealLedger),
             QStringLiteral("0"));
    form.BitBtn1Click();
    QCOMPARE(int(ledger::Read(ledger::DefaultLedgerPath()).entries.size()), 2);
}

void LedgerWindowTest::aLedgerThatCannotBeWrittenKeepsTheStamp() {
    PrivateHome home;
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    // The switch is on from the start here, read from the file and not set through the menu.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealLedger, QStringLiteral("1"));
    // A file where the ledger's folder should be: nothing can make it.
    WriteFile(QFileInfo(ledger::DefaultLedgerPath()).absolutePath(), "not a folder");
    TForm1 form;
    QVERIFY(StartForm(form));
    // Emptied first, so that the image found afterwards can only come from this press.
    QGuiApplication::clipboard()->clear();
    form.BitBtn1Click();
    QCOMPARE(ClipboardImage().size(), QSize(105, 105));
    // One dialog and no more: the error, which opens by saying that the stamp itself was made.
    QCOMPARE(int(fake.fake.shown.size()), 1);
    QCOMPARE(fake.fake.shown[0].kind, FakeDialogs::Kind::Error);
    QVERIFY2(fake.fake.shown[0].text.startsWith(QStringLiteral("押印はしましたが")),
             qPrintable(fake.fake.shown[0].text));
}

} // namespace sealora::test

QTEST_MAIN(sealora::test::LedgerWindowTest)
#include "tst_ledger_window.moc"
