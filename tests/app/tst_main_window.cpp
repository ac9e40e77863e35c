// The main window: start-up, layout, guide check mark, exit, designer
// command, help, the failures of start-up, and the tab order of the main
// window and its dialogs.

#include "app_test_support.h"
#include "command_rules.h"
#include "seal_image.h"
#include "settings_file.h"
#include "tform1.h"
#include "tform12.h"
#include "tform3.h"
#include "tform5.h"
#include "tform9.h"
#include "usage_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

#include <sys/stat.h>
#include <unistd.h>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// Starts the real main form in a temporary work folder and checks it against STAMP.INI there, the
// program-wide settings and the dialogs that a fake records in place of showing them. Most tests
// follow one path: write keys to the file, start the form, act through a menu item, button or key,
// then compare the window and the bytes on disk. The order matters, since the form loads its
// settings as it starts and a key written later shows up only after a reload. Modal windows are
// handled by a driver set up before the action that opens them, because that action returns only
// when the window has closed.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    // Runs before each test function and also before each row of a data-driven one, so rows do not
    // see each other's program state.
    void init() { ResetProgramState(); }

    void startsWithDefaultsAndCreatesTheSettingsFile();
    void opensAtTheSizeItKeeps();
    void layoutAndCaptionsAreThoseOfTheForm();
    // Qt Test pairs this with the function of the same name without _data: it fills the table
    // once, and the test then runs once for each row.
    void boxIsCentredHalfToEven_data();
    void boxIsCentredHalfToEven();
    void checkMarkFollowsTheStoredFlag_data();
    void checkMarkFollowsTheStoredFlag();
    void guideMenuItemTogglesFlagAndCheckMark();
    void exitStoresTheOuterGeometry_data();
    void exitStoresTheOuterGeometry();
    void exitThatCannotWriteKeepsTheWindowOpen();
    void exitThatCannotWriteMayQuitWithoutTheGeometry_data();
    void exitThatCannotWriteMayQuitWithoutTheGeometry();
    void designerCommandBacksUpReloadsAndFits_data();
    void designerCommandBacksUpReloadsAndFits();
    void designerCommandGoesOnWhenTheBackupFails();
    void damagedColourShowsErrorAndStillAsksForPassword();
    void damagedColourWithoutCheckOpensWithEveryOtherKey();
    void helpShowsTheFiveLineMessage();
    void usageWindowComesJustBeforeTheAboutBox();
    void tabMovesThroughTheControlsInOrder_data();
    void tabMovesThroughTheControlsInOrder();
    void storedGeometryIsBroughtOntoTheScreen_data();
    void storedGeometryIsBroughtOntoTheScreen();
    void closingTheWindowStoresTheGeometry();
    void startRemovesOnlyOrphanedTemporaries();
    void startSaysThatItDiscardedAJournal();
};

namespace {

// A control as the tab order test names it: its object name, and for a
// button also its caption.
QString Describe(const QWidget* widget) {
    // No widget has the focus while no window of the program is active; the text makes that
    // readable in a failed comparison.
    if (!widget)
        return QStringLiteral("<no focus>");
    // Check boxes are abstract buttons too, so the guide's CheckBox1 is also named with its
    // caption.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return widget->objectName() + QLatin1Char(' ') + button->text();
    return widget->objectName();
}

// The designer command's fixture: the window starts at the stored position
// (70, 80); later the seal on disk becomes frame (3, 3)-(60, 90) with the
// guide off, as if the designer had saved it.
void WriteStoredPosition(const QString& ini) {
    WriteKey(ini, keys::SectionPosition, keys::KeyFPosLeft, QStringLiteral("70"));
    WriteKey(ini, keys::SectionPosition, keys::KeyFPosTop, QStringLiteral("80"));
}

// Call this after the form has started, so that file and window disagree and only a reload can
// bring the new values in. The guide key goes to 0 because the check mark, on until then, has to
// follow the reload as well.
void WriteChangedSeal(const QString& ini) {
    WriteKey(ini, keys::SectionPosition, keys::KeyFrameLeft, QStringLiteral("3"));
    WriteKey(ini, keys::SectionPosition, keys::KeyFrameTop, QStringLiteral("3"));
    WriteKey(ini, keys::SectionPosition, keys::KeyFrameRight, QStringLiteral("60"));
    WriteKey(ini, keys::SectionPosition, keys::KeyFrameBottom, QStringLiteral("90"));
    WriteKey(ini, keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
}

// The question after an exit whose geometry could not be stored.
QString QuitQuestion() {
    // The line break is a bare CR. The exit probe's output is split at LF, so the question stays
    // one line there.
    return QString::fromUtf8("ウィンドウの位置と大きさを保存できませんでした。\r"
                             "保存せずに終了しますか？");
}

// Both menus stand in the menu bar (none folded into an overflow button) and
// both buttons lie wholly inside the window.
void VerifyWholeMenusAndButtons(const TForm1& form) {
    // A check that fails here ends this helper and marks the test as failed, but the caller goes
    // on with its next line.
    QVERIFY2(form.menuBar()->width() >= form.menuBar()->sizeHint().width(),
             qPrintable(QStringLiteral("menu bar %1 < %2")
                            .arg(form.menuBar()->width())
                            .arg(form.menuBar()->sizeHint().width())));
    // The casts give both pointers the one type that a braced list in a range loop needs.
    for (const QWidget* button : {static_cast<const QWidget*>(form.BitBtn1),
                                  static_cast<const QWidget*>(form.Button1)}) {
        // A button's own geometry is relative to the panel it sits on, so its corner is mapped up
        // to the window before the two are compared.
        const QRect inWindow(button->mapTo(&form, QPoint(0, 0)), button->size());
        QVERIFY2(form.rect().contains(inWindow), qPrintable(button->objectName()));
    }
}

// After the designer closes: the changed seal reloaded, the check mark set
// from it, the window moved to the stored position and fitted to the
// 65 x 95 box.
void VerifyReloadedAndFitted(const TForm1& form) {
    QCOMPARE(program::CurrentSeal.FrameRight, 60);
    QCOMPARE(program::CurrentSeal.FrameBottom, 90);
    QVERIFY(!form.N15->isChecked());
    // The tests move the window to (300, 200) before the command, so this position can only come
    // from the stored keys.
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(70, 80));
    // The box is the frame's right and bottom edge plus 5: 60 + 5 by 90 + 5.
    QCOMPARE(form.PaintBox1->size(), QSize(65, 95));
    // Fitted to the box, but never narrower than both menus and both
    // buttons need: the box is then centred in the wider area (a half pixel
    // going to the even side).
    const QSize fitted = FittedDrawingArea(QSize(65, 95));
    QCOMPARE(form.Panel1->height(), fitted.height());
    // The difference between window and drawing area is what surrounds the area; added to the
    // fitted width it gives the window's width, unless the minimum is larger.
    QCOMPARE(form.width(), std::max(form.minimumWidth(),
                                    fitted.width() + form.width() - form.Panel1->width()));
    const int spare = form.Panel1->width() - 65;
    // Half the spare width, where an odd half is rounded up to the even number. Spare 5 gives 2
    // and stays 2 (2.5 to 2); spare 7 gives 3 and becomes 4 (3.5 to 4); an even spare is simply
    // halved. The minimum width may leave either kind, so the expected value is worked out and not
    // written down. The top of 1 below means exactly two spare pixels in height.
    const int left = spare / 2 + ((spare % 2 == 1 && (spare / 2) % 2 == 1) ? 1 : 0);
    QCOMPARE(form.PaintBox1->pos(), QPoint(left, 1));
    VerifyWholeMenusAndButtons(form);
}

} // namespace

