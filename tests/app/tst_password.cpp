// The start-up password prompt and the password dialog.

#include "app_test_support.h"
#include "command_rules.h"
#include "password.h"
#include "tform1.h"
#include "tform3.h"
#include "tform5.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// Drives the start-up prompt (TForm5) and the password dialog (TForm3) with key presses, clicks
// and direct handler calls, on their own or opened by the main form (TForm1). The outcome is read
// from three places that have to agree: the messages caught by ScopedFakeDialogs, the $PS key in
// STAMP.INI, and program::ProgramOptions in memory. A modal window blocks the call that opens it,
// so a ModalDriver has to exist before FormShow() or N6->trigger() runs. Start-ups on a full disk
// or an unreadable settings file run in a child process. The _data functions feed the test of the
// same name, one run per row.
class PasswordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    // Qt Test runs init() before each test function and again before each data row. Several tests
    // assign program::ProgramOptions.StoredPassword and do not put it back, so the reset belongs
    // here and not in initTestCase(), which runs once.
    void init() { ResetProgramState(); }

    void promptAcceptsExactlyTheStoredPassword_data();
    void promptAcceptsExactlyTheStoredPassword();
    void promptCancelEndsTheProgramAfterStoringGeometry_data();
    void promptCancelEndsTheProgramAfterStoringGeometry();
    void promptCancelOnAFullDiskKeepsTheFile_data();
    void promptCancelOnAFullDiskKeepsTheFile();
    void promptEscapeDoesNotLeave();
    void promptSelectsAWrongPasswordSoTheNextTryReplacesIt();
    void promptLooksAsDesigned();
    void dialogChecksInOrder_data();
    void dialogChecksInOrder();
    void dialogStoresHashedPasswordInForceAtOnce();
    void dialogWriteFailureKeepsItOpen();
    void dialogWritesToTheWorkingDirectoryOfThatMoment();
    void dialogEnterCyclesTheFocus();
    void dialogHelpAndLook();
    void halfWidthKatakanaReadAsWords();
    void dialogStoresAnOldClearTextPasswordHashedOnceItIsRight_data();
    void dialogStoresAnOldClearTextPasswordHashedOnceItIsRight();
    void storedCountThatCannotBeUsedRefusesStartup_data();
    void storedCountThatCannotBeUsedRefusesStartup();
    void storedCountAboveTheProgramsOwnRefusesTheDialog();
    void startupOnASettingsFileThatCannotBeReadRunsOnTheDefaults_data();
    void startupOnASettingsFileThatCannotBeReadRunsOnTheDefaults();
};

