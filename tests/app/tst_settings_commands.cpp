// The File menu: named copies of STAMP.INI saved as *.STP and loaded back.

#include "app_test_support.h"
#include "code_page.h"
#include "command_rules.h"
#include "password.h"
#include "tform1.h"
#include "tform12.h"
#include "tform3.h"
#include "tform5.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// Runs the save (N7) and load (N8) commands of the main form with scripted dialog answers and
// compares the files on disk byte for byte. A save copies STAMP.INI as it stands on disk; a load
// puts the chosen file in its place, reads it into the globals, asks for a password if the loaded
// file wants one, and then fits the window. Answers must be queued and ModalDrivers armed before a
// command is triggered, since the dialogs come up inside that call. The last test covers a
// STAMP.INI that could not be read at start and must stay untouched.
class SettingsCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { ResetProgramState(); }

    void saveWritesTheStpName_data();
    void saveWritesTheStpName();
    void saveOverAnExistingFileAsksFirst_data();
    void saveOverAnExistingFileAsksFirst();
    void saveCancelledWritesNothing();
    void saveCopiesTheFileAsItIsOnDisk();
    void loadPutsTheCopyInForceAndFitsTheWindow();
    void loadOfAMissingFileReportsAndReloads();
    void loadWithCheckOnAsksForTheLoadedPassword_data();
    void loadWithCheckOnAsksForTheLoadedPassword();
    void loadOfADamagedFileStillAsksForItsPassword();
    void aFileUnreadableAtStartIsNeverWrittenInThatRun();

private:
    // No documents folder: the dialogs open in this home.
    PrivateHome home_;
};

namespace {

// A settings file with a distinct seal, position and guide flag.
void WriteCopy(const QString& path, int frameRight, int left, int top, int guide) {
    // No fixture lies beneath: the file holds just these keys. It has no password check, so
    // loading it asks nothing, and no seal text, so a save has no file name to propose.
    WriteKey(path, keys::SectionPosition, keys::KeyFPosLeft, QString::number(left));
    WriteKey(path, keys::SectionPosition, keys::KeyFPosTop, QString::number(top));
    WriteKey(path, keys::SectionPosition, keys::KeyFrameLeft, QStringLiteral("3"));
    WriteKey(path, keys::SectionPosition, keys::KeyFrameTop, QStringLiteral("3"));
    WriteKey(path, keys::SectionPosition, keys::KeyFrameRight, QString::number(frameRight));
    // Same value as the right edge, for a square frame. The window tests expect a box 5 larger: 40
    // gives 45 x 45 and 70 gives 75 x 75.
    WriteKey(path, keys::SectionPosition, keys::KeyFrameBottom, QString::number(frameRight));
    WriteKey(path, keys::SectionPar, keys::KeyShowGuideMessage, QString::number(guide));
}

} // namespace

void SettingsCommandsTest::saveWritesTheStpName_data() {
    QTest::addColumn<QString>("typed"); // relative to the work folder
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << QStringLiteral("seal") << QStringLiteral("seal.STP");
    QTest::newRow("lower-case stp") << QStringLiteral("seal.stp") << QStringLiteral("seal.STP");
    // Everything from the first dot of the name goes, not just the last extension: seal.bak.stp
    // becomes seal.STP.
    QTest::newRow("two extensions") << QStringLiteral("seal.bak.stp") << QStringLiteral("seal.STP");
    // Only the file name is cut at its dot. Cutting the whole path at the first dot would lose the
    // rest of the folder name 印鑑.old and the file with it.
    QTest::newRow("dotted folder")
        << QStringLiteral("印鑑.old/社印.stp") << QStringLiteral("印鑑.old/社印.STP");
    // Blanks and tabs after the name are trimmed before the extension is added, or the file would
    // be called "seal2 \t.STP".
    QTest::newRow("padded") << QStringLiteral("seal2 \t") << QStringLiteral("seal2.STP");
}