void MainWindowTest::startsWithDefaultsAndCreatesTheSettingsFile() {
    WorkFolder folder;
    QVERIFY(folder.valid());
    ScopedFakeDialogs fake;
    // The folder has to start out without a settings file, or the check that the start creates one
    // would prove nothing.
    QVERIFY(!QFileInfo::exists(folder.stampIni()));

    TForm1 form;
    QVERIFY(StartForm(form));

    // The program folder is kept with its closing slash, so file names can be appended to it
    // directly.
    QCOMPARE(program::ProgramFolder, folder.path() + QLatin1Char('/'));
    QVERIFY(QFileInfo::exists(folder.stampIni()));
    // The file is created empty: the defaults are in force in memory but are not written out by
    // the start.
    QCOMPARE(QFileInfo(folder.stampIni()).size(), 0);
    // The whole frame, title bar included, and the four values the form reports below must agree
    // with it at 100 % scale.
    QCOMPARE(form.frameGeometry(), QRect(60, 100, 158, 158));
    QCOMPARE(form.windowLeft(), 60);
    QCOMPARE(form.windowTop(), 100);
    QCOMPARE(form.windowWidth(), 158);
    QCOMPARE(form.windowHeight(), 158);
    QCOMPARE(program::CurrentSeal, DefaultSeal());
    QCOMPARE(form.PaintBox1->size(), QSize(17, 17));
    QCOMPARE(form.Shape1->brushColour(), QColor(255, 0, 0));
    QVERIFY(form.N15->isChecked());
    QVERIFY(fake.fake.shown.empty());
    // Shows that the seal box was really painted during the start and not merely laid out.
    QVERIFY(form.PaintBox1->paintCount() > 0);
}

void MainWindowTest::layoutAndCaptionsAreThoseOfTheForm() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Sealora-\u2164\uFF08Ver3.0\uFF09"));
    // CustomizeWindowHint switches off the default title bar buttons, and none of the usual ones
    // is asked for again. The user is thus led to leave by 終了, though a window manager may still
    // offer a close.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));

    // Button bar: 39 high along the bottom, full width, teal.
    const QWidget* client = form.centralWidget();
    // Worked out from the client area, not from fixed numbers, so the bar must sit on the bottom
    // edge whatever height the menu bar takes.
    QCOMPARE(form.Panel6->geometry(), QRect(0, client->height() - 39, client->width(), 39));
    QCOMPARE(form.Panel6->colour(), QColor(0, 128, 128));
    // The drawing area takes everything above the bar, with no gap and no overlap: the two heights
    // add up to that of the client area.
    QCOMPARE(form.Panel1->geometry(), QRect(0, 0, client->width(), client->height() - 39));
    QCOMPARE(form.Panel1->palette().color(QPalette::Window), ResolveColor(clWindow));
    QCOMPARE(form.Shape1->geometry(), QRect(6, 13, 9, 9));
    // Positions inside the bar. The first button covers 16 to 57 and the second starts at 59,
    // which leaves one pixel between them.
    QCOMPARE(form.BitBtn1->geometry(), QRect(16, 7, 42, 23));
    QCOMPARE(form.Button1->geometry(), QRect(59, 7, 44, 23));
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("押印"));
    QCOMPARE(form.Button1->text(), QStringLiteral("終了"));
    QCOMPARE(form.font().families(), WindowTextFont().families());
    // A size in pixels, not points, so the layout does not shift with the screen's resolution.
    QCOMPARE(form.font().pixelSize(), 12);

    // Exactly the two menus and their items, in order.
    const QList<QAction*> menus = form.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("ﾌｧｲﾙ"));
    QCOMPARE(menus[1]->text(), QStringLiteral("ﾂｰﾙ"));
    // A menu's actions include separators, which have an empty text, and submenus, which show up
    // as their title alone. The exact match below therefore also says that there are no separators
    // and that 印の種類 is a single entry here.
    QStringList fileItems, toolItems;
    for (QAction* a : form.File1->actions())
        fileItems << a->text();
    for (QAction* a : form.Edit1->actions())
        toolItems << a->text();
    QCOMPARE(fileItems,
             (QStringList{QStringLiteral("設定ﾌｧｲﾙ保存(名前を付けて保存)"),
                          QStringLiteral("設定ﾌｧｲﾙ読み込み"), QStringLiteral("画像として保存..."),
                          QStringLiteral("PDFに押印..."), QStringLiteral("印の切り替え..."),
                          QStringLiteral("押印記録..."), QStringLiteral("終了")}));
    QCOMPARE(toolItems,
             (QStringList{QStringLiteral("角印機能設定"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ設定"),
                          QStringLiteral("ｶﾞｲﾄﾞﾒｯｾｰｼﾞ"), QStringLiteral("透過で押印"),
                          QStringLiteral("高画質で押印（300dpi）"), QStringLiteral("印の種類"),
                          QStringLiteral("丸印機能設定"), QStringLiteral("日付印機能設定"),
                          QStringLiteral("押印記録"), QStringLiteral("使い方"),
                          QStringLiteral("ヘルプ")}));
    QVERIFY(form.N15->isCheckable());
}

