// 印の切り替え: the list of saved seals, its pictures, its one-click switch
// through the load of 設定ﾌｧｲﾙ読み込み (password included), 今の印を一覧に
// 保存... and the list's folder.

#include "app_test_support.h"
#include "seal_list.h"
#include "tform1.h"
#include "tform14.h"
#include "tform5.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// Drives the main form and its modal seal list with real clicks and keys, against a temporary work
// folder and scripted file dialogs. A test writes STAMP.INI and the *.STP files first, then starts
// the form, and arms a ModalDriver before triggering SealListAction, since its callback has to act
// while the list is open. Callbacks copy what they see into locals, and the checks run after the
// trigger has returned. The outcome is read from three places: the bytes of STAMP.INI, the globals
// in program, and the form's own state.
class SealListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    // Qt Test calls this before every test function and again before each data row. The seal and
    // the options live in globals, so without it one row's load would leak into the next.
    void init() { ResetProgramState(); }

    void listShowsTheSavedSealsByNameWithAPicture();
    void defaultFolderIsMadeOnlyWhenASealIsSaved();
    void oneClickSwitchesThroughTheLoadPath_data();
    void oneClickSwitchesThroughTheLoadPath();
    void switchToAGuardedSealAsksForItsPassword_data();
    void switchToAGuardedSealAsksForItsPassword();
    void chosenFolderIsStoredAndOutlivesEveryLoad_data();
    void chosenFolderIsStoredAndOutlivesEveryLoad();
};

namespace {

QString Cp(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Whether the picture holds ink of a red colour (the fixtures' seals).
bool HasRedInk(const QImage& picture) {
    // One known pixel format, whatever the icon delivered. A null image has height 0, so the loops
    // are skipped and the answer is false.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels and black or white ones are passed over: an opaque (200, 40, 40)
            // counts as ink, while white fails on its green and blue and black on its red.
            if (c.alpha() > 128 && c.red() > 150 && c.green() < 100 && c.blue() < 100)
                return true;
        }
    return false;
}

// True only if every pixel is fully transparent; one faint pixel is enough for false. A null image
// has no pixels and so counts as empty too.
bool IsEmptyPicture(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Texts in row order, so comparing the result checks the sorting as well as the contents.
QStringList Names(const TForm14& list) {
    QStringList names;
    for (int i = 0; i < list.ListBox1->count(); ++i)
        names << list.ListBox1->item(i)->text();
    return names;
}

// The row must exist: item() gives a null pointer outside the list, and it is used here without a
// check. An item without an icon yields a null image, which IsEmptyPicture accepts and HasRedInk
// does not.
QImage Picture(const TForm14& list, int row) {
    return list.ListBox1->item(row)->icon().pixmap(TForm14::PictureSide).toImage();
}

void ClickItem(TForm14& list, int row) {
    QListWidgetItem* item = list.ListBox1->item(row);
    // The click goes to the viewport because item views take their mouse events there, and
    // visualItemRect() is in viewport coordinates. Sent to the list widget itself, the same point
    // would miss the item handling.
    QTest::mouseClick(list.ListBox1->viewport(), Qt::LeftButton, {},
                      list.ListBox1->visualItemRect(item).center());
}

// A seal file: the fixture with its own frame, position and guide flag.
bool WriteSeal(const QString& path, int frameRight, int left, int guide) {
    if (!CopyFixture(QStringLiteral("seal.ini"), path))
        return false;
    // The same number goes to the right and the bottom edge, which keeps the box square. The tests
    // count on a box 5 larger than this number: 70 gives 75 x 75.
    WriteKey(path, keys::SectionPosition, keys::KeyFrameRight, QString::number(frameRight));
    WriteKey(path, keys::SectionPosition, keys::KeyFrameBottom, QString::number(frameRight));
    WriteKey(path, keys::SectionPosition, keys::KeyFPosLeft, QString::number(left));
    WriteKey(path, keys::SectionPar, keys::KeyShowGuideMessage, QString::number(guide));
    return true;
}

} // namespace

void SealListTest::listShowsTheSavedSealsByNameWithAPicture() {
    PrivateHome home;
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString list = folder.file(QStringLiteral("seals"));
    // A folder whose name ends in .STP: it must not show up among the names, so the extension
    // alone is not enough to be listed.
    QVERIFY(QDir().mkpath(list + QStringLiteral("/folder.STP")));
    // The numbers in the names test the order. Plain text order would put 10 before 2; the list is
    // expected to give 1, 2, 3, 10.
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), list + QStringLiteral("/10 社印.STP")));
    // The extension in lower case; this file has to be listed just like the .STP ones.
    QVERIFY(
        CopyFixture(QStringLiteral("seal-round.ini"), list + QStringLiteral("/2 代表者印.stp")));
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), list + QStringLiteral("/1 認印.STP")));
    WriteKey(list + QStringLiteral("/1 認印.STP"), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    // Seal contents under another extension, which must stay out of the list.
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), list + QStringLiteral("/notes.txt")));
    // Too large to draw for a picture: listed, with an empty one.
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), list + QStringLiteral("/3 巨大.STP")));
    WriteKey(list + QStringLiteral("/3 巨大.STP"), keys::SectionPosition, keys::KeyFrameRight,
             QStringLiteral("16000"));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder, list);
    TForm1 form;
    QVERIFY(StartForm(form));
    // Read after the start, so that anything the start itself writes is not blamed on the list.
    const QByteArray settings = FileBytes(folder.stampIni());

    QStringList names, tips;
    QList<QImage> pictures;
    QString shownFolder;
    bool emptyNoteHidden = false;
    ModalDriver<TForm14> driver([&](TForm14& dialog) {
        names = Names(dialog);
        // Pictures and tips are taken here because the items belong to the dialog, which is closed
        // by the click at the end of this callback.
        for (int i = 0; i < dialog.ListBox1->count(); ++i) {
            pictures << Picture(dialog, i);
            tips << dialog.ListBox1->item(i)->toolTip();
        }
        shownFolder = dialog.Label2->text();
        emptyNoteHidden = dialog.Label3->isHidden() && dialog.ListBox1->isVisible();
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    });
    form.SealListAction->trigger();

    QVERIFY(driver.appeared());
    QVERIFY(!driver.leftOpen());
    // The extension is dropped, and the seal with the password check on carries a second line
    // saying so. Neither the folder nor the text file appears.
    QCOMPARE(names, (QStringList{Cp("1 認印\n（ﾊﾟｽﾜｰﾄﾞ付き）"), Cp("2 代表者印"), Cp("3 巨大"),
                                 Cp("10 社印")}));
    QCOMPARE(shownFolder, Cp("ﾌｫﾙﾀﾞ：") + list);
    QVERIFY(emptyNoteHidden);
    // Row 3 is the last by number, the seal named 10; its tip gives the full path, extension
    // included.
    QCOMPARE(tips[3], list + Cp("/10 社印.STP"));
    QVERIFY(HasRedInk(pictures[0]));
    QVERIFY(HasRedInk(pictures[1]));
    QVERIFY(IsEmptyPicture(pictures[2]));
    QVERIFY(HasRedInk(pictures[3]));
    // The round seal and the square one look different.
    QVERIFY(pictures[1] != pictures[3]);
    // 閉じる loads nothing and the list wrote nothing.
    QCOMPARE(FileBytes(folder.stampIni()), settings);
    QVERIFY(fake.fake.shown.empty());
}