void SettingsCommandsTest::saveWritesTheStpName() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // Made beforehand for the dotted row, which saves into it.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("印鑑.old")));
    WriteCopy(folder.stampIni(), 40, 10, 20, 1);
    TForm1 form;
    QVERIFY(StartForm(form));
    // Taken once the form runs, so the saved copy is compared with what is on disk at the moment
    // of the command.
    const QByteArray settings = FileBytes(folder.stampIni());

    fake.fake.fileAnswers.push_back(folder.file(typed));
    form.N7->trigger();

    const QString target = folder.file(written);
    QVERIFY2(QFileInfo::exists(target), qPrintable(target));
    QCOMPARE(FileBytes(target), settings);
    // The file dialog and nothing else: a new name must not raise the overwrite question.
    QCOMPARE(fake.fake.shown.size(), size_t(1));
    const Dialogs::FileRequest& request = fake.fake.shown[0].request;
    QCOMPARE(fake.fake.shown[0].kind, Kind::SaveFile);
    QCOMPARE(request.filter, QStringLiteral("日付印設定ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(request.folder, home_.home());
    // Empty because the settings written above contain no seal text to build a name from.
    QVERIFY(request.fileName.isEmpty());
    QCOMPARE(fake.fake.unanswered, 0);
}

void SettingsCommandsTest::saveOverAnExistingFileAsksFirst_data() {
    QTest::addColumn<bool>("answerOk");
    QTest::newRow("OK replaces") << true;
    QTest::newRow("キャンセル keeps") << false;
}

void SettingsCommandsTest::saveOverAnExistingFileAsksFirst() {
    QFETCH(bool, answerOk);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QString target = folder.file(QStringLiteral("seal.STP"));
    {
        // The inner block closes the file, so its contents are on disk before the save looks for
        // it.
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // Not a settings file at all, so the final comparison tells at once whether it was
        // replaced or kept.
        existing.write("older copy\r\n");
    }
    const QByteArray settings = FileBytes(folder.stampIni());

    // Typed as .stp while the file on disk is .STP. The question must be asked about the final
    // name; a check of the typed one would miss the file where names are case-sensitive.
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("seal.stp")));
    fake.fake.confirmAnswers.push_back(answerOk);
    form.N7->trigger();

    const QStringList questions = fake.fake.texts(Kind::Confirm);
    QCOMPARE(questions,
             QStringList{QStringLiteral("既にファイルが存在しますが、上書きしますか？")});
    // back() is the last dialog shown, so this also tells that nothing came after the question,
    // whichever way it was answered.
    QCOMPARE(fake.fake.shown.back().caption, QStringLiteral("確認"));
    QCOMPARE(FileBytes(target), answerOk ? settings : QByteArray("older copy\r\n"));
}

void SettingsCommandsTest::saveCancelledWritesNothing() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    // An empty optional stands for a cancelled file dialog. The save has to stop there, before any
    // overwrite question.
    fake.fake.fileAnswers.push_back(std::nullopt);
    form.N7->trigger();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), before);
    QCOMPARE(fake.fake.texts(Kind::Confirm).size(), 0);
}

void SettingsCommandsTest::saveCopiesTheFileAsItIsOnDisk() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("1"));
    TForm1 form;
    QVERIFY(StartForm(form));
    // Switches the guide flag from 1 to 0, a change that is written to STAMP.INI at once.
    form.N15->trigger();
    // Changes the position in memory only. If the save wrote the settings out first, this position
    // would turn up in the copy.
    form.move(333, 222);
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);

    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("copy")));
    form.N7->trigger();

    // The guide switch was saved when it was switched; the geometry only
    // reaches the file at exit.
    const QString copy = folder.file(QStringLiteral("copy.STP"));
    QCOMPARE(ReadKey(copy, keys::SectionPar, keys::KeyShowGuideMessage), QStringLiteral("0"));
    // ReadKey gives this text for a key that is not in the file. The position was never written
    // before the start, so its absence shows that the save added none.
    QCOMPARE(ReadKey(copy, keys::SectionPosition, keys::KeyFPosLeft), QStringLiteral("<absent>"));
}