// The position is half the difference between area and box, with a half going to the even number:
// 5 gives 2.5 and so 2, 7 gives 3.5 and so 4.
void MainWindowTest::boxIsCentredHalfToEven_data() {
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("extraHeight");
    QTest::addColumn<QPoint>("boxPosition");
    QTest::newRow("5 and 7 wider") << 5 << 7 << QPoint(2, 4);
    QTest::newRow("6 and 8 wider") << 6 << 8 << QPoint(3, 4);
    QTest::newRow("equal") << 0 << 0 << QPoint(0, 0);
    // In an area smaller than the box the position turns zero or negative by the same rule: -1
    // gives -0.5 and so 0, -3 gives -1.5 and so -2, and -5 gives -2.5 and so -2.
    QTest::newRow("1 and 3 smaller") << -1 << -3 << QPoint(0, -2);
    QTest::newRow("4 and 5 smaller") << -4 << -5 << QPoint(-2, -2);
}

void MainWindowTest::boxIsCentredHalfToEven() {
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);
    QFETCH(QPoint, boxPosition);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // Frame 3..150: a 155 x 155 box, wider than the window's minimum.
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFrameLeft, QStringLiteral("3"));
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFrameTop, QStringLiteral("3"));
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFrameRight, QStringLiteral("150"));
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFrameBottom, QStringLiteral("150"));
    TForm1 form;
    QVERIFY(StartForm(form));
    // 150 + 5 each way. The rows below take up to 5 pixels off this, which a smaller box would not
    // allow because the window would stop at its minimum size.
    QCOMPARE(form.PaintBox1->size(), QSize(155, 155));

    // Resizing the window re-centres the box in the resized drawing area.
    const QSize around = form.size() - form.Panel1->size();
    form.resize(around + QSize(155 + extraWidth, 155 + extraHeight));
    // The resize reaches the panel through events, so this waits for it; the box is compared only
    // after the panel has its new size.
    QTRY_COMPARE(form.Panel1->size(), QSize(155 + extraWidth, 155 + extraHeight));
    QCOMPARE(form.PaintBox1->geometry(), QRect(boxPosition, QSize(155, 155)));
}

// The flag keeps whatever integer the file holds, but the check mark stands for the value 1 alone.
// An absent key counts as 1.
void MainWindowTest::checkMarkFollowsTheStoredFlag_data() {
    QTest::addColumn<QString>("stored"); // empty: key absent
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("checked");
    QTest::newRow("absent") << QString() << 1 << true;
    QTest::newRow("1") << QStringLiteral("1") << 1 << true;
    QTest::newRow("0") << QStringLiteral("0") << 0 << false;
    QTest::newRow("2") << QStringLiteral("2") << 2 << false;
    QTest::newRow("-1") << QStringLiteral("-1") << -1 << false;
}

void MainWindowTest::checkMarkFollowsTheStoredFlag() {
    QFETCH(QString, stored);
    QFETCH(int, flag);
    QFETCH(bool, checked);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // An empty text means that no key is written at all, which is a different case from a key with
    // an empty value.
    if (!stored.isEmpty())
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, stored);
    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, flag);
    QCOMPARE(form.N15->isChecked(), checked);
}

void MainWindowTest::guideMenuItemTogglesFlagAndCheckMark() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // A value that is neither 0 nor 1 is the starting point, so the first toggle must lead to 1
    // and not to some arithmetic on 7.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("7"));
    const QByteArray before = FileBytes(folder.stampIni());
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(!form.N15->isChecked());

    // Through the menu action, as the user does it.
    const struct {
        int flag;
        bool checked;
    } expected[] = {{1, true}, {0, false}, {1, true}, {0, false}};
    for (const auto& step : expected) {
        form.N15->trigger();
        QCOMPARE(program::ProgramOptions.ShowGuideMessage, step.flag);
        QCOMPARE(form.N15->isChecked(), step.checked);
        // Saved at once, the key alone: every other byte stays.
        QByteArray expectedFile = before;
        // Each step starts again from the original bytes and swaps this one value. A save that
        // touched another key, a line ending or the order of the keys would fail the comparison.
        expectedFile.replace(QByteArray("MSG=7"), "MSG=" + QByteArray::number(step.flag));
        QCOMPARE(FileBytes(folder.stampIni()), expectedFile);
    }
    QVERIFY(fake.fake.shown.empty());
}

void MainWindowTest::exitStoresTheOuterGeometry_data() {
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
}

void MainWindowTest::exitStoresTheOuterGeometry() {
    QFETCH(bool, viaMenu);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // The stored flag is 1, so the single toggle further down makes it 0, and the last check can
    // tell that the exit did not write the old value back.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("1"));
    TForm1 form;
    QVERIFY(StartForm(form));
    form.move(33, 44);
    form.resize(210, 250);
    form.N15->trigger(); // saved at once, and the exit leaves it so
    // Taken while the window is still shown, as the reference for the four stored values. It is
    // the outer frame, so storing the inner size would fail wherever the window manager draws a
    // border.
    const QRect outer = form.frameGeometry();
    QCOMPARE(outer.topLeft(), QPoint(33, 44));

    if (viaMenu)
        form.Exit1->trigger();
    else
        QTest::mouseClick(form.Button1, Qt::LeftButton);

    QVERIFY(!form.isVisible());
    QVERIFY(fake.fake.shown.empty());
    const QString ini = folder.stampIni();
    // Compared with no scale factor, which holds on a screen at 100 %.
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosLeft), QString::number(outer.x()));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosTop), QString::number(outer.y()));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosWidth),
             QString::number(outer.width()));
    QCOMPARE(ReadKey(ini, keys::SectionPosition, keys::KeyFPosHeight),
             QString::number(outer.height()));
    QCOMPARE(ReadKey(ini, keys::SectionPar, keys::KeyShowGuideMessage), QStringLiteral("0"));
}