void SealListTest::defaultFolderIsMadeOnlyWhenASealIsSaved() {
    PrivateHome home;
    // A documents folder is set up and no list folder is stored, so the list must fall back to 印影
    // below the documents.
    const QString documents = home.SetDocuments(QStringLiteral("書類"), true);
    const QString list = documents + Cp("/印影");
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    TForm1 form;
    QVERIFY(StartForm(form));
    const QByteArray settings = FileBytes(folder.stampIni());

    bool emptyAtFirst = false;
    bool madeBeforeSave = true;
    QStringList namesAfter;
    // Typed without an extension; the file is expected as 社印.STP, the same naming rule as for a
    // save from the menu.
    fake.fake.fileAnswers.push_back(list + Cp("/社印"));
    ModalDriver<TForm14> driver([&](TForm14& dialog) {
        emptyAtFirst = dialog.ListBox1->count() == 0 && dialog.Label3->isVisible();
        // Has to be read before the click on the save button, as saving is what makes the folder.
        madeBeforeSave = QFileInfo::exists(list);
        // The scripted dialog answers at once, so the save is finished when the click returns, and
        // the names read next must already include the new file while the list is still open.
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        namesAfter = Names(dialog);
        dialog.reject();
    });
    form.SealListAction->trigger();

    QVERIFY(driver.appeared());
    QVERIFY(emptyAtFirst);
    QVERIFY(!madeBeforeSave);
    // N7's save: its dialog in the list's folder, the seal's text proposed.
    QCOMPARE(fake.fake.shown.size(), size_t(1));
    QCOMPARE(fake.fake.shown[0].kind, Kind::SaveFile);
    QCOMPARE(fake.fake.shown[0].request.folder, list);
    QCOMPARE(fake.fake.shown[0].request.fileName, Cp("株式会社見本之印"));
    QCOMPARE(fake.fake.shown[0].request.filter, Cp("日付印設定ﾌｧｲﾙ (*.STP)"));
    // The saved seal is a byte-for-byte copy of STAMP.INI, not a file written anew from memory.
    QCOMPARE(FileBytes(list + Cp("/社印.STP")), settings);
    QCOMPARE(namesAfter, QStringList{Cp("社印")});
    // The default folder is no new key in the settings file.
    QCOMPARE(FileBytes(folder.stampIni()), settings);
}