namespace {

// Takes a pointer known only at run time, such as the text column of the table in
// dialogHelpAndLook, which QStringLiteral cannot do.
QString Cp(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Clears the box first, so that it ends up holding exactly the given text; an empty text just
// leaves the box empty. A test that cares about what a refused try leaves selected must call
// keyClicks itself, because clear() would wipe out that state.
void Type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

// A stored password whose count is far above the program's own: deriving it
// would take many seconds per try.
const QString kHostileHash =
    QStringLiteral("pbkdf2-sha256$10000000$000102030405060708090a0b0c0d0e0f$"
                   "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A stored password whose count is 0: no hash is ever made so.
const QString kDamagedHash =
    QStringLiteral("pbkdf2-sha256$0$000102030405060708090a0b0c0d0e0f$"
                   "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// The whole text is compared, including the \r between the two sentences, so a change of wording
// in the program has to be repeated here.
QString DamagedHashMessage() {
    return Cp("保存されているパスワード（設定ファイルの [Par] の $PS）が壊れているため、"
              "パスワードを確認できません。\r設定ファイルから $PS の行を削除すると、"
              "初期パスワードに戻ります。");
}

// The first number is the count written in kHostileHash and the second the program's own upper
// limit. If either changes, this text must change with it.
QString HostileCountMessage() {
    return Cp("保存されているパスワードの反復回数（10000000）が、このプログラムで使える上限"
              "（600000）を超えています。\r設定ファイルが書き換えられた可能性があるため、"
              "パスワードを確認できません。");
}

// Makes another folder the working directory and goes back to the previous
// one however the test ends.
class CurrentDirectory {
public:
    // A constructor has no return value, so the result of setCurrent() is kept, and the test has
    // to ask changed() before it relies on the new folder.
    explicit CurrentDirectory(const QString& path)
        : previous_(QDir::currentPath()), changed_(QDir::setCurrent(path)) {}
    // Also runs when a failed QVERIFY returns from the test early, so the tests that follow do not
    // start in a folder that has been deleted.
    ~CurrentDirectory() { QDir::setCurrent(previous_); }
    // A copy would go back to the previous folder when it is destroyed, while the original is
    // still meant to be in force.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    bool changed() const { return changed_; }

private:
    // Must stay declared before changed_. Members are initialised in the order of declaration, and
    // the old path has to be read before setCurrent() replaces it.
    QString previous_;
    bool changed_;
};

} // namespace

void PasswordTest::promptAcceptsExactlyTheStoredPassword_data() {
    QTest::addColumn<QString>("stored"); // empty: no $PS key in the file
    QTest::addColumn<QStringList>("wrongTries");
    QTest::addColumn<QString>("right");
    // The wrong tries are near misses: another case, a space after or before, and at last nothing
    // at all. They show that the input is neither trimmed nor case-folded, and that an empty entry
    // does not pass when no password is stored.
    QTest::newRow("no password: initial only")
        << QString()
        << QStringList{QStringLiteral("Lanterns"), QStringLiteral("lanterns "),
                       QStringLiteral(" lanterns"), QStringLiteral("LANTERNS"), QString()}
        << QStringLiteral("lanterns");
    // The last wrong try is the initial password, which must stop working as soon as another one
    // is stored.
    QTest::newRow("clear text from an older file")
        << QStringLiteral("Kaku In 7")
        << QStringList{QStringLiteral("kaku in 7"), QStringLiteral("Kaku In 7 "),
                       QStringLiteral("KakuIn7"), QStringLiteral("lanterns")}
        << QStringLiteral("Kaku In 7");
}

void PasswordTest::promptAcceptsExactlyTheStoredPassword() {
    QFETCH(QString, stored);
    QFETCH(QStringList, wrongTries);
    QFETCH(QString, right);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    if (!stored.isEmpty())
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword, stored);

    // The callback only records what it sees. QVERIFY and QCOMPARE return from the function they
    // stand in, so inside the lambda a failure would leave the lambda and not the test.
    QList<int> messagesAfterEachTry;
    bool mainWindowHidden = false;
    bool stillOpenAfterWrongTries = false;
    bool typedTextKept = false;
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        // Read while the prompt is open: the main window must not show until the password is
        // right. The prompt needs the main form as its parent for this.
        mainWindowHidden = !dialog.parentWidget()->isVisible();
        for (const QString& attempt : wrongTries) {
            Type(dialog.Password, attempt);
            QTest::keyClick(dialog.Password, Qt::Key_Return); // OK is the default button
            // Records the running total and not just whether a message came. Five wrong tries must
            // give 1, 2, 3, 4, 5, so a missing or a doubled message shows up at the try that
            // caused it.
            messagesAfterEachTry << int(fake.fake.shown.size());
        }
        stillOpenAfterWrongTries = dialog.isVisible();
        typedTextKept = dialog.Password->text() == wrongTries.last();
        Type(dialog.Password, right);
        // The wrong tries went through the Return key; the right one goes through a mouse click,
        // so both ways to OK are used.
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    TForm1 form;
    QVERIFY(form.FormShow());

    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    QVERIFY(mainWindowHidden);
    QVERIFY(stillOpenAfterWrongTries);
    QVERIFY(typedTextKept);
    QList<int> expectedCounts;
    for (int i = 1; i <= wrongTries.size(); ++i)
        expectedCounts << i;
    QCOMPARE(messagesAfterEachTry, expectedCounts);
    // The counts above do not tell the kinds apart, so each entry is checked to be a plain message
    // with the expected text and not an error.
    for (const FakeDialogs::Shown& shown : fake.fake.shown) {
        QCOMPARE(shown.kind, Kind::Message);
        QCOMPARE(shown.text, QStringLiteral("パスワードが違います"));
    }
    QVERIFY(!form.IsEnding());
    // A clear-text password is stored hashed after the right try; a file
    // without one is given none.
    const QString after = ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword);
    if (stored.isEmpty()) {
        QCOMPARE(after, QStringLiteral("<absent>"));
    } else {
        // The stored text is checked for its form and by matching the password against it, not
        // against a fixed string. Memory must hold the same string as the file, or the next check
        // in this run would use an outdated one.
        QVERIFY2(IsHashedPassword(after), qPrintable(after));
        QVERIFY(PasswordMatches(after, right));
        QCOMPARE(program::ProgramOptions.StoredPassword, after);
    }
}

void PasswordTest::promptCancelEndsTheProgramAfterStoringGeometry_data() {
    QTest::addColumn<bool>("closeWindow");
    // The Cancel button and closing the window are two ways out, and both must end the program
    // with the same result.
    QTest::newRow("Cancel button") << false;
    QTest::newRow("window closed") << true;
}

void PasswordTest::promptCancelEndsTheProgramAfterStoringGeometry() {
    QFETCH(bool, closeWindow);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        if (closeWindow)
            dialog.close();
        else
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    TForm1 form;
    // FormShow() returns only after the callback has dismissed the prompt; false tells the caller
    // not to go on.
    QVERIFY(!form.FormShow());
    QVERIFY(prompt.appeared());
    QVERIFY(form.IsEnding());
    QVERIFY(!form.isVisible());
    const QString ini = folder.stampIni();
    // The test wrote no position to the file, so these four values can only come from the
    // cancelled start-up, although the main window was never shown.
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosLeft), QStringLiteral("60"));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosTop), QStringLiteral("100"));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosWidth), QStringLiteral("158"));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosHeight), QStringLiteral("158"));
}