// The settings hold the window's size in screen pixels, as the seal box is
// measured: on a scaled screen (app.tst_main_window.scaled, at 200 %) the
// window opens at the stored size, not at that many logical pixels with the
// seal small in white space, and once fitted and stored it opens again at
// the fitted size. At 100 % the two are the same pixels.
void MainWindowTest::opensAtTheSizeItKeeps() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // The fixture's seal gives the fitting a real box to work with, and the size written next is
    // far larger than that box needs.
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosWidth, QStringLiteral("640"));
    WriteKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosHeight, QStringLiteral("700"));
    // Kept outside the block, because the first form must be gone before the second one opens from
    // the same file.
    QSize fitted;
    QRect box;
    {
        TForm1 form;
        QVERIFY(StartForm(form));
        const qreal ratio = form.devicePixelRatioF();
        // Qt measures in logical pixels and the file in screen pixels. At a ratio of 2 the stored
        // 640 x 700 must open as 320 x 350, while windowWidth and windowHeight still report 640
        // and 700.
        QCOMPARE(form.frameGeometry().size(), QSize(qRound(640 / ratio), qRound(700 / ratio)));
        QCOMPARE(form.windowWidth(), 640);
        QCOMPARE(form.windowHeight(), 700);

        form.FitMainWindow();
        // Shows that the fitting really shrank the window; without that, the comparison with the
        // second form could pass on the unfitted size.
        QVERIFY(form.height() < 700 / ratio);
        fitted = form.size();
        box = form.PaintBox1->geometry();
        form.Exit1->trigger();
        QVERIFY(!form.isVisible());
        // The way back from logical to screen pixels: at a ratio of 2, a frame 180 high is stored
        // as 360. Leaving out the factor would halve the window at each start.
        QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosHeight),
                 QString::number(qRound(form.frameGeometry().height() * ratio)));
    }
    // Reads what the first form stored on exit. Size and box must be equal to the pixel, so no
    // rounding may creep in from one run to the next.
    TForm1 again;
    QVERIFY(StartForm(again));
    QCOMPARE(again.size(), fitted);
    QCOMPARE(again.PaintBox1->geometry(), box);
}

void MainWindowTest::exitThatCannotWriteKeepsTheWindowOpen() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    // A folder where the file should be: no write can succeed, not even as root.
    QVERIFY(QFile::remove(folder.stampIni()));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("STAMP.INI")));

    // The click returns although the exit failed, and the form must still be on screen afterwards.
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QVERIFY(form.isVisible());
    const QStringList errors = fake.fake.texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("STAMP.INI")), qPrintable(errors[0]));
    // After the error the user was asked whether to quit all the same; the
    // fake's empty queue answered Cancel.
    QCOMPARE(fake.fake.texts(Kind::Confirm), QStringList{QuitQuestion()});
    // The fake counts a question that found no queued answer, so this also shows that the user was
    // asked just once.
    QCOMPARE(fake.fake.unanswered, 1);
}

// Each comma-separated answer stands for one attempt to leave: "cancel,ok" tries twice in the same
// process, which also shows that a refused exit can be repeated.
void MainWindowTest::exitThatCannotWriteMayQuitWithoutTheGeometry_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("answers");
    QTest::newRow("full disk, button, OK")
        << QStringLiteral("full disk") << QStringLiteral("button") << QStringLiteral("ok");
    QTest::newRow("full disk, menu, Cancel then OK")
        << QStringLiteral("full disk") << QStringLiteral("menu") << QStringLiteral("cancel,ok");
    QTest::newRow("full disk, close, Cancel")
        << QStringLiteral("full disk") << QStringLiteral("close") << QStringLiteral("cancel");
    QTest::newRow("full disk, close, OK")
        << QStringLiteral("full disk") << QStringLiteral("close") << QStringLiteral("ok");
    QTest::newRow("read-only, button, Cancel then OK")
        << QStringLiteral("read-only") << QStringLiteral("button") << QStringLiteral("cancel,ok");
    QTest::newRow("read-only, menu, OK")
        << QStringLiteral("read-only") << QStringLiteral("menu") << QStringLiteral("ok");
    QTest::newRow("read-only, close, Cancel")
        << QStringLiteral("read-only") << QStringLiteral("close") << QStringLiteral("cancel");
}

// 終了 and a close when STAMP.INI cannot be written, in a child process:
// one whose files cannot grow (a full disk), or one that may not write the
// read-only file (as uid 65534 when the tests run as root, who may write
// any file). The error is shown, then the question; OK quits without the
// geometry, Cancel keeps the window, and the file stays as it was.
void MainWindowTest::exitThatCannotWriteMayQuitWithoutTheGeometry() {
    QFETCH(QString, fault);
    QFETCH(QString, way);
    QFETCH(QString, answers);
    WorkFolder folder;
    // A real settings file has to be there: the disk limit is taken from its length, and its bytes
    // are compared at the end.
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QByteArray before = FileBytes(folder.stampIni());
    const QByteArray stamp = QFile::encodeName(folder.stampIni());

    // The path of the helper program is compiled in as a macro. A separate process is needed
    // because the file size limit and the change of user would otherwise hit the test itself.
    QStringList command{QStringLiteral(EXIT_PROBE)};
    // 1 GiB, far above the size of a settings file, so in the read-only case the limit plays no
    // part.
    qint64 limit = qint64(1) << 30;
    QString reason = QString::fromUtf8("（ファイルが大きすぎます）");
    if (fault == QLatin1String("full disk")) {
        // Half the present length, so that writing the file out in full must run into the limit.
        limit = before.size() / 2;
    } else {
        QCOMPARE(::chmod(stamp.constData(), 0444), 0);
        reason = QString::fromUtf8("（書き込む権限がありません）");
        // Root may write despite the mode 0444, so the fault would not occur; the probe is then
        // started as another user.
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            QVERIFY2(!setpriv.isEmpty(), "running as root needs setpriv (util-linux)");
            // The other user may read the folder and the file, and change
            // neither.
            QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
            // setpriv goes in front of the probe's own command and runs it with the changed ids.
            // Clearing the groups matters too, since a group kept from root could still grant
            // access.
            command =
                QStringList{setpriv, QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                command;
        }
    }
    QProcess probe;
    // The folder is not among the probe's arguments, so it reaches the probe as its working
    // directory.
    probe.setWorkingDirectory(folder.path());
    probe.start(command.first(),
                command.mid(1) + QStringList{QString::number(limit), way, answers});
    QVERIFY(probe.waitForFinished(60000));
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // Checked before the exit code, which means something only when the process ended by itself
    // and did not crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, qPrintable(err));
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    // The canonical path, because the folder may be reached through a symbolic link while a
    // process learns its working directory with links resolved.
    const QString error = QStringLiteral("error ") + QDir(folder.path()).canonicalPath() +
                          QString::fromUtf8("/STAMP.INI に書き込めません") + reason;
    QStringList expected;
    // Three lines for each attempt. For "cancel,ok" that makes six: error, question, open, then
    // error, question, ended.
    for (const QString& answer : answers.split(u',')) {
        expected << error << QStringLiteral("confirm ") + QuitQuestion()
                 << (answer == QLatin1String("ok") ? QStringLiteral("ended")
                                                   : QStringLiteral("open"));
    }
    QCOMPARE(lines, expected);
    QCOMPARE(FileBytes(folder.stampIni()), before);
    // Nothing left behind beside the file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("STAMP.INI")});
}

