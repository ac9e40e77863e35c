// Stamping: the guide dialog, its check box and the check mark, and the
// image the stamp puts on the clipboard, compared with sealora-render's.
// Also run with QT_SCALE_FACTOR=2: the image keeps one pixel per seal pixel.

#include "app_test_support.h"
#include "tform1.h"
#include "tform9.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <climits>

using namespace sealora;
using namespace sealora::test;

// Presses the stamp button of a real TForm1 and checks what arrives on the clipboard, when the
// guide TForm9 opens, and when a stamp is refused. A test prepares a temporary work folder, starts
// the form on it, presses BitBtn1 and reads the clipboard back; two tests open the guide by itself
// instead. The guide is modal, so its ModalDriver has to exist before the press, or nothing would
// close it. initTestCase makes the reference image once, and init resets the program's global
// options and the clipboard before each test and data row, since both outlive a form.
class StampTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() {
        ResetProgramState();
        QGuiApplication::clipboard()->clear();
    }

    void stampEqualsTheRenderersImage();
    void stampHoldsTheWholeBoxInATinyWindow();
    void boxShowsWhatTheStampCopies();
    void twoStampsGiveTheSameImageAndReplaceText();
    void guideIsShownOnlyForFlagOne_data();
    void guideIsShownOnlyForFlagOne();
    void guideOkAppliesTheCheckBox_data();
    void guideOkAppliesTheCheckBox();
    void guideHasItsTextsAtTheirPlaces();
    void enterOnTheGuideCheckBoxPressesOk();
    void sealTooLargeToStampIsRefusedWithAMessage_data();
    void sealTooLargeToStampIsRefusedWithAMessage();

private:
    // Loaded once by initTestCase; Qt Test runs no test when that fails, so the tests can take it
    // as a valid 105 by 105 image.
    QImage rendered_; // sealora-render's image of the fixture
};

namespace {

QString Cp(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A null image when the clipboard holds none, so a caller that compares two results has to rule
// out null first: two null images are equal.
QImage ClipboardImage() {
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

// The fixture seal in STAMP.INI with the guide off, so a stamp copies at once.
bool WriteFixtureWithoutGuide(const WorkFolder& folder) {
    if (!CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()))
        return false;
    // Written after the copy, which brings the fixture's own flag of 1, and before the form
    // starts, because the form takes its options from the file at its start.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    return true;
}

} // namespace

void StampTest::initTestCase() {
    SetUpApplication();
    // The reference image comes from the command-line renderer, a separate
    // process reading the same file.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString png = out.filePath(QStringLiteral("seal.png"));
    QProcess render;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The suite also runs at scale 2, and the child would inherit that setting; the reference has
    // to be the same in both runs.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    render.setProcessEnvironment(env);
    render.start(QStringLiteral(SEALORA_RENDER_EXE),
                 {QStringLiteral(APP_FIXTURES "/seal.ini"), png});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    QVERIFY(rendered_.load(png));
    QCOMPARE(rendered_.size(), QSize(105, 105));
}

void StampTest::stampEqualsTheRenderersImage() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(program::CurrentSeal.GridSize, QStringLiteral("3"));
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 1);

    ModalDriver<TForm9> guide(
        [](TForm9& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); });
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);

    QVERIFY(guide.appeared());
    QCOMPARE(form.Shape1->brushColour(), QColor(0, 255, 0));
    const QImage stamp = ClipboardImage();
    // Under scale 2 a ratio of 2 would make a pasted seal half as wide; the 105 pixels have to
    // count as 105 units.
    QCOMPARE(stamp.devicePixelRatio(), 1.0);
    QCOMPARE(stamp.size(), QSize(105, 105));
    const QString difference = ImageDifference(stamp, rendered_);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(form.LastStamp().size(), QSize(105, 105));
    // Only an image: no text, no other data the program added.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasImage());
    QVERIFY(!data->hasText());
    QVERIFY(fake.fake.shown.empty());
}