void PasswordTest::promptCancelOnAFullDiskKeepsTheFile_data() {
    QTest::addColumn<int>("room"); // bytes a file may grow to, from the file's size
    // Far below any likely file size, so the limit is clamped to 0 where it is worked out. The
    // other two rows are offsets from the real size: for a file of 400 bytes the three limits are
    // 0, 220 and 399.
    QTest::newRow("nothing fits") << -1000000;
    QTest::newRow("half fits") << -180;
    QTest::newRow("all but the last byte fits") << -1;
}

void PasswordTest::promptCancelOnAFullDiskKeepsTheFile() {
    QFETCH(int, room);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    const QByteArray before = FileBytes(folder.stampIni());
    // Each limit lies below the present size, so not even an unchanged copy of the file would fit.
    const qint64 limit = std::max<qint64>(0, before.size() + room);

    // The cancel stores the window geometry (SaveWindowPosition), a write
    // that fits Qt's buffer and only fails when it is flushed.
    QProcess probe;
    probe.setWorkingDirectory(folder.path());
    // The limit is handed to a separate program, which keeps it away from the test's own process.
    // The probe finds STAMP.INI through its working directory, set just above.
    probe.start(QStringLiteral(STARTUP_CANCEL_PROBE), {QString::number(limit)});
    QVERIFY(probe.waitForFinished(60000));
    // Read before the exit checks, so that the probe's own error text can be shown when they fail.
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // Has to come before the exit code, which means nothing if the process crashed.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, qPrintable(err));
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    // The child sees its working directory with symbolic links resolved, so the expected path is
    // resolved too; it could differ from folder.path() where the temporary folder lies behind a
    // link.
    const QString stamp = QDir(folder.path()).canonicalPath() + QStringLiteral("/STAMP.INI");
    // The full list is compared: exactly one error, then the end. A second error or a start-up
    // that went on would add or change a line.
    QCOMPARE(lines, (QStringList{QStringLiteral("error ") + stamp +
                                     Cp(" に書き込めません（ファイルが大きすぎます）"),
                                 QStringLiteral("ended")}));
    // The old contents must survive to the last byte, so a save that emptied the file before
    // writing would fail here. The listing below includes hidden files, to catch a temporary file
    // whose name begins with a dot.
    QCOMPARE(FileBytes(folder.stampIni()), before);
    // Nothing left behind beside the file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("STAMP.INI")});
}

void PasswordTest::promptEscapeDoesNotLeave() {
    ScopedFakeDialogs fake;
    TForm5 prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // QDialog by default rejects on Escape, which here would end the program, so the prompt has to
    // swallow the key.
    QTest::keyClick(prompt.Password, Qt::Key_Escape);
    QVERIFY(prompt.isVisible());
    // 0 is also QDialog::Rejected, so this line alone would not notice a rejected prompt; the
    // visibility check before it does.
    QCOMPARE(prompt.result(), 0);
}

// Typing the right password straight after a wrong one, without clearing
// the box, is accepted: the wrong text was selected after the message.
void PasswordTest::promptSelectsAWrongPasswordSoTheNextTryReplacesIt() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // No main form reads the settings in this test, so the password in force is set by hand.
    program::ProgramOptions.StoredPassword = InitialPassword();
    TForm5 prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // One letter short of the initial password. After the refusal the selection must run from 0
    // over all 7 letters.
    QTest::keyClicks(prompt.Password, QStringLiteral("lantern"));
    QTest::keyClick(prompt.Password, Qt::Key_Return);
    QCOMPARE(fake.fake.shown.size(), 1);
    QVERIFY(prompt.isVisible());
    QCOMPARE(prompt.Password->text(), QStringLiteral("lantern"));
    QCOMPARE(prompt.Password->selectionStart(), 0);
    QCOMPARE(prompt.Password->selectionLength(), 7);
    QVERIFY(prompt.Password->hasFocus());

    // Typed without Type(), because its clear() would hide what is tested. Without the selection
    // the box would now hold "lanternlanterns" and be refused, giving a second message.
    QTest::keyClicks(prompt.Password, InitialPassword());
    QTest::keyClick(prompt.Password, Qt::Key_Return);
    QCOMPARE(fake.fake.shown.size(), 1);
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
}