// Two starting sizes, with one and the same result expected: the fitting must bring the window to
// its size from either of them.
void MainWindowTest::designerCommandBacksUpReloadsAndFits_data() {
    QTest::addColumn<QSize>("sizeBefore");
    QTest::newRow("small window") << QSize(90, 120);
    QTest::newRow("large window") << QSize(400, 380);
}

void MainWindowTest::designerCommandBacksUpReloadsAndFits() {
    QFETCH(QSize, sizeBefore);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString ini = folder.stampIni();
    // Before the start, so the stored position is in the file when the form first loads it.
    WriteStoredPosition(ini);
    TForm1 form;
    QVERIFY(StartForm(form));
    // Moves the window off the stored position; the return to (70, 80) afterwards is then the
    // command's doing.
    form.move(300, 200);
    form.resize(sizeBefore);
    // The seal changes on disk while the window still shows the old one.
    WriteChangedSeal(ini);
    // Taken after the change on disk. The backup has to equal these bytes, so it must be a copy of
    // the file and not of the settings the window still holds.
    const QByteArray onDisk = FileBytes(ini);
    QVERIFY(form.N15->isChecked());

    QByteArray backupWhileOpen;
    // The backup is read while the designer is open, which shows that it was made before the
    // dialog. Rejecting the dialog saves nothing, so the reload checked below works on what
    // WriteChangedSeal wrote.
    ModalDriver<TForm12> designer([&](TForm12& dialog) {
        backupWhileOpen = FileBytes(folder.file(QStringLiteral("TEMP.INI")));
        dialog.reject();
    });
    form.N22->trigger();

    QVERIFY(designer.appeared());
    QCOMPARE(backupWhileOpen, onDisk);
    VerifyReloadedAndFitted(form);
}

void MainWindowTest::designerCommandGoesOnWhenTheBackupFails() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString ini = folder.stampIni();
    WriteStoredPosition(ini);
    TForm1 form;
    QVERIFY(StartForm(form));
    form.move(300, 200);
    form.resize(QSize(400, 380));
    WriteChangedSeal(ini);
    const QByteArray onDisk = FileBytes(ini);
    // A folder in the backup's place: the copy is refused, even for root.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("TEMP.INI")));

    // Starts with a text of its own, so a designer that did not open looks different from one that
    // opened without a message.
    QStringList messagesWhenOpened{QStringLiteral("<designer never opened>")};
    ModalDriver<TForm12> designer([&](TForm12& dialog) {
        // Read as the designer opens: the user has been told of the failed copy by then. The same
        // list after the command shows that no further message followed.
        messagesWhenOpened = fake.fake.texts(Kind::Message);
        dialog.reject();
    });
    form.N22->trigger();

    QVERIFY(designer.appeared());
    QVERIFY(!designer.leftOpen());
    QCOMPARE(messagesWhenOpened, QStringList{QStringLiteral("API FileCopy Error")});
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{QStringLiteral("API FileCopy Error")});
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList{});
    // The folder in the way is neither removed nor replaced.
    QVERIFY(QFileInfo(folder.file(QStringLiteral("TEMP.INI"))).isDir());
    QCOMPARE(FileBytes(ini), onDisk);
    // The reload, check mark and fitting still ran.
    VerifyReloadedAndFitted(form);
}

void MainWindowTest::damagedColourShowsErrorAndStillAsksForPassword() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString ini = folder.stampIni();
    WriteKey(ini, keys::SectionPar, keys::KeyStartupPasswordCheck, QStringLiteral("1"));
    WriteKey(ini, keys::SectionPar, keys::KeyPenColor, QStringLiteral("dark"));

    // Starts at -1, so a prompt that did not appear is not taken for one that came before any
    // error.
    int errorsBeforePrompt = -1;
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        errorsBeforePrompt = int(fake.fake.texts(Kind::Error).size());
        // At this moment the main window is not yet on screen, so the prompt has no visible
        // parent.
        QVERIFY(!dialog.parentWidget() || !dialog.parentWidget()->isVisible());
        dialog.Password->setText(QStringLiteral("lanterns"));
        QTest::keyClick(dialog.Password, Qt::Key_Return);
    });
    TForm1 form;
    // Called directly to see its result: with the password accepted it reports that the start may
    // go on.
    QVERIFY(form.FormShow());
    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    // The error comes first and the prompt second; a bad colour must not be a way around the
    // password.
    QCOMPARE(errorsBeforePrompt, 1);
    QCOMPARE(fake.fake.texts(Kind::Error),
             QStringList{QStringLiteral("'dark' は整数ではありません\r（[Par] の ﾍﾟﾝｶﾗｰ）")});
    // The flag was read in spite of the damaged key beside it.
    QCOMPARE(program::ProgramOptions.StartupPasswordCheck, 1);
}