void SealListTest::oneClickSwitchesThroughTheLoadPath_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void SealListTest::oneClickSwitchesThroughTheLoadPath() {
    QFETCH(bool, byKeyboard);
    PrivateHome home;
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString list = folder.file(QStringLiteral("seals"));
    QVERIFY(QDir().mkpath(list));
    // Frame, position and guide flag all differ from those of the second seal (40 to 70, 10 to
    // 150, 1 to 0), so each later check can only pass if that seal was really loaded.
    QVERIFY(WriteSeal(folder.stampIni(), 40, 10, 1));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder, list);
    QVERIFY(WriteSeal(list + Cp("/a 社印.STP"), 50, 20, 1));
    QVERIFY(WriteSeal(list + Cp("/b 認印.STP"), 70, 150, 0));
    TForm1 form;
    QVERIFY(StartForm(form));
    // The guide switch must start checked, or finding it unchecked after the switch would prove
    // nothing.
    QVERIFY(form.N15->isChecked());

    ModalDriver<TForm14> driver([byKeyboard](TForm14& dialog) {
        if (!byKeyboard) {
            // A single click on row 1 has to load the seal and close the list; the callback closes
            // nothing itself, and leftOpen() would tell if the list had stayed.
            ClickItem(dialog, 1);
            return;
        }
        // Return acts on the current row, so focus and row are set first. Row 1 rather than 0
        // shows that the chosen seal is loaded and not simply the first.
        dialog.ListBox1->setFocus();
        dialog.ListBox1->setCurrentRow(1);
        QTest::keyClick(dialog.ListBox1, Qt::Key_Return);
    });
    form.SealListAction->trigger();

    QVERIFY(driver.appeared());
    QVERIFY(!driver.leftOpen());
    // As after 設定ﾌｧｲﾙ読み込み of that file: the copy in force, the folder it
    // came from remembered, the list's folder kept, the window fitted.
    const QString expected = folder.file(QStringLiteral("expected.ini"));
    QVERIFY(QFile::copy(list + Cp("/b 認印.STP"), expected));
    // The seal file has no list folder key of its own, while STAMP.INI must keep the one it had.
    // The expected bytes therefore need it added before the comparison.
    WriteKey(expected, keys::SectionPar, keys::KeySealListFolder, list);
    QCOMPARE(FileBytes(folder.stampIni()), WithRememberedFolder(FileBytes(expected), list));
    QCOMPARE(program::CurrentSeal.FrameRight, 70);
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);
    QVERIFY(!form.N15->isChecked());
    // The left position written into the loaded seal; the form started at 10.
    QCOMPARE(form.frameGeometry().x(), 150);
    QVERIFY(FittedAroundBox(form, QSize(75, 75)));
    QVERIFY(fake.fake.shown.empty());
}

void SealListTest::switchToAGuardedSealAsksForItsPassword_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("right password") << false;
    QTest::newRow("ｷｬﾝｾﾙ ends the program") << true;
}