void PasswordTest::promptLooksAsDesigned() {
    ScopedFakeDialogs fake;
    TForm5 prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // Written as escapes because the characters are easily mistaken for others: a full-width
    // hyphen-minus and the single character for the Roman numeral four.
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Sealora\uFF0D\u2163"));
    QCOMPARE(prompt.size(), QSize(241, 76));
    // Only the button in the title bar is missing. The window can still receive a close, which
    // promptCancelEndsTheProgramAfterStoringGeometry covers.
    QVERIFY(!prompt.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(prompt.Label1->text(), QStringLiteral("パスワード："));
    QCOMPARE(prompt.Label1->pos(), QPoint(14, 13));
    QCOMPARE(prompt.Password->geometry(), QRect(82, 10, 64, 20));
    QCOMPARE(prompt.Password->echoMode(), QLineEdit::Password);
    QVERIFY(prompt.Password->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), prompt.Password);
    // The panel fills the bottom edge: in a window 76 high, a panel of 29 starts at 47.
    QCOMPARE(prompt.Panel1->geometry(), QRect(0, 76 - 29, 241, 29));
    QCOMPARE(prompt.Button1->text(), QStringLiteral("\uFF2F\uFF2B"));
    QCOMPARE(prompt.Button1->geometry(), QRect(26, 5, 47, 20));
    QVERIFY(prompt.Button1->isDefault());
    QCOMPARE(prompt.Button2->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(prompt.Button2->geometry(), QRect(93, 6, 47, 18));
    // Masked with "*".
    Type(prompt.Password, QStringLiteral("ab"));
    // The mask character comes from the style and may differ from one widget to another, so the
    // style is asked about this very box.
    QCOMPARE(prompt.Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                 prompt.Password),
             int('*'));
}

void PasswordTest::dialogChecksInOrder_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    // Breaks two rules at once, and only the message about the old password may appear, so that
    // check comes first.
    QTest::newRow("wrong old and empty new") << QStringLiteral("wrong") << QString() << QString()
                                             << QStringLiteral("旧パスワードが違います。");
    QTest::newRow("wrong old, case")
        << QStringLiteral("Lanterns") << QStringLiteral("a") << QStringLiteral("a")
        << QStringLiteral("旧パスワードが違います。");
    // The new password is empty and also differs from the confirmation "x". The message about the
    // empty one must win, which puts the comparison with the confirmation last.
    QTest::newRow("empty new") << QStringLiteral("lanterns") << QString() << QStringLiteral("x")
                               << QStringLiteral("新パスワードを入力して下さい。");
    QTest::newRow("confirmation differs")
        << QStringLiteral("lanterns") << QStringLiteral("abc") << QStringLiteral("abC")
        << QStringLiteral("新パスワードを再確認して下さい。");
}

void PasswordTest::dialogChecksInOrder() {
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    program::ProgramOptions.StoredPassword = InitialPassword();
    // The unnamed QFile creates an empty file and closes it at the end of the statement. Starting
    // from an empty file, anything the dialog writes makes the comparison at the end fail.
    QVERIFY(QFile(folder.stampIni()).open(QIODevice::WriteOnly));
    const QByteArray before = FileBytes(folder.stampIni());

    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog.Password, oldPassword);
    Type(dialog.Edit1, newPassword);
    Type(dialog.Edit2, confirmation);
    // The focus is put on a known box and the handler is called directly, since a mouse click
    // could move the focus to the button. A refusal must then leave the focus where it was.
    dialog.Edit1->setFocus();
    QWidget* focusBefore = QApplication::focusWidget();
    dialog.Button3Click();

    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Password->text(), oldPassword);
    QCOMPARE(dialog.Edit1->text(), newPassword);
    QCOMPARE(dialog.Edit2->text(), confirmation);
    QCOMPARE(QApplication::focusWidget(), focusBefore);
    // Also holds for the rows whose old password is right: the file has no $PS key here, and a
    // refused change must not add one.
    QCOMPARE(program::ProgramOptions.StoredPassword, InitialPassword());
    QCOMPARE(FileBytes(folder.stampIni()), before);
}

void PasswordTest::dialogStoresHashedPasswordInForceAtOnce() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // An older file: the password in clear text.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword,
             QStringLiteral("old one"));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    TForm1 form;
    // Set up before FormShow(), which blocks in the prompt until this callback has answered it.
    ModalDriver<TForm5> first([](TForm5& prompt) {
        Type(prompt.Password, QStringLiteral("old one"));
        QTest::keyClick(prompt.Password, Qt::Key_Return);
    });
    QVERIFY(form.FormShow());
    QVERIFY(first.appeared());

    ModalDriver<TForm3> change([](TForm3& dialog) {
        Type(dialog.Password, QStringLiteral("old one"));
        // Three spaces are a valid new password: they count as neither empty nor something to
        // trim.
        Type(dialog.Edit1, QStringLiteral("   "));
        Type(dialog.Edit2, QStringLiteral("   "));
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    });
    form.N6->trigger();
    QVERIFY(change.appeared());
    QVERIFY(!change.leftOpen());
    // Checked before the second prompt below, which causes a message of its own on purpose.
    QVERIFY(fake.fake.shown.empty());

    const QString stored = ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword);
    QVERIFY2(IsHashedPassword(stored), qPrintable(stored));
    // The clear text must not be left in the stored value.
    QVERIFY(!stored.contains(QStringLiteral("   ")));
    QCOMPARE(program::ProgramOptions.StoredPassword, stored);

    // The next prompt of the same run wants the new password.
    TForm5 prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    Type(prompt.Password, QStringLiteral("old one"));
    // The handler is called directly on a prompt shown without a modal loop, so no driver is
    // needed and the checks can stand between the two tries.
    prompt.Button1Click();
    QVERIFY(prompt.isVisible());
    Type(prompt.Password, QStringLiteral("   "));
    prompt.Button1Click();
    QVERIFY(!prompt.isVisible());
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
    // Exactly one message, from the old password; the new one was accepted silently.
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{QStringLiteral("パスワードが違います")});
}