void MainWindowTest::damagedColourWithoutCheckOpensWithEveryOtherKey() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    const QString ini = folder.stampIni();
    // Paired by position with the values below. Two of them are damaged: the pen colour at index 2
    // is a word and the font colour at index 7 is present but empty.
    const QList<std::pair<const char16_t*, const char16_t*>> keys{
        {keys::SectionPosition, keys::KeyFrameRight},
        {keys::SectionPar, keys::KeyChamfer},
        {keys::SectionPar, keys::KeyPenColor},
        {keys::SectionPar, keys::KeyPenWidth},
        {keys::SectionPar, keys::KeyLineKind},
        {keys::SectionFormat, keys::KeyFontName},
        {keys::SectionFormat, keys::KeyFontSize},
        {keys::SectionFormat, keys::KeyFontColor},
        {keys::SectionCharacters, u"11"}};
    const QStringList values{QStringLiteral("50"), QStringLiteral("4"), QStringLiteral("dark"),
                             QStringLiteral("3"),  QStringLiteral("1"), QStringLiteral("ＭＳ 明朝"),
                             QStringLiteral("20"), QString(),           QStringLiteral("印")};
    for (qsizetype i = 0; i < keys.size(); ++i)
        WriteKey(ini, keys[i].first, keys[i].second, values[i]);
    const QByteArray before = FileBytes(ini);

    ModalDriver<TForm5> prompt([](TForm5& dialog) { dialog.reject(); }, 300);
    TForm1 form;
    QVERIFY(StartForm(form));
    // Gives a prompt that might be posted to the event loop time to show up before its absence is
    // checked.
    QTest::qWait(50);
    QVERIFY(!prompt.appeared());
    // Both faults are reported in a single dialog, joined by a CR, each with its section and key.
    QCOMPARE(fake.fake.texts(Kind::Error),
             QStringList{QStringLiteral("'dark' は整数ではありません\r（[Par] の ﾍﾟﾝｶﾗｰ）\r"
                                        "'' は整数ではありません\r（[書式] の FontColor）")});
    // Every other key is in force; the two colours have their defaults.
    const SealSettings& seal = program::CurrentSeal;
    QCOMPARE(seal.FrameRight, 50);
    QCOMPARE(seal.Chamfer, 4);
    QCOMPARE(seal.PenWidth, 3);
    QCOMPARE(seal.LineKind, 1);
    QCOMPARE(seal.FontName, QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(seal.FontSize, 20);
    QCOMPARE(seal.cell(1, 1), QStringLiteral("印"));
    QCOMPARE(seal.PenColor, clRed);
    QCOMPARE(seal.FontColor, clRed);
    // Loading does not repair the file: the damaged texts stay in it until something is saved.
    QCOMPARE(FileBytes(ini), before);
    QVERIFY(form.isVisible());

    // 角印機能設定 and OK with nothing changed: every key keeps its value,
    // the two colours the text the file held.
    ModalDriver<TForm12> designer([](TForm12& dialog) { dialog.Button6->click(); });
    form.N22->trigger();
    QVERIFY(designer.appeared());
    QVERIFY(!designer.leftOpen());
    // The colours are red in memory, yet a save with no change must not put red in the file. For
    // index 7 the expected value is a null string, which compares equal to the empty text read
    // back.
    for (qsizetype i = 0; i < keys.size(); ++i)
        QCOMPARE(ReadKey(ini, keys[i].first, keys[i].second), values[i]);
}

void MainWindowTest::helpShowsTheFiveLineMessage() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    form.Help1->trigger();
    // Five pieces joined by CR, the fourth of them empty, which makes the blank line. Hence the
    // four CRs counted below.
    const QString expected =
        QStringList{
            QStringLiteral("\u3000\u3000\u3000\u3000\u3000\u3000■■■ \u3000Sealora－Ⅴ（角印） ■■■"),
            QStringLiteral(
                "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000(Ver3.0)2019.01.08"),
            QStringLiteral("■Sealora－Ⅴ（以下本ソフトと言う）は") +
                QStringLiteral("Sealora開発チーム") + QStringLiteral("が開発したソフトです。"),
            QString(),
            QStringLiteral(
                "■ツール「ガイドメッセージ」のメニューでチェックを入れて、「押印」ボタンを押すと、"
                "エクセルやワードなどでの具体的使い方を説明したガイドが表示されます。")}
            .join(QLatin1Char('\r'));
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{expected});
    QCOMPARE(HelpMessage().count(QLatin1Char('\r')), 4);
    QVERIFY(HelpMessage().contains(QStringLiteral("Sealora開発チーム")));
}

// "使い方" opens a window of its own, modal, that names the menu items it
// explains with the menus' own texts; ヘルプ stays the last item.
void MainWindowTest::usageWindowComesJustBeforeTheAboutBox() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    // Read in menu order, so that the last two places can be checked by position.
    const QList<QAction*> items = form.Edit1->actions();
    QCOMPARE(items.last(), form.Help1);
    QCOMPARE(items[items.size() - 2], form.UsageAction);
    QCOMPARE(form.UsageAction->text(), QStringLiteral("使い方"));

    QString shown;
    // These start out false and empty and are filled in while the window is open; after it closes
    // there would be nothing left to ask.
    bool modal = false;
    QString caption;
    bool centred = false;
    ModalDriver<UsageWindow> usage([&](UsageWindow& window) {
        modal = window.isModal();
        const QPoint off =
            window.frameGeometry().center() - window.screen()->availableGeometry().center();
        // The centre of a rectangle with an even side is rounded to a whole pixel, so up to two
        // pixels in total are let through.
        centred = off.manhattanLength() <= 2;
        caption = window.windowTitle();
        shown = window.Text->toPlainText();
        QTest::mouseClick(window.Button1, Qt::LeftButton);
    });
    form.UsageAction->trigger();
    QVERIFY(usage.appeared());
    QVERIFY(!usage.leftOpen());
    QVERIFY(modal);
    QVERIFY(centred);
    QCOMPARE(caption, QStringLiteral("使い方"));
    QVERIFY(fake.fake.shown.empty());
    for (const char* heading :
         {"■ はじめての印", "■ 押印", "■ PDFに押印", "■ 「ﾂｰﾙ」のスイッチと設定"})
        QVERIFY2(shown.contains(QString::fromUtf8(heading)), heading);
    QVERIFY(shown.contains(QStringLiteral("小さな赤い四角")));
    // Someone who has not set a password yet must be able to find the initial one here; the text
    // is checked against the program's own value.
    QVERIFY(shown.contains(InitialPassword()));
    // The captions are taken from the live menu actions and not repeated here. If an item is
    // renamed and the usage text is not, the loop below fails and prints the caption that is no
    // longer found.
    QList<QAction*> named = form.SealKindMenu->actions();
    named << form.N7 << form.N8 << form.SaveImageAction << form.StampPdfAction
          << form.SealListAction << form.N22 << form.N6 << form.N15 << form.TransparentStampAction
          << form.HighResolutionStampAction << form.SealKindMenu->menuAction()
          << form.RoundDesignerAction << form.DateDesignerAction;
    for (QAction* action : named)
        QVERIFY2(shown.contains(action->text()), qPrintable(action->text()));
}