void SealListTest::switchToAGuardedSealAsksForItsPassword() {
    QFETCH(bool, cancel);
    PrivateHome home;
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString list = folder.file(QStringLiteral("seals"));
    QVERIFY(QDir().mkpath(list));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder, list);
    const QString guarded = list + Cp("/代表者印.STP");
    QVERIFY(WriteSeal(guarded, 70, 150, 1));
    WriteKey(guarded, keys::SectionPar, keys::KeyStartupPasswordCheck, QStringLiteral("1"));
    WriteKey(guarded, keys::SectionPar, keys::KeyStoredPassword, QStringLiteral("boss"));
    TForm1 form;
    QVERIFY(StartForm(form));

    QByteArray settingsAtPrompt;
    bool listClosedAtPrompt = false;
    // Both drivers are armed before the trigger, because the click in the list leads on to the
    // password prompt within that same call.
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        settingsAtPrompt = FileBytes(folder.stampIni());
        listClosedAtPrompt = true;
        // A list that is merely hidden is still a top-level widget and would be found here, so the
        // check demands that the dialog is gone before the password is asked.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TForm14*>(w))
                listClosedAtPrompt = false;
        if (cancel) {
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
            return;
        }
        dialog.Password->setText(QStringLiteral("boss"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    ModalDriver<TForm14> driver([](TForm14& dialog) { ClickItem(dialog, 0); });
    form.SealListAction->trigger();

    QVERIFY(driver.appeared());
    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    QVERIFY(listClosedAtPrompt);
    // At the prompt STAMP.INI is the bare copy of the guarded seal. The list folder checked
    // further down is thus written back only after the prompt has closed, and that has to happen
    // on ｷｬﾝｾﾙ too.
    QCOMPARE(settingsAtPrompt, FileBytes(guarded));
    QCOMPARE(form.IsEnding(), cancel);
    QCOMPARE(form.isVisible(), !cancel);
    // Holds in both rows: the seal is already read into memory when the prompt appears, and
    // cancelling ends the program without putting the old one back.
    QCOMPARE(program::CurrentSeal.FrameRight, 70);
    // The list stays where it was, whichever way the prompt closed.
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder), list);
    if (!cancel)
        QVERIFY(FittedAroundBox(form, QSize(75, 75)));
}

void SealListTest::chosenFolderIsStoredAndOutlivesEveryLoad_data() {
    QTest::addColumn<bool>("viaList");      // else through 設定ﾌｧｲﾙ読み込み
    QTest::addColumn<QString>("loadedKey"); // the loaded file's own key; empty: none
    QTest::newRow("list, file without the key") << true << QString();
    QTest::newRow("list, file with another folder") << true << QStringLiteral("/elsewhere");
    QTest::newRow("N8, file with another folder") << false << QStringLiteral("/elsewhere");
}

void SealListTest::chosenFolderIsStoredAndOutlivesEveryLoad() {
    QFETCH(bool, viaList);
    QFETCH(QString, loadedKey);
    PrivateHome home;
    home.SetDocuments(QStringLiteral("Documents"), true);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString chosen = folder.file(Cp("会社の印"));
    QVERIFY(QDir().mkpath(chosen));
    const QString seal = chosen + Cp("/社印.STP");
    QVERIFY(WriteSeal(seal, 70, 150, 1));
    // A folder key inside the loaded file must lose against the one chosen by the user; with the
    // key absent, the load must not drop the chosen one either.
    if (!loadedKey.isEmpty())
        WriteKey(seal, keys::SectionPar, keys::KeySealListFolder, loadedKey);
    QVERIFY(WriteSeal(folder.stampIni(), 40, 10, 1));
    TForm1 form;
    QVERIFY(StartForm(form));

    QStringList names;
    QString shown;
    // The trailing slash is there on purpose: the folder shown and the one stored are both
    // expected without it.
    fake.fake.fileAnswers.push_back(chosen + QLatin1Char('/'));
    ModalDriver<TForm14> driver([&](TForm14& dialog) {
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        // Read while the list is still open, so the new folder's contents must be shown right
        // after the choice, without reopening the list.
        names = Names(dialog);
        shown = dialog.Folder();
        dialog.reject();
    });
    form.SealListAction->trigger();

    QVERIFY(driver.appeared());
    QCOMPARE(fake.fake.texts(Kind::Folder), QStringList{Cp("印の一覧のﾌｫﾙﾀﾞ")});
    // With nothing chosen yet, the folder dialog starts in the documents folder itself, not in 印影
    // below it.
    QCOMPARE(fake.fake.shown[0].request.folder, home.home() + QStringLiteral("/Documents"));
    QCOMPARE(shown, chosen);
    QCOMPARE(names, QStringList{Cp("社印")});
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder), chosen);

    // A seal loaded either way is in force, and the list stays where it is.
    if (viaList) {
        ModalDriver<TForm14> again([](TForm14& dialog) { ClickItem(dialog, 0); });
        form.SealListAction->trigger();
        QVERIFY(again.appeared());
    } else {
        // Answers are used up in the order they were pushed; the folder answer is spent by now, so
        // this one goes to the open dialog of N8.
        fake.fake.fileAnswers.push_back(seal);
        form.N8->trigger();
    }
    QCOMPARE(program::CurrentSeal.FrameRight, 70);
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealListFolder), chosen);
    // Asks the lookup used for the list as well as the raw key, so a stored value that is present
    // but not followed would be noticed.
    QCOMPARE(SealListFolder(folder.stampIni(), CurrentDialogFolderEnvironment()), chosen);
}

// Supplies main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(SealListTest)
#include "tst_seal_list.moc"