void PasswordTest::dialogWriteFailureKeepsItOpen() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // Gives the dialog a known password to check, so that the old password typed below is right
    // and the only thing that can fail is the write.
    program::ProgramOptions.StoredPassword = InitialPassword();
    // A folder in the file's place: the write fails even for root.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("STAMP.INI")));

    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog.Password, QStringLiteral("lanterns"));
    Type(dialog.Edit1, QStringLiteral("next"));
    Type(dialog.Edit2, QStringLiteral("next"));
    dialog.Button3Click();

    const QStringList errors = fake.fake.texts(Kind::Error);
    // Must come before errors[0] is used, which is out of range for an empty list.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("STAMP.INI")), qPrintable(errors[0]));
    QVERIFY(dialog.isVisible());
    // Not stored, so not in force: the old password still opens the program.
    QCOMPARE(program::ProgramOptions.StoredPassword, InitialPassword());
    QVERIFY(PasswordMatches(QStringLiteral("lanterns")));
    QVERIFY(!PasswordMatches(QStringLiteral("next")));
}

void PasswordTest::dialogWritesToTheWorkingDirectoryOfThatMoment() {
    WorkFolder programFolder; // the working directory at start-up
    QVERIFY(programFolder.valid());
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(program::ProgramFolder, programFolder.path() + QLatin1Char('/'));
    // Taken after the start-up, so that anything the start-up itself writes does not count as a
    // change.
    const QByteArray programFileBefore = FileBytes(programFolder.stampIni());

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString elsewhereIni = elsewhere.filePath(QStringLiteral("STAMP.INI"));
    // Declared after the temporary folder and therefore destroyed before it: the working directory
    // goes back first, and only then is the folder removed.
    const CurrentDirectory moved(elsewhere.path());
    QVERIFY(moved.changed());
    QCOMPARE(QDir::currentPath(), elsewhere.path());

    ModalDriver<TForm3> change([](TForm3& dialog) {
        Type(dialog.Password, QStringLiteral("lanterns"));
        Type(dialog.Edit1, QStringLiteral("Moved 9"));
        Type(dialog.Edit2, QStringLiteral("Moved 9"));
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    });
    form.N6->trigger();
    QVERIFY(change.appeared());
    QVERIFY(!change.leftOpen());
    QVERIFY(fake.fake.shown.empty());

    // The file is looked for in the new folder. The dialog writes to the working directory at the
    // moment of the click, not to the folder where the program started.
    const QString written = ReadKey(elsewhereIni, keys::SectionPar, keys::KeyStoredPassword);
    QVERIFY2(IsHashedPassword(written), qPrintable(written));
    QVERIFY(PasswordMatches(written, QStringLiteral("Moved 9")));
    QVERIFY(!PasswordMatches(written, QStringLiteral("lanterns")));
    QCOMPARE(program::ProgramOptions.StoredPassword, written);
    // The program's own file is untouched and holds no password.
    QCOMPARE(FileBytes(programFolder.stampIni()), programFileBefore);
    QCOMPARE(ReadKey(programFolder.stampIni(), keys::SectionPar, keys::KeyStoredPassword),
             QStringLiteral("<absent>"));
    // The folder remembered at start-up does not follow the working directory.
    QCOMPARE(program::ProgramFolder, programFolder.path() + QLatin1Char('/'));
}

void PasswordTest::dialogEnterCyclesTheFocus() {
    ScopedFakeDialogs fake;
    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.Password);
    // The box expected after each Return, beginning from the old password box that has the focus
    // at first. The order wraps round from Edit2 to Password.
    QLineEdit* const order[] = {dialog.Edit1, dialog.Edit2, dialog.Password, dialog.Edit1};
    for (QLineEdit* next : order) {
        // Sent to whichever widget has the focus, as a real key press would be, so a wrong step
        // also spoils the steps after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Key_Enter is the key on the numeric pad, which Qt reports separately from Key_Return. The
    // loop ended on Edit1, so the next box is Edit2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), dialog.Edit2);
    // Enter never pressed a button.
    QVERIFY(dialog.isVisible());
    QVERIFY(fake.fake.shown.empty());
}