void StampTest::stampHoldsTheWholeBoxInATinyWindow() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteFixtureWithoutGuide(folder));
    TForm1 form;
    QVERIFY(StartForm(form));
    // As small as the window goes: narrower than the box is not allowed
    // (both buttons stay whole), but lower is.
    form.resize(40, 60);
    const qreal ratio = form.devicePixelRatioF();
    // The seal is 105 device pixels high, while the panel's height is in logical units: at scale 2
    // a panel of 50 units is 100 pixels and already too low. The layout follows the resize through
    // the event loop, hence the retry.
    QTRY_VERIFY(form.Panel1->height() * ratio < 105);
    // The box starts above the panel's top edge, so an image taken from the visible part alone
    // would lack rows.
    QVERIFY(form.PaintBox1->y() < 0);

    form.BitBtn1Click();

    const QString difference = ImageDifference(ClipboardImage(), rendered_);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void StampTest::boxShowsWhatTheStampCopies() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteFixtureWithoutGuide(folder));
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.PaintBox1->x() >= 0 && form.PaintBox1->y() >= 0);

    form.BitBtn1Click();

    // The on-screen box, read back at device resolution.
    QImage shown = form.PaintBox1->grab().toImage();
    // The grab covers whole logical units: at scale 2 a box that holds 105 pixels needs 53 units,
    // which is 106 pixels. The cut drops such a spare row and column before the comparison.
    shown = shown.copy(0, 0, 105, 105);
    const QString difference = ImageDifference(shown, ClipboardImage());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void StampTest::twoStampsGiveTheSameImageAndReplaceText() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteFixtureWithoutGuide(folder));
    TForm1 form;
    QVERIFY(StartForm(form));

    QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
    form.BitBtn1Click();
    const QImage first = ClipboardImage();
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasText());
    form.BitBtn1Click();
    const QImage second = ClipboardImage();
    // Without this, two failed stamps would pass as equal.
    QVERIFY(!first.isNull());
    QCOMPARE(first, second);
}

void StampTest::guideIsShownOnlyForFlagOne_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("0") << QStringLiteral("0") << false;
    // Only the exact value 1 opens the guide, so a test for non-zero would fail on this row.
    QTest::newRow("2") << QStringLiteral("2") << false;
}

void StampTest::guideIsShownOnlyForFlagOne() {
    QFETCH(QString, flag);
    QFETCH(bool, shown);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // No seal is written, only the flag, so the form stamps its default seal, 17 by 17 pixels.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, flag);
    TForm1 form;
    QVERIFY(StartForm(form));

    // Stays false when the guide never opens, so one comparison with shown covers both outcomes.
    bool stampOnClipboardWhileGuideOpen = false;
    ModalDriver<TForm9> guide(
        [&](TForm9& dialog) {
            // The guide says the impression is on the clipboard: it is,
            // before the guide opens.
            stampOnClipboardWhileGuideOpen = ClipboardImage().size() == QSize(17, 17);
            dialog.Button1Click();
        },
        shown ? 10000 : 300);
    form.BitBtn1Click();
    // When no guide is expected, the event loop runs a little longer so that one opened late would
    // still be noticed.
    QTest::qWait(shown ? 0 : 50);

    QCOMPARE(guide.appeared(), shown);
    QCOMPARE(stampOnClipboardWhileGuideOpen, shown);
    QCOMPARE(ClipboardImage().size(), QSize(17, 17));
    // A press of OK with the box clear leaves 1 in place, and a value such as 2 is kept as read.
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, flag.toInt());
}

void StampTest::guideOkAppliesTheCheckBox_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("closeWithOk");
    QTest::addColumn<int>("flagAfter");
    QTest::addColumn<bool>("checkMarkAfter");
    QTest::addColumn<QString>("storedAfter"); // ｶﾞｲﾄﾞMSG in STAMP.INI
    const QString absent = QStringLiteral("<absent>");
    // The flag changes, and reaches the file, only when both conditions meet: a ticked box and OK.
    // In the other rows the key is not written, which is what the absent marker stands for.
    QTest::newRow("OK, box clear") << false << true << 1 << true << absent;
    QTest::newRow("OK, box ticked") << true << true << 0 << false << QStringLiteral("0");
    QTest::newRow("closed otherwise, box ticked") << true << false << 1 << true << absent;
}