void SettingsCommandsTest::loadPutsTheCopyInForceAndFitsTheWindow() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteCopy(folder.stampIni(), 40, 10, 20, 1);
    const QString copy = folder.file(QStringLiteral("other.STP"));
    // Differs from the starting settings in frame, position and guide flag, so no check below can
    // pass on values left over from the start.
    WriteCopy(copy, 70, 150, 90, 0);
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.N15->isChecked());
    // A size that does not fit either seal, so the fitted window at the end must come from the
    // load.
    form.resize(300, 300);

    // Blanks before the path and a blank with a line end after it: the load has to trim both ends,
    // or the file would not be found.
    fake.fake.fileAnswers.push_back(QStringLiteral("  ") + copy + QStringLiteral(" \r\n"));
    form.N8->trigger();

    QCOMPARE(fake.fake.shown.size(), size_t(1));
    QCOMPARE(fake.fake.shown[0].kind, Kind::OpenFile);
    QCOMPARE(fake.fake.shown[0].request.filter, QStringLiteral("日付印ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(fake.fake.shown[0].request.folder, home_.home());
    // The copy, and the folder it came from remembered.
    QCOMPARE(FileBytes(folder.stampIni()), WithRememberedFolder(FileBytes(copy), folder.path()));
    QCOMPARE(program::CurrentSeal.FrameRight, 70);
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);
    QVERIFY(!form.N15->isChecked());
    // Position 150, 90 comes from the loaded file; the form started at 10, 20.
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(150, 90));
    QCOMPARE(form.PaintBox1->size(), QSize(75, 75));
    QVERIFY(FittedAroundBox(form, QSize(75, 75)));
}

void SettingsCommandsTest::loadOfAMissingFileReportsAndReloads() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteCopy(folder.stampIni(), 40, 10, 20, 1);
    TForm1 form;
    QVERIFY(StartForm(form));
    // The guide switch goes to the file at once, so the reload keeps it.
    form.N15->trigger();
    // Taken after the switch above, so the file compared later already holds guide flag 0.
    const QByteArray settings = FileBytes(folder.stampIni());
    // Changes in memory that a reload replaces.
    program::CurrentSeal.FrameRight = 90;
    form.move(300, 300);
    form.resize(250, 260);

    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("vanished.STP")));
    form.N8->trigger();

    // The failed copy is reported as a plain message, not through the error dialog, and exactly
    // once.
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{QStringLiteral("API FileCopy Error")});
    // A failed load leaves every byte alone, so the folder of the missing file is not remembered
    // either.
    QCOMPARE(FileBytes(folder.stampIni()), settings);
    QCOMPARE(program::CurrentSeal.FrameRight, 40);
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);
    QVERIFY(!form.N15->isChecked());
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(10, 20));
    QVERIFY(FittedAroundBox(form, QSize(45, 45)));
}

void SettingsCommandsTest::loadWithCheckOnAsksForTheLoadedPassword_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("right password") << false;
    QTest::newRow("cancel ends the program") << true;
}