void PasswordTest::dialogHelpAndLook() {
    ScopedFakeDialogs fake;
    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ設定"));
    QCOMPARE(dialog.size(), QSize(293, 143));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    // One row per line of the dialog. The labels share the left edge 12 and the boxes the size 148
    // by 20, so only the values that differ are listed.
    const struct {
        QLabel* label;
        const char* text;
        int top;
        QLineEdit* box;
        QPoint boxPlace;
    } rows[] = {
        {dialog.Label1, "旧ﾊﾟｽﾜｰﾄﾞ：", 11, dialog.Password, {101, 7}},
        {dialog.Label2, "新ﾊﾟｽﾜｰﾄﾞ：", 31, dialog.Edit1, {101, 29}},
        {dialog.Label3, "新ﾊﾟｽﾜｰﾄﾞ確認：", 50, dialog.Edit2, {101, 50}},
    };
    for (const auto& row : rows) {
        QCOMPARE(row.label->text(), Cp(row.text));
        QCOMPARE(row.label->pos(), QPoint(12, row.top));
        QCOMPARE(row.box->geometry(), QRect(row.boxPlace, QSize(148, 20)));
        QCOMPARE(row.box->echoMode(), QLineEdit::Password);
        QVERIFY(row.box->text().isEmpty());
        QCOMPARE(row.box->palette().color(QPalette::Base), QColor(0, 255, 255));
    }
    // The closing bracket here is full-width, while the help message checked below uses the
    // half-width one, so the two texts cannot share a literal.
    QCOMPARE(dialog.Label4->text(), QStringLiteral("★旧ﾊﾟｽﾜｰﾄﾞの初期値は｢") + InitialPassword() +
                                        QStringLiteral("」です。"));
    QCOMPARE(dialog.Label4->pos(), QPoint(32, 76));
    QCOMPARE(dialog.Panel1->geometry(), QRect(0, 143 - 32, 293, 32));
    QCOMPARE(dialog.Panel1->colour(), QColor(0, 128, 128));
    QCOMPARE(dialog.Button3->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.Button3->geometry(), QRect(15, 8, 47, 19));
    QCOMPARE(dialog.Button2->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(dialog.Button2->pos(), QPoint(71, 8));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("ﾍﾙﾌﾟ"));
    QCOMPARE(dialog.Button1->pos(), QPoint(130, 8));
    for (QPushButton* button : {dialog.Button1, dialog.Button2, dialog.Button3}) {
        // In a QDialog, push buttons are auto-default unless told otherwise, and Enter in a box
        // would then press one. Both flags must be off for Enter to move the focus, as
        // dialogEnterCyclesTheFocus expects.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }

    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(fake.fake.texts(Kind::Message),
             QStringList{QStringLiteral("初期ﾊﾟｽﾜｰﾄﾞ(旧ﾊﾟｽﾜｰﾄﾞ)は、｢") + InitialPassword() +
                         QStringLiteral("｣です。")});
    // Help only shows its message; the dialog ends with the click on Button2 that follows.
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void PasswordTest::halfWidthKatakanaReadAsWords() {
    // Half-width ﾞ and ﾟ take a narrow advance right after their letter, as
    // in ＭＳ Ｐゴシック; a whole half-width cell would leave a gap after each.
    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QWidget*> texts{dialog.Label1, dialog.Label2, dialog.Label3, dialog.Label4,
                                dialog.Button1};
    for (QWidget* widget : texts) {
        // Read as a Qt property because the list mixes labels with a button, and QWidget, their
        // common base, has no text() function.
        const QString text = widget->property("text").toString();
        QVERIFY2(text.contains(QChar(0xFF9F)), qPrintable(text)); // each has a ﾟ
        QCOMPARE(widget->font().pixelSize(), 12);
        const QFontMetrics metrics(widget->font());
        for (const QChar mark : {QChar(0xFF9E), QChar(0xFF9F)}) {
            // At a pixel size of 12 a half-width cell is 6 wide. A mark may take 1 to 3, so it
            // sits close to its letter but does not vanish.
            QVERIFY2(metrics.horizontalAdvance(mark) > 0, qPrintable(text));
            QVERIFY2(metrics.horizontalAdvance(mark) <= 3, qPrintable(text));
        }
        // The marked letter keeps its own width.
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("ﾊﾟ")) >=
                metrics.horizontalAdvance(QStringLiteral("ﾊ")));
        // The letter itself must keep its full half-width cell; narrowing every half-width
        // character would meet the limits above but fail here.
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("ﾊ")) >= 6);
    }
}