void StampTest::guideOkAppliesTheCheckBox() {
    QFETCH(bool, tick);
    QFETCH(bool, closeWithOk);
    QFETCH(int, flagAfter);
    QFETCH(bool, checkMarkAfter);
    QFETCH(QString, storedAfter);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.N15->isChecked());

    bool clearOnOpen = false;
    ModalDriver<TForm9> guide([&](TForm9& dialog) {
        clearOnOpen = !dialog.CheckBox1->isChecked();
        // Real mouse presses, so that the dialog's own handling runs; the point 4 pixels from the
        // left edge falls on the check box's indicator.
        if (tick)
            QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton, {},
                              QPoint(4, dialog.CheckBox1->height() / 2));
        if (closeWithOk)
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        else
            dialog.close();
    });
    form.BitBtn1Click();

    QVERIFY(guide.appeared());
    QVERIFY(clearOnOpen);
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, flagAfter);
    QCOMPARE(form.N15->isChecked(), checkMarkAfter);
    QVERIFY(!ClipboardImage().isNull());
    // "今後" holds beyond this run: the box's choice is in the file at once.
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage), storedAfter);
    QVERIFY(fake.fake.shown.empty());

    // The next stamp asks again exactly when the flag is still 1, with the
    // box clear again.
    bool clearAgain = false;
    ModalDriver<TForm9> next(
        [&](TForm9& dialog) {
            clearAgain = !dialog.CheckBox1->isChecked();
            dialog.Button1Click();
        },
        flagAfter == 1 ? 10000 : 300);
    form.BitBtn1Click();
    QTest::qWait(flagAfter == 1 ? 0 : 50);
    // With the flag at 0 the second driver finds no guide and clearAgain keeps its false, so both
    // values equal the same condition.
    QCOMPARE(next.appeared(), flagAfter == 1);
    QCOMPARE(clearAgain, flagAfter == 1);
}

void StampTest::guideHasItsTextsAtTheirPlaces() {
    QAction item(nullptr);
    item.setCheckable(true);
    // The guide takes the menu item whose check mark it clears, so a bare action is enough to open
    // it without the main form.
    TForm9 guide(&item);
    guide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));

    QCOMPARE(guide.windowTitle(), QStringLiteral("Sealo\uFF0D\u2163\u3000押印ガイドメッセージ"));
    QCOMPARE(guide.size(), QSize(437, 266));
    QVERIFY(!guide.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!guide.windowFlags().testFlag(Qt::WindowSystemMenuHint));

    // Places are measured from the dialog's top left corner. The numbers do not follow the reading
    // order: label 10 at y 105 stands between label 6 at 91 and label 7 at 122.
    const struct {
        int number;
        QPoint place;
        const char* text;
    } labels[] = {
        {1, {8, 12}, "■クリップボードに印影を貼り付けました。"},
        {2, {8, 28}, "■カーソルを押印する位置に合わせて、お使いのワープロソフトや表計算ソフトの"},
        {3,
         {8, 43},
         "\u3000「編集」「貼り付け」メニューを選択するか、[Ctrl]キーを押しながら[Ｖ]キーを"},
        {4, {8, 59}, "\u3000押すと印影を貼り付けることができます。"},
        {5, {12, 75}, "■貼り付けた印影を自由な位置に移動したり、透明化するにはワープロや表計算"},
        {6, {8, 91}, "\u3000ソフトの機能を利用します。"},
        {10,
         {8, 105},
         "■エクセルやワードﾞに貼り付ける場合は、印影をクリックした後に「表示」・「ﾂｰﾙﾊﾞｰ」"},
        {7,
         {8, 122},
         "\u3000・「図」で、図のメニューボタンを表示し、｢ﾃｷｽﾄの折り返し」のﾄﾞﾛｯﾌﾟﾀﾞｳﾝﾒﾆｭｰの"},
        {8,
         {8, 137},
         "\u3000｢前面」を選択すると自由な位置に印影を移動でき、また図のメニューボタンの"},
        {9, {8, 153}, "\u3000｢透明な色に設定」機能で印影を透明にすることができます。"},
        {11, {32, 199}, "(★再表示するのは「ﾂｰﾙ｣ﾒﾆｭｰの「押印ｶﾞｲﾄﾞﾒｯｾｰｼﾞ」をｸﾘｯｸして下さい。)"},
    };
    int found = 0;
    for (const auto& expected : labels) {
        const QLabel* label = guide.Labels[expected.number];
        QVERIFY(label);
        QCOMPARE(label->objectName(), QStringLiteral("Label%1").arg(expected.number));
        QCOMPARE(label->text(), Cp(expected.text));
        QCOMPARE(label->mapTo(&guide, QPoint(0, 0)), expected.place);
        // One line each, wholly inside the dialog.
        QVERIFY(label->height() < 24);
        QVERIFY2(label->mapTo(&guide, QPoint(label->width(), 0)).x() <= guide.width(),
                 qPrintable(label->text()));
        ++found;
    }
    QCOMPARE(found, 11);
    QCOMPARE(guide.CheckBox1->text(), QStringLiteral("今後このメッセージは表示しない。"));
    QCOMPARE(guide.CheckBox1->mapTo(&guide, QPoint(0, 0)), QPoint(52, 176));
    QCOMPARE(guide.CheckBox1->size(), QSize(233, 17));
    QVERIFY(!guide.CheckBox1->isChecked());
    QCOMPARE(guide.Button1->text(), QStringLiteral("\uFF2F\uFF2B"));
    QCOMPARE(guide.Button1->mapTo(&guide, QPoint(0, 0)), QPoint(188, 217));
    QCOMPARE(guide.Button1->size(), QSize(76, 24));
}