void SettingsCommandsTest::loadWithCheckOnAsksForTheLoadedPassword() {
    QFETCH(bool, cancel);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString copy = folder.file(QStringLiteral("guarded.STP"));
    WriteCopy(copy, 70, 150, 90, 1);
    WriteKey(copy, keys::SectionPar, keys::KeyStartupPasswordCheck, QStringLiteral("1"));
    // A password of its own, different from the initial one, so the test can tell which of the two
    // the prompt checks against.
    WriteKey(copy, keys::SectionPar, keys::KeyStoredPassword, QStringLiteral("copy's own"));
    TForm1 form;
    QVERIFY(StartForm(form));

    QStringList attempts;
    QByteArray settingsAtPrompt;
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        // Read first thing in the prompt, before any attempt could change the file.
        settingsAtPrompt = FileBytes(folder.stampIni());
        // The initial password is not this file's password.
        for (const QString& typed : {QStringLiteral("lanterns"), QStringLiteral("copy's own")}) {
            // With cancel set, the first round still submits the wrong password and the second
            // clicks ｷｬﾝｾﾙ instead of typing. Both rows therefore see one refusal, and the same
            // prompt has to stay open after it.
            if (cancel && typed != QStringLiteral("lanterns")) {
                QTest::mouseClick(dialog.Button2, Qt::LeftButton);
                return;
            }
            dialog.Password->setText(typed);
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
            attempts << typed;
        }
    });
    fake.fake.fileAnswers.push_back(copy);
    form.N8->trigger();

    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    // Exactly one refusal: the loaded file's own password is accepted without a message.
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{QStringLiteral("パスワードが違います")});
    QCOMPARE(attempts,
             cancel ? QStringList{QStringLiteral("lanterns")}
                    : (QStringList{QStringLiteral("lanterns"), QStringLiteral("copy's own")}));
    // The loaded file is in place before the prompt asks.
    QCOMPARE(settingsAtPrompt, FileBytes(copy));
    QCOMPARE(form.IsEnding(), cancel);
    QCOMPARE(form.isVisible(), !cancel);
    if (cancel) {
        // The geometry was stored on the way out; the window was not fitted.
        QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosLeft),
                 QStringLiteral("150"));
        // The copy has no size keys, so only the exit can have written them.
        QCOMPARE(ReadKey(copy, keys::SectionPosition, keys::KeyFPosWidth),
                 QStringLiteral("<absent>"));
        QCOMPARE(ReadKey(copy, keys::SectionPosition, keys::KeyFPosHeight),
                 QStringLiteral("<absent>"));
        // The size stored is that of the window as it stands at the end, which the form reports
        // itself.
        QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosWidth),
                 QString::number(form.windowWidth()));
        QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosHeight),
                 QString::number(form.windowHeight()));
    } else {
        QVERIFY(FittedAroundBox(form, QSize(75, 75)));
    }
}

void SettingsCommandsTest::loadOfADamagedFileStillAsksForItsPassword() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString copy = folder.file(QStringLiteral("damaged.STP"));
    WriteKey(copy, keys::SectionPar, keys::KeyStartupPasswordCheck, QStringLiteral("1"));
    WriteKey(copy, keys::SectionPar, keys::KeyStoredPassword, QStringLiteral("pw"));
    // A text where a number is required, which makes reading this file fail. The two password keys
    // before it are fine and must still count.
    WriteKey(copy, keys::SectionFormat, keys::KeyFontColor, QStringLiteral("reddish"));
    TForm1 form;
    QVERIFY(StartForm(form));

    QString errorShownFirst;
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        // The errors are collected inside the prompt, which proves the order: an error shown only
        // after the password would leave this list empty.
        const QStringList errors = fake.fake.texts(Kind::Error);
        errorShownFirst = errors.isEmpty() ? QString() : errors.first();
        dialog.Password->setText(QStringLiteral("pw"));
        // Return in the password field has to submit it, just as the button does in the test
        // above.
        QTest::keyClick(dialog.Password, Qt::Key_Return);
    });
    fake.fake.fileAnswers.push_back(copy);
    form.N8->trigger();

    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    QCOMPARE(errorShownFirst,
             QStringLiteral("'reddish' は整数ではありません\r（[書式] の FontColor）"));
    // The right password lets the program carry on although the file had a bad value in it.
    QVERIFY(!form.IsEnding());
}