void PasswordTest::dialogStoresAnOldClearTextPasswordHashedOnceItIsRight_data() {
    QTest::addColumn<QString>("oldTyped");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hashed");
    // The change is refused because the new password is empty, but the old one has been proved
    // right by then, and that is enough to replace the clear text with its hash.
    QTest::newRow("right old, empty new")
        << QStringLiteral("Kaku In 7") << QStringLiteral("新パスワードを入力して下さい。") << true;
    QTest::newRow("wrong old") << QStringLiteral("kaku in 7")
                               << QStringLiteral("旧パスワードが違います。") << false;
}

void PasswordTest::dialogStoresAnOldClearTextPasswordHashedOnceItIsRight() {
    QFETCH(QString, oldTyped);
    QFETCH(QString, message);
    QFETCH(bool, hashed);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword,
             QStringLiteral("Kaku In 7"));
    // No start-up reads the file in this test, so file and memory are set to the same clear text
    // by hand.
    program::ProgramOptions.StoredPassword = QStringLiteral("Kaku In 7");
    const QByteArray before = FileBytes(folder.stampIni());

    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog.Password, oldTyped);
    dialog.Button3Click();

    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{message});
    // The hash is stored without comment; the only thing the user sees is the message about the
    // entry.
    QVERIFY(fake.fake.texts(Kind::Error).isEmpty());
    QVERIFY(dialog.isVisible());
    // A wrong old password proves nothing, so file and memory must keep the clear text exactly.
    if (!hashed) {
        QCOMPARE(FileBytes(folder.stampIni()), before);
        QCOMPARE(program::ProgramOptions.StoredPassword, QStringLiteral("Kaku In 7"));
        return;
    }
    const QString after = ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword);
    QVERIFY2(IsHashedPassword(after), qPrintable(after));
    QVERIFY(PasswordMatches(after, QStringLiteral("Kaku In 7")));
    QCOMPARE(program::ProgramOptions.StoredPassword, after);
}

void PasswordTest::storedCountThatCannotBeUsedRefusesStartup_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    QTest::newRow("count above the program's own") << kHostileHash << HostileCountMessage();
    QTest::newRow("count 0: damaged") << kDamagedHash << DamagedHashMessage();
}

// A stored count the program will not use must stop the start-up before a password is asked for or
// a hash is derived.
void PasswordTest::storedCountThatCannotBeUsedRefusesStartup() {
    QFETCH(QString, stored);
    QFETCH(QString, message);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword, stored);
    // The prompt must not come up at all; a driver that found one would
    // close it so that the test cannot hang.
    ModalDriver<TForm5> prompt([](TForm5& dialog) { dialog.reject(); }, 3000);

    TForm1 form;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!form.FormShow());
    // Guards against deriving the hash before looking at the count: 10000000 rounds are more than
    // 16 times the limit of 600000.
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!prompt.appeared());
    QVERIFY(form.IsEnding());
    // Reports a failure to whoever started the program.
    QCOMPARE(form.ExitStatus(), 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList{message});
    // Ends as the prompt's ｷｬﾝｾﾙ does: the geometry is stored, the password
    // left as it was.
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosLeft),
             QStringLiteral("60"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword), stored);
}

void PasswordTest::storedCountAboveTheProgramsOwnRefusesTheDialog() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword, kHostileHash);
    const QByteArray before = FileBytes(folder.stampIni());
    program::ProgramOptions.StoredPassword = kHostileHash;

    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The new password and its confirmation are equal and not empty, so only the stored count can
    // stop the change.
    Type(dialog.Password, QStringLiteral("anything"));
    Type(dialog.Edit1, QStringLiteral("next"));
    Type(dialog.Edit2, QStringLiteral("next"));
    QElapsedTimer clock;
    clock.start();
    dialog.Button3Click();
    QVERIFY(clock.elapsed() < 3000);

    QCOMPARE(fake.fake.texts(Kind::Error), QStringList{HostileCountMessage()});
    // The user must not be told that the password is wrong, because it was never compared.
    QVERIFY(fake.fake.texts(Kind::Message).isEmpty());
    QVERIFY(dialog.isVisible());
    QCOMPARE(program::ProgramOptions.StoredPassword, kHostileHash);
    QCOMPARE(FileBytes(folder.stampIni()), before);
}

void PasswordTest::startupOnASettingsFileThatCannotBeReadRunsOnTheDefaults_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Opening a FIFO to read waits until someone opens it to write, so a program that did not look
    // at the file type first could hang here.
    QTest::newRow("FIFO") << QStringLiteral("fifo") << Cp("通常のファイルではありません");
    // /dev/zero never reaches an end, so a read up to the end of the file would not finish.
    QTest::newRow("link to /dev/zero")
        << QStringLiteral("zero") << Cp("通常のファイルではありません");
    QTest::newRow("over the size limit")
        << QStringLiteral("sparse") << Cp("大きすぎます（上限 128 MB）");
    QTest::newRow("loop of links")
        << QStringLiteral("loop") << Cp("シンボリックリンクが循環しています");
    QTest::newRow("folder") << QStringLiteral("folder") << Cp("通常のファイルではありません");
    // A regular file by stat whose read fails with EIO: the probe's own
    // memory, read from address 0.
    QTest::newRow("read error") << QStringLiteral("eio") << Cp("入出力エラーが発生しました");
    QTest::newRow("no permission to read")
        << QStringLiteral("unreadable") << Cp("読み込む権限がありません");
}