void MainWindowTest::tabMovesThroughTheControlsInOrder_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("opening"); // the control with the focus when the window opens
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("reached"); // after each Tab, back to the opening control
    QTest::newRow("main window") << QStringLiteral("TForm1") << QStringLiteral("BitBtn1 押印")
                                 << false
                                 << QStringList{QStringLiteral("Button1 終了"),
                                                QStringLiteral("BitBtn1 押印")};
    // With two controls, both directions lead through the same sequence, so the expected list
    // equals the one above.
    QTest::newRow("main window, backwards")
        << QStringLiteral("TForm1") << QStringLiteral("BitBtn1 押印") << true
        << QStringList{QStringLiteral("Button1 終了"), QStringLiteral("BitBtn1 押印")};
    QTest::newRow("password dialog")
        << QStringLiteral("TForm3") << QStringLiteral("Password") << false
        << QStringList{QStringLiteral("Edit1"),        QStringLiteral("Edit2"),
                       QStringLiteral("Button1 ﾍﾙﾌﾟ"), QStringLiteral("Button2 ｷｬﾝｾﾙ"),
                       QStringLiteral("Button3 OK"),   QStringLiteral("Password")};
    // The forward list run backwards, again ending on the control that had the focus at first, so
    // the ring is closed in this direction too.
    QTest::newRow("password dialog, backwards")
        << QStringLiteral("TForm3") << QStringLiteral("Password") << true
        << QStringList{QStringLiteral("Button3 OK"),   QStringLiteral("Button2 ｷｬﾝｾﾙ"),
                       QStringLiteral("Button1 ﾍﾙﾌﾟ"), QStringLiteral("Edit2"),
                       QStringLiteral("Edit1"),        QStringLiteral("Password")};
    QTest::newRow("guide") << QStringLiteral("TForm9")
                           << QStringLiteral("CheckBox1 今後このメッセージは表示しない。") << false
                           << QStringList{
                                  QStringLiteral("Button1 ＯＫ"),
                                  QStringLiteral("CheckBox1 今後このメッセージは表示しない。")};
}

void MainWindowTest::tabMovesThroughTheControlsInOrder() {
    QFETCH(QString, window);
    QFETCH(QString, opening);
    QFETCH(bool, backwards);
    QFETCH(QStringList, reached);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // One owner for three kinds of window, so the steps after the opening are shared by all rows.
    std::unique_ptr<QWidget> form;
    if (window == QLatin1String("TForm1")) {
        // Held under its own type until StartForm has run, which needs a TForm1, and only then
        // handed to the common pointer.
        auto main = std::make_unique<TForm1>();
        QVERIFY(StartForm(*main));
        form = std::move(main);
    } else {
        if (window == QLatin1String("TForm3"))
            form = std::make_unique<TForm3>();
        else
            form = std::make_unique<TForm9>(nullptr);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    form->activateWindow();
    // Only an active window has a focus widget; without this wait the first comparison could see
    // no focus at all.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The first control of the tab order has the focus when the window opens.
    QTRY_COMPARE(Describe(QApplication::focusWidget()), opening);

    QStringList seen;
    for (qsizetype i = 0; i < reached.size(); ++i) {
        // Shift+Tab reaches Qt as the key Backtab with the Shift modifier, so both are sent. The
        // key goes to whichever control has the focus now, which makes each step build on the one
        // before.
        QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        seen << Describe(QApplication::focusWidget());
    }
    // Compared as a whole list, so a failure shows the first control that is out of order.
    QCOMPARE(seen, reached);
    // Tab only moved the focus.
    QVERIFY(form->isVisible());
    QVERIFY(fake.fake.shown.empty());
}

void MainWindowTest::storedGeometryIsBroughtOntoTheScreen_data() {
    QTest::addColumn<QStringList>("stored"); // FPos_Left, _Top, _Width, _Height
    QTest::addColumn<QRect>("exact");        // the frame expected, or null: anywhere on screen
    const QString intMax = QStringLiteral("2147483647");
    const QString intMin = QStringLiteral("-2147483648");
    // Without a third argument the rectangle is null, and the test then asks only that the window
    // be usable and not where it stands.
    const auto row = [](const char* name, QStringList stored, QRect exact = QRect()) {
        QTest::newRow(name) << stored << exact;
    };
    // Values a screen can show stay exactly as stored.
    row("ordinary", {"70", "80", "200", "250"}, QRect(70, 80, 200, 250));
    row("at the origin", {"0", "0", "158", "158"}, QRect(0, 0, 158, 158));
    // This frame reaches 800 across and 600 down, so on a smaller desktop it would no longer lie
    // wholly on the screen.
    row("far right and low", {"500", "400", "300", "200"}, QRect(500, 400, 300, 200));
    // A size of 0 or less is replaced by the default of 158 for that side alone; the position and
    // the other side keep their stored values.
    row("width 0", {"60", "100", "0", "158"}, QRect(60, 100, 158, 158));
    row("width -1", {"60", "100", "-1", "158"}, QRect(60, 100, 158, 158));
    row("height -100", {"60", "100", "158", "-100"}, QRect(60, 100, 158, 158));
    row("both sizes INT_MIN", {"60", "100", intMin, intMin}, QRect(60, 100, 158, 158));
    // At these limits, adding a size to a position overflows an int, so the rows also exercise the
    // arithmetic that places the window.
    row("sizes INT_MAX", {"60", "100", intMax, intMax});
    row("left and top INT_MAX", {intMax, intMax, "158", "158"});
    row("left and top INT_MIN", {intMin, intMin, "158", "158"});
    row("left and top -1", {"-1", "-1", "158", "158"});
    row("everything INT_MAX", {intMax, intMax, intMax, intMax});
    row("everything INT_MIN", {intMin, intMin, intMin, intMin});
    row("everything 0", {"0", "0", "0", "0"});
}

void MainWindowTest::storedGeometryIsBroughtOntoTheScreen() {
    QFETCH(QStringList, stored);
    QFETCH(QRect, exact);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // In the order of the texts in each row: left, top, width, height.
    const char16_t* const keysInOrder[] = {keys::KeyFPosLeft, keys::KeyFPosTop, keys::KeyFPosWidth,
                                           keys::KeyFPosHeight};
    for (int i = 0; i < 4; ++i)
        WriteKey(folder.stampIni(), keys::SectionPosition, keysInOrder[i], stored[i]);
    const QByteArray before = FileBytes(folder.stampIni());

    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.isVisible());
    QVERIFY(fake.fake.shown.empty());

    // The area of all screens together, less what panels and docks take up; a position on a second
    // screen counts as visible.
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    const QRect frame = form.frameGeometry();
    // Puts the frame and the desktop into the failure text, since a bare false would not tell
    // which side was wrong.
    const QString where = QStringLiteral("frame %1,%2 %3x%4 on %5,%6 %7x%8")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(desktop.x())
                              .arg(desktop.y())
                              .arg(desktop.width())
                              .arg(desktop.height());
    if (!exact.isNull())
        QVERIFY2(frame == exact, qPrintable(where));
    QVERIFY2(frame.width() > 0 && frame.height() > 0, qPrintable(where));
    QVERIFY2(frame.width() <= desktop.width() && frame.height() <= desktop.height(),
             qPrintable(where));
    // Reachable: the top edge (the title bar) on the desktop, and a good
    // part of the window to take hold of.
    QVERIFY2(frame.top() >= desktop.top() && frame.top() <= desktop.bottom(), qPrintable(where));
    // At least 40 pixels each way must be visible, or the whole side when the window is smaller
    // than that. A frame 158 wide may thus hang off the edge with up to 118 pixels.
    const QRect visible = frame.intersected(desktop);
    QVERIFY2(visible.width() >= std::min(frame.width(), 40) &&
                 visible.height() >= std::min(frame.height(), 40),
             qPrintable(where));
    // The values the window reports are the ones it took.
    QCOMPARE(QRect(form.windowLeft(), form.windowTop(), form.windowWidth(), form.windowHeight()),
             frame);
    // Loading leaves the stored values in the file as they were.
    QCOMPARE(FileBytes(folder.stampIni()), before);
}