// A STAMP.INI that could not be read at start (a folder in its place, which
// root cannot read either) is set aside for the whole run: every command
// that would write it refuses with the reason, even once a readable file
// has taken its place, and nothing of that file is loaded without the
// password.
void SettingsCommandsTest::aFileUnreadableAtStartIsNeverWrittenInThatRun() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString ini = folder.stampIni();
    // A folder called STAMP.INI makes the read fail at start whatever the user's rights are.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("STAMP.INI")));
    TForm1 form;
    QVERIFY(StartForm(form));
    // The message names the resolved path, and a temporary folder may be reached through a link,
    // so the expected text is built from the canonical one.
    const QString shown = QDir(folder.path()).canonicalPath() + QStringLiteral("/STAMP.INI");
    QCOMPARE(fake.fake.texts(Kind::Error),
             QStringList{shown + QStringLiteral(" を読み込めません：通常のファイルではありません\r"
                                                "既定の設定を使います。このファイルには、"
                                                "プログラムを終了するまで書き込みません。")});
    QCOMPARE(program::CurrentSeal, DefaultSeal());

    // The user's file is back, readable, with its check on.
    // (Written past the settings routines, which would refuse it.)
    QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("STAMP.INI")));
    // The bytes are encoded by hand in code page 932. The key with the Japanese name switches the
    // password check on, so if any of this file were loaded, the option checked further down would
    // be 1.
    const QByteArray kept = *codepage::EncodeCp932(
        QStringLiteral("[Postion]\r\nKTX=60\r\nKTY=60\r\n[Par]\r\n起動時PAS確認=1\r\n"));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The byte count confirms that the whole text was written, as these bytes are the
        // reference for the final comparison.
        QCOMPARE(file.write(kept), kept.size());
    }
    // One text for all the commands below. It repeats the reason found at start, although by now
    // the path holds an ordinary file.
    const QString refused =
        shown +
        QStringLiteral(" に書き込めません（読み込めなかったファイルのため：通常のファイルでは"
                       "ありません）");
    fake.fake.shown.clear();

    // ﾊﾟｽﾜｰﾄﾞ設定: refused, the old password stays in force.
    fake.fake.shown.clear();
    ModalDriver<TForm3> change([](TForm3& dialog) {
        dialog.Password->setText(QStringLiteral("lanterns"));
        dialog.Edit1->setText(QStringLiteral("next"));
        dialog.Edit2->setText(QStringLiteral("next"));
        dialog.Button3Click();
        // Closes the dialog from here, so the test does not rely on the refused change closing it.
        dialog.reject();
    });
    form.N6->trigger();
    QVERIFY(change.appeared());
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList{refused});
    // The initial password still matches: a change that cannot be stored must not take effect in
    // memory either.
    QVERIFY(PasswordMatches(QStringLiteral("lanterns")));

    // 角印機能設定 and OK: refused, the designer stays open until ｷｬﾝｾﾙ.
    fake.fake.shown.clear();
    bool openAfterOk = false;
    ModalDriver<TForm12> designer([&](TForm12& dialog) {
        dialog.Button6->click();
        // Noted between OK and ｷｬﾝｾﾙ, the only moment that shows whether the refused OK kept the
        // designer open.
        openAfterOk = dialog.isVisible();
        dialog.Button7->click();
    });
    form.N22->trigger();
    QVERIFY(designer.appeared());
    QVERIFY(openAfterOk);
    // contains() rather than an exact list, so other errors raised on the way do not matter here
    // as long as the refusal is among them.
    QVERIFY(fake.fake.texts(Kind::Error).contains(refused));

    // 設定ﾌｧｲﾙ読み込み: the copy is not put over it, and the reason is given.
    fake.fake.shown.clear();
    const QString copy = folder.file(QStringLiteral("other.STP"));
    // A valid file with a frame of its own, so the seal in force would differ from the default if
    // it were loaded in spite of the refusal.
    WriteCopy(copy, 75, 30, 40, 1);
    fake.fake.fileAnswers.push_back(copy);
    form.N8->trigger();
    // The load reports through a message where the other commands use the error dialog; the text
    // is the same.
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{refused});

    // Nothing of the file was loaded either: the defaults stay in force.
    QCOMPARE(program::CurrentSeal, DefaultSeal());
    // The file on disk says 1, so 0 shows that the option still comes from the defaults.
    QCOMPARE(program::ProgramOptions.StartupPasswordCheck, 0);

    // 終了: the window position is refused as well, and the program ends:
    // nothing of this run can ever be stored there.
    fake.fake.shown.clear();
    form.Button1->click();
    // Ending the program would normally store the window position, so the refusal appears once
    // more. It must not hold up the end.
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList{refused});
    QVERIFY(form.IsEnding());
    QVERIFY(!form.isVisible());
    // Compared last, after the password change, the designer, the load and the exit, so a write by
    // any of them would show here.
    QCOMPARE(FileBytes(ini), kept);
}

// Supplies main() with a QApplication; the moc include that follows belongs to the Q_OBJECT class
// defined in this source file.
QTEST_MAIN(SettingsCommandsTest)
#include "tst_settings_commands.moc"