// A settings file that is there but cannot be read: the program says so and
// starts on the defaults, whose start-up check is off. No password is asked
// for: the stored one is unknown, and nothing of the file comes into force.
// The file is left exactly as it was.
void PasswordTest::startupOnASettingsFileThatCannotBeReadRunsOnTheDefaults() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    WorkFolder folder;
    // The system calls below take bytes, so the name is converted the way Qt itself does for file
    // names.
    const QByteArray stamp = QFile::encodeName(folder.stampIni());
    QString setpriv;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(stamp.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QCOMPARE(symlink("/dev/zero", stamp.constData()), 0);
    } else if (kind == QLatin1String("sparse")) {
        const int fd = open(stamp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // Sets the size without writing data: 129 * 1024 * 1024 is 135266304 bytes, one megabyte
        // above the limit of 128.
        QCOMPARE(ftruncate(fd, off_t(129) * 1024 * 1024), 0);
        close(fd);
    } else if (kind == QLatin1String("loop")) {
        // A relative target is resolved from the link's own folder, so the link points to itself.
        QCOMPARE(symlink("STAMP.INI", stamp.constData()), 0);
    } else if (kind == QLatin1String("eio")) {
        // "self" is resolved by the process that opens the link, so it stands for the probe and
        // not for this test.
        QCOMPARE(symlink("/proc/self/mem", stamp.constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("STAMP.INI")));
    } else {
        // The file asks for the start-up check, yet "no prompt" is expected below, which shows
        // that nothing of an unreadable file is used.
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
                 QStringLiteral("1"));
        QCOMPARE(chmod(stamp.constData(), 0), 0);
        // Root reads any file: the probe runs as nobody, who owns the
        // folder and the file (mode 0) and may not read it.
        if (geteuid() == 0) {
            setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            QVERIFY2(!setpriv.isEmpty(), "running as root needs setpriv (util-linux)");
            // The probe has to enter this folder as the other user. As owner it could also replace
            // the file, so finding it untouched later says something about the program and not
            // just about permissions.
            QCOMPARE(chown(QFile::encodeName(folder.path()).constData(), 65534, 65534), 0);
            QCOMPARE(chown(stamp.constData(), 65534, 65534), 0);
        }
    }
    struct stat before {};
    // lstat() looks at the link itself. stat() would follow it, and would fail on the loop.
    QCOMPARE(lstat(stamp.constData(), &before), 0);

    // In a child process: a start-up that blocks on the file fails the test
    // after the timeout instead of hanging it.
    QProcess probe;
    probe.setWorkingDirectory(folder.path());
    // The probe always expects a size limit. 1 << 30 is 1 GiB, far more than a settings file
    // needs, so it plays no part here.
    const QStringList arguments{QString::number(qint64(1) << 30)};
    // setpriv is filled only in the permission row, and only when running as root. It replaces
    // itself with the probe, so the timeout and kill() below reach the probe in both cases.
    if (setpriv.isEmpty())
        probe.start(QStringLiteral(STARTUP_CANCEL_PROBE), arguments);
    else
        probe.start(setpriv,
                    QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"),
                                QStringLiteral(STARTUP_CANCEL_PROBE)} +
                        arguments);
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        // Waits for the killed process to be gone before QProcess is destroyed.
        probe.waitForFinished();
        QFAIL("start-up did not end within 20 s");
    }
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, qPrintable(err));
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString path = QDir(folder.path()).canonicalPath() + QStringLiteral("/STAMP.INI");
    // The message contains \r but no \n, so the split above leaves it in one piece and three
    // entries are expected.
    QCOMPARE(lines,
             (QStringList{QStringLiteral("error ") + path + Cp(" を読み込めません：") + reason +
                              Cp("\r既定の設定を使います。このファイルには、プログラム"
                                 "を終了するまで書き込みません。"),
                          QStringLiteral("no prompt"), QStringLiteral("started")}));
    // Left as it was: nothing created, replaced or written.
    struct stat after {};
    QCOMPARE(lstat(stamp.constData(), &after), 0);
    // The inode reveals a file that was replaced under the same name; the size and the time of
    // change reveal one written in place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // QDir::System is needed to list the FIFO and the link that leads nowhere; without it those
    // rows would see an empty folder.
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("STAMP.INI")});
}

// Provides main() with the QApplication that the widgets need. Because the Q_OBJECT class is
// defined in a .cpp, the generated .moc has to be included after it.
QTEST_MAIN(PasswordTest)
#include "tst_password.moc"