// Repeated kills leave a save's temporaries behind; the start removes those
// that are provably orphaned (their process is gone), and nothing else.
void MainWindowTest::startRemovesOnlyOrphanedTemporaries() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    QVERIFY(ended.waitForStarted(10000));
    // Read while the process is still known, because QProcess reports 0 once it has finished. The
    // wait that follows also collects the ended child, without which its id would still count as
    // in use.
    const qint64 gone = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    QVERIFY(gone > 0);
    // The number after the name is the id of the process that made the file, and this is what
    // decides between orphan and live. Two files of the same dead process show that the last
    // number makes no difference.
    const QStringList orphans{QStringLiteral(".sealora-%1-0.tmp").arg(gone),
                              QStringLiteral(".sealora-%1-7.tmp").arg(gone)};
    // Of a live process (this one's parent), and the user's own files.
    const QStringList kept{QStringLiteral(".sealora-%1-0.tmp").arg(getppid()),
                           QStringLiteral("STAMP.INI"), QStringLiteral("STAMP.INI.Backup")};
    // All five get the same content, so the start can tell them apart by name alone.
    for (const QString& name : orphans + kept) {
        QFile file(folder.file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Par]\r\n");
    }

    TForm1 form;
    QVERIFY(StartForm(form));

    QStringList expected = kept;
    expected.sort();
    // Hidden files are listed as well, because the temporaries begin with a dot and would
    // otherwise be missing from both outcomes.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    QVERIFY(fake.fake.shown.empty());
}

// A journal the start cannot match with the settings file (here one of the
// older format, which holds the new bytes alone) is removed, the file stays
// as it is, and the user is told.
void MainWindowTest::startSaysThatItDiscardedAJournal() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QTemporaryDir state;
    QVERIFY(state.isValid());
    // The variable holds for the whole process, so the old value is kept and put back on each way
    // out, including the early return of a failed check. The guard is declared after the temporary
    // folder and so runs before that folder is deleted.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });
    const QString ini = folder.stampIni();
    // Writes the settings file before its inode is read below, since a save that replaces the file
    // would change the number.
    WriteKey(ini, keys::SectionPosition, keys::KeyFrameRight, QStringLiteral("50"));
    const QByteArray before = FileBytes(ini);
    const QString journals = state.filePath(QStringLiteral("sealora"));
    QVERIFY(QDir().mkdir(journals));
    // Readable by the owner alone, the mode suited to a private state folder, whatever the umask
    // of the test run.
    QCOMPARE(chmod(QFile::encodeName(journals).constData(), 0700), 0);
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(ini).constData(), &st), 0);
    // The journal is named after the device and inode of the settings file, both in hexadecimal,
    // and so belongs to that file and not to its path. A wrong number here would leave the journal
    // unnoticed.
    QFile journal(journals + QStringLiteral("/%1-%2.journal")
                                 .arg(quint64(st.st_dev), 0, 16)
                                 .arg(quint64(st.st_ino), 0, 16));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    // Eight bytes of mark and 56 zero bytes make a 64-byte head; the bytes of the interrupted save
    // follow directly.
    journal.write(QByteArray("SLRJNL01") + QByteArray(56, '\0') + "[Par]\r\nKTX=9\r\n");
    // Closed before the form starts, so that the buffered bytes are on disk when the start looks
    // for them.
    journal.close();

    TForm1 form;
    QVERIFY(StartForm(form));

    QCOMPARE(fake.fake.texts(Kind::Message),
             QStringList{ini + QStringLiteral(" への中断された保存を破棄しました（古い版の記録で、"
                                              "ファイルと照合できません）")});
    QCOMPARE(FileBytes(ini), before);
    // The value from the settings file, not something taken over from the journal.
    QCOMPARE(program::CurrentSeal.FrameRight, 50);
    QVERIFY(!journal.exists());
}

// Supplies main and the application object. The class is already declared, so a test may still be
// defined below; the moc output is included last, as a class with Q_OBJECT in a .cpp file
// requires.
QTEST_MAIN(MainWindowTest)
// The ✕ that a window manager draws on the title bar closes the window
// without 終了: the geometry is stored all the same, and a refused write
// keeps the window open with the error shown, as 終了 does.
void MainWindowTest::closingTheWindowStoresTheGeometry() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    {
        TForm1 form;
        QVERIFY(StartForm(form));
        form.move(111, 122);
        // Changes the size as well as the position, so that none of the four stored values can be
        // right by being left alone.
        form.resize(form.width() + 31, form.height() + 17);
        QTRY_COMPARE(form.frameGeometry().topLeft(), QPoint(111, 122));
        const QRect before = form.frameGeometry();
        // close() returns true only if the form accepts the event, and the form is hidden straight
        // after.
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        const QString expected[] = {QString::number(before.x()), QString::number(before.y()),
                                    QString::number(before.width()),
                                    QString::number(before.height())};
        const char16_t* const fpos[] = {keys::KeyFPosLeft, keys::KeyFPosTop, keys::KeyFPosWidth,
                                        keys::KeyFPosHeight};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, fpos[i]), expected[i]);
        // Shows that the good close asked nothing, and also that the counts in the next block
        // start from an empty record.
        QVERIFY(fake.fake.shown.empty());
    }
    {
        // A second form in its own block, started while the file is still there; the fault is made
        // only after it has loaded.
        TForm1 form;
        QVERIFY(StartForm(form));
        // The folder goes away: the geometry cannot be stored.
        QVERIFY(QFile::remove(folder.stampIni()));
        QVERIFY(QDir(folder.path()).removeRecursively());
        // The form refuses the close event, so close() returns false. No answer was queued, so the
        // fake cancels the question and the window stays.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Error).size(), 1);
        QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Confirm), QStringList{QuitQuestion()});
    }
}

#include "tst_main_window.moc"