void StampTest::enterOnTheGuideCheckBoxPressesOk() {
    program::ProgramOptions.ShowGuideMessage = 1;
    QAction item(nullptr);
    item.setCheckable(true);
    item.setChecked(true);
    TForm9 guide(&item);
    bool finished = false;
    connect(&guide, &QDialog::finished, this, [&] { finished = true; });
    guide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    QVERIFY(guide.Button1->isDefault());

    // Ticked, so the press of ＯＫ clears the flag and the check mark.
    guide.CheckBox1->setChecked(true);
    guide.CheckBox1->setFocus();
    // A check box does not use the Return key; the event goes on to the dialog, and QDialog
    // presses its default button.
    QTest::keyClick(guide.CheckBox1, Qt::Key_Return);

    QTRY_VERIFY(finished);
    QVERIFY(!guide.isVisible());
    QCOMPARE(guide.result(), int(QDialog::Accepted));
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);
    QVERIFY(!item.isChecked());
}

void StampTest::sealTooLargeToStampIsRefusedWithAMessage_data() {
    QTest::addColumn<bool>("stampedBefore");
    QTest::addColumn<int>("frameRight");
    QTest::addColumn<int>("frameBottom");
    // The default frame starts at 1: a right edge of 16377 gives a side of
    // 16384, the largest image; one more is too large.
    QTest::newRow("first stamp, too wide") << false << 16378 << 10;
    QTest::newRow("first stamp, too high") << false << 10 << 16378;
    // Adding to INT_MAX would overflow an int, so this row needs a size check that allows for
    // edges of that size.
    QTest::newRow("after a stamp, both") << true << INT_MAX << INT_MAX;
}

void StampTest::sealTooLargeToStampIsRefusedWithAMessage() {
    QFETCH(bool, stampedBefore);
    QFETCH(int, frameRight);
    QFETCH(int, frameBottom);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form; // the guide is on
    QVERIFY(StartForm(form));
    QImage earlier;
    if (stampedBefore) {
        ModalDriver<TForm9> guide([](TForm9& dialog) { dialog.Button1Click(); });
        form.BitBtn1Click();
        earlier = ClipboardImage();
        QVERIFY(!earlier.isNull());
    } else {
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
    }
    const QColor lamp = form.Shape1->brushColour();
    QCOMPARE(lamp, stampedBefore ? QColor(0, 255, 0) : QColor(255, 0, 0));
    program::CurrentSeal.FrameRight = frameRight;
    program::CurrentSeal.FrameBottom = frameBottom;

    // The guide must not open; should it do so, the driver closes it and the test fails instead of
    // hanging.
    ModalDriver<TForm9> guide([](TForm9& dialog) { dialog.Button1Click(); }, 300);
    form.BitBtn1Click();
    QTest::qWait(50);

    QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Message),
             QStringList{Cp("印影が大きすぎるため押印できません。\r"
                            "印影の縦横は16384ピクセル以下にして下さい。")});
    QVERIFY(!guide.appeared());
    QCOMPARE(form.Shape1->brushColour(), lamp);
    // The clipboard keeps what it had.
    if (stampedBefore) {
        QCOMPARE(ClipboardImage(), earlier);
    } else {
        QVERIFY(ClipboardImage().isNull());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier text"));
    }
    // A refusal neither fills nor clears the last stamp: it is null only where no stamp was made
    // before.
    QCOMPARE(form.LastStamp().isNull(), !stampedBefore);
}

QTEST_MAIN(StampTest)
#include "tst_stamp.moc"
