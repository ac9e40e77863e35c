// The designer dialog on the offscreen platform: its layout, its binding to
// the designer state, the preview, and OK / ｷｬﾝｾﾙ on real files.

#include "fake_dialogs.h"
#include "fake_host.h"
#include "fake_pickers.h"
#include "ini_file.h"
#include "qt_pickers.h"
#include "seal_image.h"
#include "settings_file.h"
#include "tform12.h"
#include "up_down.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <limits>
#include <memory>

using namespace sealora;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one read
// alike. Tests that compare two files this way first let WriteSettings create both.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Japanese text arrives through the input method as a committed string,
// which QTest::keyClicks cannot send.
void TypeText(QWidget* widget, const QString& text) {
    // The event carries no composition text, just the commit string. A line edit puts a committed
    // string in place of its selection, or at the caret when nothing is selected, which is why
    // several tests select or move the caret first. sendEvent delivers at once, so the result can
    // be checked on the next line.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Reads the colour from the palette rather than from drawn pixels, so a mark can be checked
// without rendering the box.
QColor BaseOf(const QWidget* w) {
    return w->palette().color(QPalette::Base);
}

// Aqua marks a character box inside the grid and yellow the selected one; a box outside the grid
// that is not selected is white. Edit9 and Edit31 use the same aqua and yellow at opening.
const QColor kAqua(0, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);

} // namespace

// The fixture owns what the dialog works on. DesignerState is built on the seals, the options and
// the folder held here, and the tests go on changing those members afterwards and expect the
// dialog to see it, so init assigns to them in place. The usual order in a test is WriteSettings,
// then Open, then clicks and checks on the form, the state and the files.
class TForm12Test : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run; init deletes the two settings files in it so that no
    // test or data row starts with those of the one before.
    QTemporaryDir dir_;
    QString folder_;
    SealSettings current_;
    SealSettings working_;
    ProgramOptions options_;
    test::FakeHost host_;
    test::FakePickers pickers_;
    // Declared after the members it is built on, so it is also destroyed before them.
    std::unique_ptr<DesignerState> state_;
    std::unique_ptr<ScopedFakeDialogs> dialogs_;

    // Built from folder_ at each call, with no separator added, so folder_ has to end in a slash.
    // A test that changes folder_ moves both paths with it.
    QString StampPath() const { return folder_ + QStringLiteral("STAMP.INI"); }
    QString TempPath() const { return folder_ + QStringLiteral("TEMP.INI"); }

    // A settings file with a seal the preview can show, backed up the way
    // the designer command does before it opens the dialog.
    void WriteSettings(const SealSettings& seal) {
        // A host of its own keeps messages and window positions from saving out of host_, whose
        // message list a later check may expect to be empty.
        test::FakeHost writer;
        SaveSettings(StampPath(), seal, seal, DefaultOptions(), writer);
        // QVERIFY returns from this helper and not from the calling test. If the copy fails the
        // load below is skipped and the test is marked as failed, but its next line still runs.
        QVERIFY(CopySettingsFile(StampPath(), TempPath(), FileUse::Settings, writer));
        // Fills the seal and options that state_ was built on, so this has to come before the
        // dialog opens. Reading the file back also gives current_ the values as loaded, not as
        // passed in.
        LoadSettings(StampPath(), current_, options_, host_);
    }

    // A seal of 100 pixels a side (1 to 100 inclusive) with a 2 by 2 grid and a single character
    // in cell 11. Tests change a field or two of it before passing it to WriteSettings.
    static SealSettings BigSeal() {
        SealSettings s = DefaultSeal();
        s.FrameLeft = 1;
        s.FrameTop = 1;
        s.FrameRight = 100;
        s.FrameBottom = 100;
        s.GridSize = QStringLiteral("2");
        s.FontName = QStringLiteral("ＭＳ 明朝");
        s.FontSize = 24;
        // The default seal holds an ideographic space in each box. Emptying them leaves 株 as the
        // whole text and lets a test tell an untouched box from one that was given a blank.
        for (int c = 1; c <= 6; ++c)
            for (int r = 1; r <= 6; ++r)
                s.cell(c, r) = QString();
        s.cell(1, 1) = QStringLiteral("株");
        return s;
    }

    // Returns null when the window does not appear in time, so each caller checks the pointer
    // before using it. The form works on state_, host_ and pickers_; held in a local variable of
    // the test, it is gone before cleanup resets the state.
    std::unique_ptr<TForm12> Open() {
        auto form = std::make_unique<TForm12>(*state_, host_, pickers_);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

    // Renders the paint box as it would appear, at its full 149 by 150 pixels. Callers cut it down
    // to the size of the expected stamp before comparing the two.
    static QImage Preview(TForm12& form) { return form.PaintBox1->grab().toImage(); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so rows do not
    // inherit edits, messages or scripted answers from one another.
    void init() {
        QVERIFY(dir_.isValid());
        folder_ = dir_.path() + QLatin1Char('/');
        current_ = DefaultSeal();
        working_ = SealSettings();
        options_ = DefaultOptions();
        host_ = test::FakeHost();
        pickers_ = test::FakePickers();
        // Built after the members it is given have been reset, so it starts from the defaults. A
        // test's own settings arrive later through WriteSettings.
        state_ = std::make_unique<DesignerState>(current_, working_, options_, folder_);
        // In place before the test body runs, so a message raised by the dialog is recorded in the
        // fake and can be counted.
        dialogs_ = std::make_unique<ScopedFakeDialogs>();
        QFile::remove(StampPath());
        QFile::remove(TempPath());
    }
    // Takes things down in the reverse of the order in which init built them.
    void cleanup() {
        dialogs_.reset();
        state_.reset();
    }

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
    // Renaming one of the two without the other breaks the pair.
    void layout_data();
    void layout();
    void windowFrame();
    void openingState();
    void typingUpdatesThePreview();
    void previewFollowsTheControls_data();
    void previewFollowsTheControls();
    void clickSelects_data();
    void clickSelects();
    void clickThenTypeReplacesTheCharacter();
    void wheelStepsTheNumberBoxes_data();
    void wheelStepsTheNumberBoxes();
    void gridListOpensOnTheValue();
    void characterBoxesHaveNoLengthLimit();
    void enterWalksTheBoxes_data();
    void enterWalksTheBoxes();
    void gridSizeBox();
    void escapeAndEnterDoNotClose();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void disabledLeftArrowLooksDisabled();
    void halfWidthSoundMarksAreNarrow();
    void okWritesTheFile();
    void refusedWriteKeepsTheDialogOpen();
    void cancelRestoresTheFile();
    void cancelClosesEvenWhenTheRestoredFileIsDamaged();
    void upDownsAndRadioGroups();
    void pickersAreUsed();
    void fontDialogKeepsAnUnchangedFace();
    void committedWordFlowsOnThroughTheBoxes_data();
    void committedWordFlowsOnThroughTheBoxes();
    void compositionAndSingleCharactersStayInTheBox();
    void boxesHoldingSeveralCharactersAreMarked();
    void wholeTextFillsTheGrid();
    void commonSizeInOneStep();
    void untouchedAdditionsChangeNothing();
};

// Each row gives an object name, a rectangle and a caption. Places are relative to the widget's
// own parent, so two rows with overlapping rectangles need not overlap on the screen. A width of 0
// means that just the top-left corner is compared.
void TForm12Test::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    // Buttons and group boxes: place and caption.
    QTest::newRow("Button14") << "Button14" << QRect(366, 22, 22, 21) << "↑";
    QTest::newRow("Button15") << "Button15" << QRect(341, 46, 22, 21) << "←";
    QTest::newRow("Button17") << "Button17" << QRect(394, 44, 22, 21) << "→";
    QTest::newRow("Button16") << "Button16" << QRect(368, 69, 22, 21) << "↓";
    QTest::newRow("Button10") << "Button10" << QRect(396, 70, 61, 20) << "ﾘｾｯﾄ";
    QTest::newRow("Button8") << "Button8" << QRect(6, 6, 40, 19) << "X軸(＋)";
    QTest::newRow("Button2") << "Button2" << QRect(48, 6, 40, 19) << "X軸(-)";
    QTest::newRow("Button3") << "Button3" << QRect(90, 6, 40, 19) << "Y軸(＋)";
    QTest::newRow("Button4") << "Button4" << QRect(132, 6, 40, 19) << "Y軸(-)";
    QTest::newRow("Button13") << "Button13" << QRect(178, 6, 40, 19) << "初期化";
    QTest::newRow("Button5") << "Button5" << QRect(222, 6, 73, 19) << "ｵﾌｾｯﾄ調整";
    QTest::newRow("Button6") << "Button6" << QRect(299, 4, 58, 21) << "OK";
    QTest::newRow("Button7") << "Button7" << QRect(364, 6, 61, 21) << "ｷｬﾝｾﾙ";
    QTest::newRow("Button9") << "Button9" << QRect(356, 16, 67, 20) << "文字ﾌｫﾝﾄ";
    QTest::newRow("Button1") << "Button1" << QRect(356, 39, 69, 20) << "輪郭線色";
    // The bands of the dialog join without gaps: Panel2 ends at 158 where this group starts, 158 +
    // 130 = 288 is the top of Panel5, 288 + 28 = 316 the top of Panel1, and 316 + 30 = 346 the
    // height of the form. Changing one height means moving the bands below it.
    QTest::newRow("GroupBox3") << "GroupBox3" << QRect(0, 158, 523, 130) << "輪郭部詳細設定";
    QTest::newRow("RadioGroup2") << "RadioGroup2" << QRect(153, 14, 59, 74) << "線種";
    QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(216, 13, 58, 74) << "線太さ";
    QTest::newRow("RadioGroup3") << "RadioGroup3" << QRect(279, 12, 72, 74) << "線色";
    QTest::newRow("CheckBox3") << "CheckBox3" << QRect(49, 90, 97, 23) << "文字ﾋﾟｯﾁ自動";
    QTest::newRow("CheckBox2") << "CheckBox2" << QRect(358, 66, 161, 17) << "起動時ﾊﾟｽﾜｰﾄﾞ確認する";
    // Boxes and arrows: place only.
    QTest::newRow("Edit31") << "Edit31" << QRect(366, 46, 25, 20) << QString();
    QTest::newRow("Edit9") << "Edit9" << QRect(341, 102, 23, 20) << QString();
    QTest::newRow("UpDown2") << "UpDown2" << QRect(368, 96, 20, 30) << QString();
    QTest::newRow("Edit1") << "Edit1" << QRect(13, 31, 29, 20) << QString();
    QTest::newRow("UpDown3") << "UpDown3" << QRect(44, 25, 20, 30) << QString();
    QTest::newRow("Edit6") << "Edit6" << QRect(13, 63, 29, 20) << QString();
    QTest::newRow("UpDown4") << "UpDown4" << QRect(44, 58, 20, 30) << QString();
    QTest::newRow("Edit2") << "Edit2" << QRect(153, 96, 29, 20) << QString();
    QTest::newRow("UpDown5") << "UpDown5" << QRect(185, 91, 20, 30) << QString();
    QTest::newRow("Edit7") << "Edit7" << QRect(279, 96, 21, 20) << QString();
    QTest::newRow("UpDown1") << "UpDown1" << QRect(310, 93, 20, 30) << QString();
    QTest::newRow("Panel2") << "Panel2" << QRect(0, 0, 523, 158) << QString();
    QTest::newRow("Panel4") << "Panel4" << QRect(2, 2, 153, 154) << QString();
    // The bottom bar along the bottom edge, below the strip of the whole text.
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 316, 523, 30) << QString();
    QTest::newRow("Panel5") << "Panel5" << QRect(0, 288, 523, 28) << QString();
    QTest::newRow("WholeText") << "WholeText" << QRect(62, 4, 453, 20) << QString();
    QTest::newRow("SealSizeMm") << "SealSizeMm" << QRect(66, 49, 84, 17) << QString();
    // The label takes its size from its caption and font, so the row leaves the size at 0 and the
    // test checks the position and that the caption fits.
    QTest::newRow("WholeTextLabel") << "WholeTextLabel" << QRect(8, 7, 0, 0) << "印の文字";
    QTest::newRow("Bevel2") << "Bevel2" << QRect(157, 6, 168, 146) << QString();
    // Cell 11 sits at the right (x = 296) and column 6 at the left (x = 163 and 164): the columns
    // run from right to left, as in vertical Japanese writing.
    QTest::newRow("Edit25") << "Edit25" << QRect(296, 12, 23, 21) << QString();
    QTest::newRow("Edit41") << "Edit41" << QRect(190, 57, 23, 23) << QString();
    QTest::newRow("Edit3") << "Edit3" << QRect(163, 12, 23, 23) << QString();
    QTest::newRow("Edit46") << "Edit46" << QRect(164, 126, 23, 23) << QString();
    // Labels: top-left corner and caption.
    QTest::newRow("Label10") << "Label10" << QRect(331, 6, 0, 0) << "＜文字位置微調整＞";
    QTest::newRow("Label19") << "Label19" << QRect(392, 108, 0, 0) << "フォントサイズ";
    QTest::newRow("Label20") << "Label20" << QRect(332, 134, 0, 0) << "行・列";
    QTest::newRow("Label2") << "Label2" << QRect(69, 33, 0, 0) << "角印大きさ";
    QTest::newRow("Label3") << "Label3" << QRect(66, 66, 0, 0) << "文字ﾋﾟｯﾁ手動";
    QTest::newRow("Label11") << "Label11" << QRect(211, 101, 0, 0) << "面取りｻｲｽﾞ";
    QTest::newRow("Label6") << "Label6" << QRect(339, 102, 0, 0) << "二重線幅";
}

void TForm12Test::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // The form is built but not shown, so the places checked are those set during construction.
    TForm12 form(*state_, host_, pickers_);
    // Looks the widget up by its object name, so these names are part of what the dialog must
    // keep.
    auto* w = form.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    // A row without a width compares the position alone, because the size of a label depends on
    // the font.
    if (place.width() == 0) {
        QCOMPARE(w->pos(), place.topLeft());
    } else {
        QCOMPARE(w->geometry(), place);
    }
    // Which getter holds the caption depends on the kind of widget. For one that is neither
    // button, group box nor label the caption column is not used.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(b->text(), caption);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        QCOMPARE(g->title(), caption);
    else if (auto* l = qobject_cast<QLabel*>(w))
        QCOMPARE(l->text(), caption);
    // Every label shows its whole caption.
    if (auto* l = qobject_cast<QLabel*>(w))
        QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(caption));
}

void TForm12Test::windowFrame() {
    TForm12 form(*state_, host_, pickers_);
    QCOMPARE(form.windowTitle(), QStringLiteral("角印書式設定"));
    // The specified 523 x 318 and, below the outline group, the whole text.
    QCOMPARE(form.size(), QSize(523, 346));
    // Without a close button or a system menu the title bar offers no way round OK and ｷｬﾝｾﾙ, the
    // two buttons that save or restore the file.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
    // pixelSize gives -1 for a font set in points, so this also proves that the size is fixed in
    // pixels, which the pixel layout depends on.
    QCOMPARE(form.font().pixelSize(), 12);
    // The items of the radio groups, in order.
    const QStringList widths = {QStringLiteral("細"), QStringLiteral("中"), QStringLiteral("太")};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(form.radioItem(form.RadioGroup1, i)->text(), widths[i]);
    QCOMPARE(form.radioItem(form.RadioGroup2, 1)->text(), QStringLiteral("二重"));
    QCOMPARE(form.radioItem(form.RadioGroup3, 3)->text(), QStringLiteral("その他"));
    // The list runs from 1 to 6, so the item at index i reads i + 1; other tests pick a grid size
    // by that index.
    QCOMPARE(form.ComboBox1->count(), 6);
    QCOMPARE(form.ComboBox1->itemText(5), QStringLiteral("6"));
    QVERIFY(form.ComboBox1->isEditable());
    // Four pixels less each way than Panel4, which is 153 by 154.
    QCOMPARE(form.PaintBox1->size(), QSize(149, 150));
    // No push button answers Enter.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
}

// Loads values at the edge of what the controls can show, then checks how the freshly opened
// dialog presents them.
void TForm12Test::openingState() {
    SealSettings seal = BigSeal();
    // A stored kind of 2 is still shown as 二重, the item at index 1, although a click on that item
    // stores 1.
    seal.LineKind = 2;
    seal.LineGap = 4;
    // Not one of the listed line colours, so the last item, その他, must be checked and the colour
    // button enabled.
    seal.PenColor = 0x008000;
    // Above what the size box shows: Edit9 is expected to stop at 50.
    seal.FontSize = 72;
    seal.FrameRight = 10;
    // A small y does not count as on: the automatic pitch box must stay unchecked and the arrows
    // for the manual pitch enabled.
    seal.AutoPitch = QStringLiteral("y");
    seal.Pitch = 0;
    WriteSettings(seal);
    // Switches the row of offset buttons on before the form exists, so the visibility checks below
    // prove that opening hides it again.
    state_->Button5Click(); // shown when the dialog last closed
    auto form = Open();
    QVERIFY(form);

    for (QPushButton* b :
         {form->Button8, form->Button2, form->Button3, form->Button4, form->Button13})
        QVERIFY(!b->isVisible());
    // No cell is selected yet, so there is nothing for the arrow pad to move.
    for (QPushButton* b : {form->Button14, form->Button15, form->Button16, form->Button17})
        QVERIFY(!b->isEnabled());
    for (const CellBox& box : CellBoxes) {
        // A cell number is ten times the column plus the row. With a grid of 2 that leaves columns
        // 1 and 2 with rows 1 and 2.
        const bool active = box.cell == 11 || box.cell == 12 || box.cell == 21 || box.cell == 22;
        QCOMPARE(BaseOf(form->cellBox(box.cell)), active ? kAqua : kWhite);
    }
    QCOMPARE(form->cellBox(11)->text(), QStringLiteral("株"));
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("2"));
    QVERIFY(form->radioItem(form->RadioGroup2, 1)->isChecked());
    QVERIFY(form->radioItem(form->RadioGroup3, 3)->isChecked());
    QVERIFY(form->radioItem(form->RadioGroup1, 0)->isChecked());
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(form->UpDown1->isEnabled());
    QVERIFY(!form->CheckBox3->isChecked());
    QVERIFY(form->UpDown4->isEnabled());
    QCOMPARE(form->Edit1->text(), QStringLiteral("10"));
    QCOMPARE(form->Edit6->text(), QStringLiteral("0"));
    QCOMPARE(form->Edit7->text(), QStringLiteral("4"));
    QCOMPARE(form->Edit9->text(), QStringLiteral("50"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(BaseOf(form->Edit9), kAqua);
    QCOMPARE(BaseOf(form->Edit31), kYellow);
    // The number boxes are changed through their arrows or the wheel, not by typing.
    QVERIFY(form->Edit1->isReadOnly());
}

void TForm12Test::typingUpdatesThePreview() {
    SealSettings seal = BigSeal();
    seal.GridSize = QStringLiteral("2");
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);

    // The preview shows exactly what a stamp of the same seal would put on
    // the clipboard.
    const QImage before = Preview(*form);
    // Drawn from the seal alone, without the dialog, so it serves as an independent reference.
    const QImage stamp = RenderSealImage(current_);
    // The paint box is larger than the stamp, so the preview is cut to the stamp's size from the
    // top-left corner. Both sides are brought to one format because QImage does not count images
    // of different formats as equal.
    QCOMPARE(before.copy(0, 0, stamp.width(), stamp.height()).convertToFormat(QImage::Format_RGB32),
             stamp.convertToFormat(QImage::Format_RGB32));

    form->cellBox(21)->setFocus();
    TypeText(form->cellBox(21), QStringLiteral("式"));
    QCOMPARE(form->cellBox(21)->text(), QStringLiteral("式"));
    const QImage after = Preview(*form);
    QVERIFY(after != before);

    // Repeats the edit on a copy of the seal in force, so the expected picture does not depend on
    // the dialog's own working seal.
    SealSettings typed = current_;
    typed.cell(2, 1) = QStringLiteral("式");
    const QImage expected = RenderSealImage(typed);
    QCOMPARE(
        after.copy(0, 0, expected.width(), expected.height()).convertToFormat(QImage::Format_RGB32),
        expected.convertToFormat(QImage::Format_RGB32));
    // Typing selected the box.
    QCOMPARE(BaseOf(form->cellBox(21)), kYellow);
    // Edit31 mirrors the text of the selected cell.
    QCOMPARE(form->Edit31->text(), QStringLiteral("式"));
    // Nothing reached the seal in force.
    QCOMPARE(current_.cell(2, 1), QString());
}

// A control is named by its object name, or as group and item index: RadioGroup2/1 is the second
// item of RadioGroup2.
void TForm12Test::previewFollowsTheControls_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("arrow"); // "up", "down" or "" for a plain click
    QTest::newRow("move right") << "Button17"
                                << "";
    QTest::newRow("reset") << "Button10"
                           << "";
    QTest::newRow("seal size") << "UpDown3"
                               << "down";
    QTest::newRow("chamfer") << "UpDown5"
                             << "up";
    QTest::newRow("font size") << "UpDown2"
                               << "up";
    QTest::newRow("double") << "RadioGroup2/1"
                            << "";
    QTest::newRow("thick") << "RadioGroup1/2"
                           << "";
    QTest::newRow("black") << "RadioGroup3/1"
                           << "";
    QTest::newRow("pitch") << "CheckBox3"
                           << "";
}

void TForm12Test::previewFollowsTheControls() {
    QFETCH(QString, control);
    QFETCH(QString, arrow);
    SealSettings seal = BigSeal();
    // Gives the reset button something to clear; with an offset of 0 that row would change neither
    // the seal nor the picture.
    seal.offset(1, 1) = {3, 3};
    seal.LineGap = 4; // so that the inner outline of 二重 shows
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    // The move, reset and font size rows act on the selected cell, so one has to be selected
    // first.
    QTest::mouseClick(form->cellBox(11), Qt::LeftButton);
    // Both snapshots are taken after the selection, so the click on the box cannot pass for the
    // change under test.
    const SealSettings before = state_->WorkingSeal();
    const QImage shown = Preview(*form);

    QAbstractButton* button = nullptr;
    // For RadioGroup2/1 the first part finds the group box and the second, 1, picks its item.
    // Other names are tried as an up-down first and then as a plain button.
    if (control.contains(QLatin1Char('/'))) {
        const QStringList parts = control.split(QLatin1Char('/'));
        button = form->radioItem(form->findChild<QGroupBox*>(parts[0]), parts[1].toInt());
    } else if (auto* upDown = form->findChild<UpDown*>(control)) {
        button = arrow == QLatin1String("up") ? upDown->upButton() : upDown->downButton();
    } else {
        button = form->findChild<QAbstractButton*>(control);
    }
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Checks the seal and the picture separately: a control that changes the value without
    // repainting the preview fails at the second check.
    QVERIFY(state_->WorkingSeal() != before);
    QVERIFY(Preview(*form) != shown);
}

void TForm12Test::clickSelects_data() {
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("box");
    QTest::newRow("11") << 11 << "Edit25";
    // The grid is 2 here, so cell 53 lies outside it as much as 66 does; boxes outside the grid
    // can still be selected.
    QTest::newRow("53") << 53 << "Edit41";
    QTest::newRow("66 outside") << 66 << "Edit46";
}

void TForm12Test::clickSelects() {
    QFETCH(int, cell);
    QFETCH(QString, box);
    SealSettings seal = BigSeal();
    // Cells 53 and 66 get a character of their own, so the comparison with Edit31 below cannot
    // pass on two empty strings.
    seal.cell(5, 3) = QStringLiteral("印");
    seal.cell(6, 6) = QStringLiteral("外");
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    auto* edit = form->findChild<QLineEdit*>(box);
    // Ties the object name to the cell number, so that swapped boxes are noticed.
    QCOMPARE(edit, form->cellBox(cell));
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(state_->SelectedCell(), QString::number(cell));
    QCOMPARE(BaseOf(edit), kYellow);
    QCOMPARE(form->Edit31->text(), edit->text());
    for (QPushButton* b : {form->Button14, form->Button15, form->Button16, form->Button17})
        QVERIFY(b->isEnabled());
    // The arrow pad moves that cell.
    QTest::mouseClick(form->Button16, Qt::LeftButton);
    // Cell 53 splits into column 5 and row 3. One press of ↓ adds 1 to the second value, the
    // vertical one. The extra parentheses keep the macro from splitting the braces at the comma.
    QCOMPARE(state_->WorkingSeal().offset(cell / 10, cell % 10), (CellOffsetXY{0, 1}));
}

void TForm12Test::clickThenTypeReplacesTheCharacter() {
    // Every box holds an ideographic space by default, which nobody sees.
    WriteSettings(DefaultSeal());
    auto form = Open();
    QVERIFY(form);
    QLineEdit* right = form->cellBox(11);
    QCOMPARE(right->text(), QStringLiteral("　"));
    // Clicks near the right edge, behind the blank. A plain line edit would put the caret after
    // the blank and keep it in front of the typed character; here the blank must be selected, so
    // that typing replaces it.
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(right->width() - 2, right->height() / 2));
    QCOMPARE(right->selectedText(), QStringLiteral("　"));
    TypeText(right, QStringLiteral("株"));
    QCOMPARE(right->text(), QStringLiteral("株"));
    // Tab and Enter select the next box's text in the same way.
    QTest::keyClick(right, Qt::Key_Return);
    // Enter leads down the column, from cell 11 to 12.
    QLineEdit* below = form->cellBox(12);
    QCOMPARE(QApplication::focusWidget(), below);
    TypeText(below, QStringLiteral("式"));
    QCOMPARE(below->text(), QStringLiteral("式"));
    // A second click in a box that has the focus places the caret as usual.
    QTest::mouseClick(right, Qt::LeftButton);
    // The focus had moved to the box below, so the click before this one selects the text again;
    // this one finds the focus already in the box and must drop the selection.
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(right->width() - 2, right->height() / 2));
    QVERIFY(!right->hasSelectedText());
}

void TForm12Test::wheelStepsTheNumberBoxes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("upDown");
    QTest::newRow("角印大きさ") << "Edit1" << "UpDown3";
    QTest::newRow("文字ﾋﾟｯﾁ手動") << "Edit6" << "UpDown4";
    QTest::newRow("面取りｻｲｽﾞ") << "Edit2" << "UpDown5";
    QTest::newRow("フォントサイズ") << "Edit9" << "UpDown2";
}

void TForm12Test::wheelStepsTheNumberBoxes() {
    QFETCH(QString, box);
    QFETCH(QString, upDown);
    SealSettings seal = BigSeal();
    // With the automatic pitch off the arrows for the manual pitch are enabled; that row needs
    // them to work.
    seal.AutoPitch = QString();
    WriteSettings(seal);
    // What the arrows give, step by step, in one dialog ...
    QStringList byArrows;
    {
        auto form = Open();
        QVERIFY(form);
        // The font size follows the selected cell.
        QTest::mouseClick(form->cellBox(11), Qt::LeftButton);
        auto* arrows = form->findChild<UpDown*>(upDown);
        // Up, up, down, with the text noted after each step. The wheel below repeats the same
        // three steps.
        for (QToolButton* b : {arrows->upButton(), arrows->upButton(), arrows->downButton()}) {
            QTest::mouseClick(b, Qt::LeftButton);
            byArrows << form->findChild<QLineEdit*>(box)->text();
        }
    }
    // ... and what the wheel gives in another, over the box and over the arrows.
    auto form = Open();
    QVERIFY(form);
    QTest::mouseClick(form->cellBox(11), Qt::LeftButton);
    auto* edit = form->findChild<QLineEdit*>(box);
    auto* arrows = form->findChild<UpDown*>(upDown);
    QVERIFY(edit->isReadOnly());
    // Sends a vertical wheel movement to the middle of the given widget. A delta of 120 is one
    // notch of an ordinary wheel, positive for up.
    const auto wheel = [&](QWidget* over, int delta) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &event);
    };
    QStringList byWheel;
    wheel(edit, 120);
    byWheel << edit->text();
    // Half notches add up to one step.
    wheel(arrows, 60);
    // 60 + 60 = 120: the second half completes the notch, so the box must have moved by one step
    // and not by none or two.
    wheel(arrows, 60);
    byWheel << edit->text();
    wheel(edit, -120);
    byWheel << edit->text();
    // The lists can only agree if the second dialog starts from the same values as the first, so
    // steps made in a dialog that was never confirmed must not carry over.
    QCOMPARE(byWheel, byArrows);
    // Guards against a box that does not move at all, for which the two lists would also agree.
    QVERIFY(byArrows[0] != byArrows[1]);
}

void TForm12Test::gridListOpensOnTheValue() {
    SealSettings seal = BigSeal();
    seal.GridSize = QStringLiteral("6");
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("6"));
    // The box is editable, so it could show the right text without having an item chosen. Index 5,
    // the item "6", shows that the list itself stands on the value.
    QCOMPARE(form->ComboBox1->currentIndex(), 5);
    form->ComboBox1->setCurrentIndex(2);
    QCOMPARE(state_->WorkingSeal().GridSize, QStringLiteral("3"));
    QCOMPARE(form->ComboBox1->currentIndex(), 2);
}

void TForm12Test::characterBoxesHaveNoLengthLimit() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    for (const CellBox& box : CellBoxes)
        QCOMPARE(form->cellBox(box.cell)->maxLength(), std::numeric_limits<int>::max());
    QCOMPARE(form->Edit31->maxLength(), std::numeric_limits<int>::max());
    // Longer than the 32767 characters a line edit keeps by default; in a
    // cell outside the grid, so the preview does not draw it.
    const QString longText(40000, QLatin1Char('x'));
    // Inside the grid a committed text of several characters runs on into the next boxes. From a
    // box outside the grid the whole of it must stay in that box.
    form->cellBox(66)->setFocus();
    TypeText(form->cellBox(66), longText);
    QCOMPARE(form->cellBox(66)->text(), longText);
    QCOMPARE(state_->CellBoxText(66), longText);
    QCOMPARE(form->Edit31->text(), longText);
}

// Enter goes down a column and then to the top of the next, with 66 leading back to 11. It walks
// through all 36 boxes whatever the grid size: 16 leads to 21 although the grid is 2 here.
void TForm12Test::enterWalksTheBoxes_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("16 to 21") << 16 << 21;
    QTest::newRow("21 to 22") << 21 << 22;
    QTest::newRow("66 to 11") << 66 << 11;
    QTest::newRow("36 to 41") << 36 << 41;
}

void TForm12Test::enterWalksTheBoxes() {
    QFETCH(int, from);
    QFETCH(int, to);
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // Selects a box that is neither start nor end of the walk, so a mark that wrongly follows the
    // focus would be seen.
    QTest::mouseClick(form->cellBox(33), Qt::LeftButton);
    const QString textBefore = form->cellBox(from)->text();
    form->cellBox(from)->setFocus();
    QTest::keyClick(form->cellBox(from), Qt::Key_Return);
    QVERIFY(form->isVisible());
    QCOMPARE(QApplication::focusWidget(), form->cellBox(to));
    QCOMPARE(form->cellBox(from)->text(), textBefore);
    // The yellow mark stays where it was.
    QCOMPARE(state_->SelectedCell(), QStringLiteral("33"));
    QCOMPARE(BaseOf(form->cellBox(33)), kYellow);
}

void TForm12Test::gridSizeBox() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // Cell 66 is marked yellow here, and the change of grid size below has to turn it white again.
    QTest::mouseClick(form->cellBox(66), Qt::LeftButton);
    form->ComboBox1->setCurrentIndex(0); // "1"
    QCOMPARE(state_->WorkingSeal().GridSize, QStringLiteral("1"));
    QCOMPARE(BaseOf(form->cellBox(11)), kAqua);
    QCOMPARE(BaseOf(form->cellBox(66)), kWhite);
    // Typed text is taken as it is.
    form->ComboBox1->lineEdit()->selectAll();
    // No box is coloured for a size of 7, not even those of the grid shown before, yet the arrow
    // pad stays enabled.
    QTest::keyClicks(form->ComboBox1->lineEdit(), QStringLiteral("7"));
    QCOMPARE(state_->WorkingSeal().GridSize, QStringLiteral("7"));
    for (const CellBox& box : CellBoxes)
        QCOMPARE(BaseOf(form->cellBox(box.cell)), kWhite);
    QVERIFY(form->Button14->isEnabled());
}

void TForm12Test::escapeAndEnterDoNotClose() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // Escape goes to the form itself; the two kinds of Enter key go to a character box and to
    // Edit31, because a line edit passes an Enter it does not use on to its dialog.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    form->cellBox(11)->setFocus();
    QTest::keyClick(form->cellBox(11), Qt::Key_Enter);
    QVERIFY(form->isVisible());
    QTest::keyClick(form->Edit31, Qt::Key_Return);
    QVERIFY(form->isVisible());
    QCOMPARE(ReadBytes(StampPath()), ReadBytes(TempPath()));
}

// The key is carried as an int and turned back into a Qt::Key at the press. The rows use both
// Return and the keypad's Enter, which Qt reports as different keys.
void TForm12Test::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("OK, Return") << QStringLiteral("Button6") << int(Qt::Key_Return);
    QTest::newRow("ｷｬﾝｾﾙ, keypad Enter") << QStringLiteral("Button7") << int(Qt::Key_Enter);
    QTest::newRow("ｵﾌｾｯﾄ調整") << QStringLiteral("Button5") << int(Qt::Key_Return);
    QTest::newRow("↑ after a selection") << QStringLiteral("Button14") << int(Qt::Key_Return);
    QTest::newRow("ﾘｾｯﾄ") << QStringLiteral("Button10") << int(Qt::Key_Enter);
}

void TForm12Test::enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    SealSettings seal = BigSeal();
    // With 4 and 5 the outcomes differ: ↑ leaves 4 and 4, ﾘｾｯﾄ leaves 0 and 0, and a press that
    // did nothing leaves 4 and 5.
    seal.offset(1, 1) = {4, 5};
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    // hasFocus is true only in the active window, so the form is made active before a button is
    // given the focus.
    QApplication::setActiveWindow(form.get());
    QTest::mouseClick(form->cellBox(11), Qt::LeftButton); // selects cell 11
    TypeText(form->cellBox(11), QStringLiteral("社"));    // in place of the 株 it holds
    auto* pressed = form->findChild<QPushButton*>(button);
    QVERIFY(pressed);
    QVERIFY(pressed->isEnabled());
    pressed->setFocus(Qt::TabFocusReason);
    // Activation may arrive through the event loop, so the check is repeated until the button has
    // the focus or the time runs out.
    QTRY_VERIFY(pressed->hasFocus());

    QTest::keyClick(pressed, Qt::Key(key));

    const CellOffsetXY offset = state_->WorkingSeal().offset(1, 1);
    // What to check depends on the button: OK must have written the new 社, ｷｬﾝｾﾙ must leave
    // STAMP.INI equal to its backup, and the others must leave the dialog open.
    if (button == QStringLiteral("Button6")) {
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // Reads the stored value straight from the file, under the cell number as the key, without
        // going through LoadSettings.
        QCOMPARE(IniFile(StampPath())
                     .ReadString(QStringLiteral("文字"), QStringLiteral("11"), QString()),
                 QStringLiteral("社"));
    } else if (button == QStringLiteral("Button7")) {
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(ReadBytes(StampPath()), ReadBytes(TempPath()));
    } else {
        // The others leave the dialog open and do their work.
        QVERIFY(form->isVisible());
        if (button == QStringLiteral("Button5"))
            QVERIFY(form->Button8->isVisible());
        else if (button == QStringLiteral("Button14"))
            QCOMPARE(offset, (CellOffsetXY{4, 4}));
        else
            QCOMPARE(offset, (CellOffsetXY{0, 0}));
    }
    // Holds for each row: none of these buttons may raise a message here.
    QVERIFY(dialogs_->fake.shown.empty());
}

void TForm12Test::disabledLeftArrowLooksDisabled() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // Pure-ish red caption pixels on the button's face.
    const auto redPixels = [](QWidget* button) {
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The limits leave room for smoothed edges of the red caption but reject grey,
                // whose three parts are equal and so cannot be above 180 and below 90 at once.
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return count;
    };

    // At opening all four arrows are disabled and look it: "←" is no more red
    // than "↑", and its caption takes the same disabled colour.
    QVERIFY(!form->Button15->isEnabled());
    QCOMPARE(redPixels(form->Button15), 0);
    // Compares with ↑ instead of a fixed colour, since the disabled colour may depend on the style
    // in use.
    QCOMPARE(form->Button15->palette().color(QPalette::Disabled, QPalette::ButtonText),
             form->Button14->palette().color(QPalette::Disabled, QPalette::ButtonText));

    // Once a cell is selected it is enabled and red again.
    QTest::mouseClick(form->cellBox(11), Qt::LeftButton);
    QVERIFY(form->Button15->isEnabled());
    QVERIFY(redPixels(form->Button15) > 0);
    QCOMPARE(form->Button15->palette().color(QPalette::Active, QPalette::ButtonText),
             QColor(255, 0, 0));
}

void TForm12Test::halfWidthSoundMarksAreNarrow() {
    // The captions (文字ﾋﾟｯﾁ手動, 起動時ﾊﾟｽﾜｰﾄﾞ確認する) and the character boxes read
    // as words: ﾞ and ﾟ are narrow, as in ＭＳ Ｐゴシック.
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    for (QWidget* widget : QList<QWidget*>{form->CheckBox2, form->CheckBox3, form->cellBox(11)}) {
        const QFontMetrics metrics(widget->font());
        const int pixels = widget->font().pixelSize();
        // U+FF9E and U+FF9F are the half-width marks ﾞ and ﾟ, which follow a half-width kana as
        // characters of their own and so need a place in the line.
        for (const QChar mark : {QChar(0xFF9E), QChar(0xFF9F)}) {
            QVERIFY(metrics.horizontalAdvance(mark) > 0);
            // At most about a quarter of the font size, with 1 added to allow for rounding. At 12
            // pixels a width of 3 passes (12 <= 13) and a width of 4 does not (16).
            QVERIFY2(metrics.horizontalAdvance(mark) * 4 <= pixels + 1,
                     qPrintable(widget->objectName()));
        }
    }
}

void TForm12Test::okWritesTheFile() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // A paste keeps several characters in one box.
    form->cellBox(12)->setFocus();
    // Pasting is kept apart from typing: committed text would flow on into the next boxes, while
    // pasted text stays whole in box 12.
    QApplication::clipboard()->setText(QStringLiteral("会社"));
    QTest::keySequence(form->cellBox(12), QKeySequence::Paste);
    TypeText(form->cellBox(66), QStringLiteral("外"));
    form->ComboBox1->setCurrentIndex(3); // "4"
    QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
    // The option changes with the click itself, before OK; ｷｬﾝｾﾙ therefore has to put it back,
    // which another test checks.
    QCOMPARE(options_.StartupPasswordCheck, 1);

    QTest::mouseClick(form->Button6, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(dialogs_->fake.shown.empty());

    // Loads into fresh objects, so the values below can come only from the file.
    SealSettings loaded;
    ProgramOptions loadedOptions;
    test::FakeHost other;
    LoadSettings(StampPath(), loaded, loadedOptions, other);
    QCOMPARE(loaded.GridSize, QStringLiteral("4"));
    QCOMPARE(loaded.cell(1, 1), QStringLiteral("株"));
    QCOMPARE(loaded.cell(1, 2), QStringLiteral("会社"));
    QCOMPARE(loaded.cell(6, 6), QStringLiteral("外"));
    QCOMPARE(loadedOptions.StartupPasswordCheck, 1);
    QCOMPARE(loaded.FontName, QStringLiteral("ＭＳ 明朝"));
}

void TForm12Test::refusedWriteKeepsTheDialogOpen() {
    WriteSettings(BigSeal());
    // The program folder is gone when OK is pressed.
    folder_ = dir_.path() + QStringLiteral("/gone/");
    // The seal was loaded before the folder changed, so the dialog opens as usual and the trouble
    // first shows when OK writes.
    auto form = Open();
    QVERIFY(form);
    // The first box has the focus, its 株 selected: typing replaces it.
    TypeText(form->cellBox(11), QStringLiteral("印"));
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    QVERIFY(form->isVisible());
    // Exactly one error that names the file; the dialog stays open, so the entries are still on
    // the screen.
    QCOMPARE(dialogs_->fake.texts(FakeDialogs::Kind::Error).size(), 1);
    QVERIFY(dialogs_->fake.texts(FakeDialogs::Kind::Error)
                .front()
                .contains(QStringLiteral("STAMP.INI")));
    // The seal in force has taken the edit although the file could not be written.
    QCOMPARE(current_.cell(1, 1), QStringLiteral("印"));
}

void TForm12Test::cancelRestoresTheFile() {
    WriteSettings(BigSeal());
    // Taken from the backup, since STAMP.INI is overwritten further down.
    const QByteArray original = ReadBytes(TempPath());
    auto form = Open();
    QVERIFY(form);
    TypeText(form->cellBox(11), QStringLiteral("変"));
    QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
    // Something else wrote STAMP.INI in the meantime.
    {
        QFile f(StampPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A grid of 5 differs both from the backup and from the dialog, so it would show if ｷｬﾝｾﾙ
        // kept this file or read it.
        f.write("[書式]\r\n行列=5\r\n");
    }
    QTest::mouseClick(form->Button7, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(ReadBytes(StampPath()), original);
    // The file is not only put back but loaded again: grid, character and password option return
    // to the values from before the dialog.
    QCOMPARE(current_.GridSize, QStringLiteral("2"));
    QCOMPARE(current_.cell(1, 1), QStringLiteral("株"));
    QCOMPARE(options_.StartupPasswordCheck, 0);
    QVERIFY(host_.messages.isEmpty());
}

void TForm12Test::cancelClosesEvenWhenTheRestoredFileIsDamaged() {
    WriteSettings(BigSeal());
    // Damages the backup and not STAMP.INI, because ｷｬﾝｾﾙ copies the backup over it and then loads
    // the result. The value is no colour, so that load fails.
    IniFile(TempPath())
        .WriteString(QStringLiteral("書式"), QStringLiteral("FontColor"),
                     QStringLiteral("nocolour"));
    auto form = Open();
    QVERIFY(form);
    QTest::mouseClick(form->Button7, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    // The copy itself succeeded, damage included; the error comes from reading it, and the dialog
    // closes all the same.
    QCOMPARE(ReadBytes(StampPath()), ReadBytes(TempPath()));
    const QStringList errors = dialogs_->fake.texts(FakeDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().contains(QStringLiteral("nocolour")), qPrintable(errors.front()));
}

void TForm12Test::upDownsAndRadioGroups() {
    SealSettings seal = BigSeal();
    // Below the range of the arrows. One step up gives 21 and not 11, as if counted from 20, and
    // the bottom edge, 100 before, follows to the same value to keep the seal square.
    seal.FrameRight = 10;
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    QTest::mouseClick(form->UpDown3->upButton(), Qt::LeftButton);
    QCOMPARE(form->Edit1->text(), QStringLiteral("21"));
    QCOMPARE(state_->WorkingSeal().FrameBottom, 21);

    // 一重: the double-line width cannot be changed.
    QVERIFY(!form->UpDown1->isEnabled());
    QTest::mouseClick(form->radioItem(form->RadioGroup2, 1), Qt::LeftButton);
    QVERIFY(form->UpDown1->isEnabled());
    QCOMPARE(state_->WorkingSeal().LineKind, 1);

    // The colour button goes with その他 alone: disabled at first, enabled by the item at index 3,
    // and disabled again by the blue one at index 2.
    QVERIFY(!form->Button1->isEnabled());
    QTest::mouseClick(form->radioItem(form->RadioGroup3, 3), Qt::LeftButton);
    QVERIFY(form->Button1->isEnabled());
    QTest::mouseClick(form->radioItem(form->RadioGroup3, 2), Qt::LeftButton);
    QVERIFY(!form->Button1->isEnabled());
    QCOMPARE(state_->WorkingSeal().PenColor, clBlue);

    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QVERIFY(form->Button8->isVisible());
    QTest::mouseClick(form->Button13, Qt::LeftButton);
    // 初期化 moves the left edge from the 1 of this seal to 3.
    QCOMPARE(state_->WorkingSeal().FrameLeft, 3);
    // The same button that showed the row of offset buttons hides it again.
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QVERIFY(!form->Button13->isVisible());
}

void TForm12Test::pickersAreUsed() {
    WriteSettings(BigSeal());
    auto form = Open();
    QVERIFY(form);
    // One scripted answer serves one dialog. With an empty script the fake gives back the starting
    // value, as a cancelled dialog does.
    pickers_.fonts.push_back(FontChoice{QStringLiteral("IPAGothic"), 3, 72, clBlue});
    QTest::mouseClick(form->Button9, Qt::LeftButton);
    QCOMPARE(pickers_.fontDialogs, 1);
    // The box stops at 50 while the seal keeps the 72 that was chosen, so what is shown must not
    // be written back over the stored size.
    QCOMPARE(form->Edit9->text(), QStringLiteral("50"));
    QCOMPARE(state_->WorkingSeal().FontSize, 72);

    // The colour button is disabled until その他 is chosen, so the click on it would otherwise do
    // nothing and leave the answer in the script.
    QTest::mouseClick(form->radioItem(form->RadioGroup3, 3), Qt::LeftButton);
    pickers_.colours.push_back(0x00224466);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(pickers_.colourDialogs, 1);
    QCOMPARE(state_->WorkingSeal().PenColor, 0x00224466u);
}

void TForm12Test::fontDialogKeepsAnUnchangedFace() {
    // Bold on a face that has no bold cut, a size above the list's, a colour
    // from the list.
    const FontChoice start{QStringLiteral("ＭＳ Ｐゴシック"), 1 | 4, 80, 0x00808000};
    // Used without being shown: a dialog that was given a choice and not touched must return
    // exactly that choice.
    FontColourDialog dialog(start);
    QCOMPARE(dialog.Choice(), start);

    // A colour outside the list is offered as it is.
    dialog.SetColor(0x00123456);
    QCOMPARE(dialog.Choice().color, 0x00123456u);

    dialog.SetFace(QStringLiteral("IPAMincho"));
    dialog.SetStyle(2 | 8);
    dialog.SetSize(33);
    const FontChoice changed = dialog.Choice();
    QCOMPARE(changed.name, QStringLiteral("IPAMincho"));
    QCOMPARE(changed.style, 2 | 8);
    QCOMPARE(changed.size, 33);

    // Back to the face it started with: the stored name stays the Windows one.
    dialog.SetFace(QStringLiteral("IPAPGothic"));
    // IPAPGothic is the face that stands in for ＭＳ Ｐゴシック here. Choosing it again must give back
    // the stored name, or a visit to the dialog would rewrite the font name in the settings.
    QCOMPARE(dialog.Choice().name, QStringLiteral("ＭＳ Ｐゴシック"));
}

void TForm12Test::committedWordFlowsOnThroughTheBoxes_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("byKey"); // a key that types several, not the input method
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<int>>("cells"); // the boxes written, in order
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("focus"); // where the next typing goes
    // One character to a box, down the column from 11 to 14. The focus goes on to 15, so the next
    // word carries on where this one ended.
    QTest::newRow("kabushikigaisha into 11")
        << "6" << 11 << false << "株式会社" << QList<int>{11, 12, 13, 14}
        << QStringList{"株", "式", "会", "社"} << 15;
    // With a grid of 2 the column ends at row 2, so 12 is followed by 21 and not by 13. The word
    // ends in 22, the last box of the grid, and the focus stays there.
    QTest::newRow("on into the next column of the grid")
        << "2" << 12 << false << "会社印" << QList<int>{12, 21, 22} << QStringList{"会", "社", "印"}
        << 22;
    // There is no box after 22 in a grid of 2, so nothing can flow on and the four characters stay
    // together.
    QTest::newRow("the grid's last box keeps the rest")
        << "2" << 22 << false << "見本商事" << QList<int>{22} << QStringList{"見本商事"} << 22;
    // Row 6 is the end of the column in a grid of 6, so the second character goes to 21 and the
    // focus to 22.
    QTest::newRow("a key of several characters")
        << "6" << 16 << true << "ab" << QList<int>{16, 21} << QStringList{"a", "b"} << 22;
}

void TForm12Test::committedWordFlowsOnThroughTheBoxes() {
    QFETCH(QString, grid);
    QFETCH(int, cell);
    QFETCH(bool, byKey);
    QFETCH(QString, word);
    QFETCH(QList<int>, cells);
    QFETCH(QStringList, texts);
    QFETCH(int, focus);
    SealSettings seal = DefaultSeal();
    seal.GridSize = grid;
    seal.FrameRight = seal.FrameBottom = 120;
    seal.FontSize = 20;
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    QLineEdit* box = form->cellBox(cell);
    // Arriving by Tab selects the blank in the box, so the first character of the word replaces
    // it.
    box->setFocus(Qt::TabFocusReason);
    QCOMPARE(box->selectedText(), QStringLiteral("　"));
    if (byKey) {
        // A single key press that carries the whole word as its text takes another path into the
        // line edit than a commit and has to flow in the same way.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, word);
        QApplication::sendEvent(box, &key);
    } else {
        TypeText(box, word);
    }

    // Collects the expected seal box by box while the texts are checked, for the picture at the
    // end.
    SealSettings typed = current_;
    for (int i = 0; i < cells.size(); ++i) {
        QCOMPARE(form->cellBox(cells[i])->text(), texts[i]);
        typed.cell(cells[i] / 10, cells[i] % 10) = texts[i];
    }
    for (const CellBox& b : CellBoxes)
        if (!cells.contains(b.cell))
            QCOMPARE(form->cellBox(b.cell)->text(), QStringLiteral("　"));
    // The red mark belongs on a box with more than one character, which among these rows happens
    // when the last box of the grid keeps the rest.
    QCOMPARE(form->cellMark(cells.last())->isVisible(), texts.last().size() > 1);
    QCOMPARE(QApplication::focusWidget(), form->cellBox(focus));
    // The last box written is selected, and the field holds the seal's text.
    QCOMPARE(BaseOf(form->cellBox(cells.last())), kYellow);
    QCOMPARE(form->Edit31->text(), texts.last());
    // Compares the end only, because the boxes before the first one written still hold blanks that
    // come ahead of the word. Starting in 12, for example, the text begins with the blank of 11.
    QVERIFY(form->WholeText->text().endsWith(texts.join(QString())));
    // The preview draws the seal with the word in its boxes.
    const QImage expected = RenderSealImage(typed);
    QCOMPARE(Preview(*form)
                 .copy(0, 0, expected.width(), expected.height())
                 .convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
}

void TForm12Test::compositionAndSingleCharactersStayInTheBox() {
    WriteSettings(DefaultSeal());
    auto form = Open();
    QVERIFY(form);
    QLineEdit* box = form->cellBox(11);
    box->setFocus(Qt::TabFocusReason);
    // While the input method composes, nothing flows.
    QInputMethodEvent composing(QStringLiteral("かぶしきがいしゃ"), {});
    // The text being composed is not yet part of the box's text, so it must not spread into other
    // boxes or move the focus.
    QApplication::sendEvent(box, &composing);
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(form->cellBox(12)->text(), QStringLiteral("　"));
    // The conversion replaces the composition; the word flows on from here.
    QInputMethodEvent converted;
    // Two characters are committed at once: 株 stays in 11 and 式 goes to 12.
    converted.setCommitString(QStringLiteral("株式"));
    QApplication::sendEvent(box, &converted);
    QCOMPARE(box->text(), QStringLiteral("株"));
    QCOMPARE(form->cellBox(12)->text(), QStringLiteral("式"));
    // One character typed after the caret stays in its box, as before.
    box->setFocus();
    // Puts the caret behind 株 and drops the selection; with 株 selected, 会 would replace it instead
    // of joining it.
    box->end(false);
    TypeText(box, QStringLiteral("会"));
    QCOMPARE(box->text(), QStringLiteral("株会"));
    QCOMPARE(form->cellBox(12)->text(), QStringLiteral("式"));
    QVERIFY(form->cellMark(11)->isVisible());
}

void TForm12Test::boxesHoldingSeveralCharactersAreMarked() {
    SealSettings seal = BigSeal();
    seal.cell(1, 2) = QStringLiteral("会社"); // from an old file
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    for (const CellBox& b : CellBoxes) {
        // Mark and tooltip go together: box 12 has both and the others have neither.
        QCOMPARE(form->cellMark(b.cell)->isVisible(), b.cell == 12);
        QCOMPARE(form->cellBox(b.cell)->toolTip().isEmpty(), b.cell != 12);
    }
    // The mark sits in the box's corner and lets clicks through.
    QWidget* mark = form->cellMark(12);
    QCOMPARE(mark->parentWidget(), form->cellBox(12));
    // The mark is a child of the box, so its place is measured from the box's own corner.
    QCOMPARE(mark->geometry().topRight(), form->cellBox(12)->rect().topRight());
    QVERIFY(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage box = form->cellBox(12)->grab().toImage();
    // A pixel just inside the top-right corner must be pure red, which shows that the mark is
    // drawn and not merely present.
    QCOMPARE(box.pixelColor(box.width() - 2, 1), QColor(255, 0, 0));
    // Down to one character, the mark goes.
    form->cellBox(12)->setFocus(Qt::TabFocusReason);
    // The Tab focus has selected both characters, so one committed character replaces them.
    TypeText(form->cellBox(12), QStringLiteral("式"));
    QVERIFY(!form->cellMark(12)->isVisible());
    QVERIFY(form->cellBox(12)->toolTip().isEmpty());
}

void TForm12Test::wholeTextFillsTheGrid() {
    SealSettings seal = BigSeal();
    seal.GridSize = QStringLiteral("6");
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    QCOMPARE(form->WholeText->text(), QStringLiteral("株"));
    // The input method composes in the field as in any line edit: nothing
    // reaches the boxes until it commits.
    form->WholeText->setFocus();
    // Sets the caret behind 株, so that the commit below adds to it instead of replacing it.
    form->WholeText->end(false);
    QInputMethodEvent composing(QStringLiteral("しきがいしゃ"), {});
    QApplication::sendEvent(form->WholeText, &composing);
    QCOMPARE(form->cellBox(12)->text(), QString());
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("6"));
    TypeText(form->WholeText, QStringLiteral("式会社"));
    QCOMPARE(form->WholeText->text(), QStringLiteral("株式会社"));
    // Four characters fit a 2 by 2 grid, so the size falls from 6 to 2. The third one then stands
    // at the top of the second column, in cell 21.
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("2"));
    QCOMPARE(form->cellBox(21)->text(), QStringLiteral("会"));

    form->WholeText->selectAll();
    TypeText(form->WholeText, QStringLiteral("株式会社見本商事之印"));
    QCOMPARE(form->WholeText->text(), QStringLiteral("株式会社見本商事之印"));

    // Ten characters are too many for 3 by 3 = 9, so the grid grows to 4 by 4 = 16.
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("4"));
    SealSettings typed = current_;
    typed.GridSize = QStringLiteral("4");
    const QString text = QStringLiteral("株式会社見本商事之印");
    for (int i = 0; i < 16; ++i) {
        // Fills column by column: i = 5 gives column 5 / 4 + 1 = 2 and row 5 % 4 + 1 = 2, so 本
        // belongs in cell 22.
        const int cell = CellNumber(i / 4 + 1, i % 4 + 1);
        // The six boxes of the grid left over after the ten characters must hold an ideographic
        // space.
        const QString expected = i < text.size() ? text.mid(i, 1) : QStringLiteral("　");
        QCOMPARE(form->cellBox(cell)->text(), expected);
        QCOMPARE(BaseOf(form->cellBox(cell)), kAqua);
        typed.cell(cell / 10, cell % 10) = expected;
    }
    QCOMPARE(BaseOf(form->cellBox(15)), kWhite);
    const QImage expected = RenderSealImage(typed);
    QCOMPARE(Preview(*form)
                 .copy(0, 0, expected.width(), expected.height())
                 .convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
    // Filling the boxes must not take the focus away from the field in which the user is typing.
    QCOMPARE(QApplication::focusWidget(), form->WholeText);

    // Editing a box updates the field.
    form->cellBox(12)->setFocus(Qt::TabFocusReason);
    TypeText(form->cellBox(12), QStringLiteral("弐"));
    QCOMPARE(form->WholeText->text(), QStringLiteral("株弐会社見本商事之印"));

    // OK writes the boxes and the grid size, nothing else.
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    // Brings the expected seal up to date with the last edit. The boxes outside the grid keep
    // their loaded contents in it, so the comparison below also proves that they were left alone.
    typed.cell(1, 2) = QStringLiteral("弐");
    SealSettings loaded;
    ProgramOptions loadedOptions;
    test::FakeHost other;
    LoadSettings(StampPath(), loaded, loadedOptions, other);
    QCOMPARE(loaded, typed);
}

void TForm12Test::commonSizeInOneStep() {
    SealSettings seal = BigSeal(); // FrameLeft 1, FrameRight 100
    seal.PenWidth = 1;
    WriteSettings(seal);
    auto form = Open();
    QVERIFY(form);
    QCOMPARE(form->SealSizeMm->text(), QStringLiteral("26.5 mm")); // 100 pixels
    QVERIFY(form->SealSizeMm->menu());
    QStringList sizes;
    // The menu lists its sizes in order, and the position of an entry is used below to choose one.
    for (QAction* size : form->SealSizeMm->menu()->actions())
        sizes << size->text();
    QCOMPARE(sizes, (QStringList{"21 mm", "24 mm", "27 mm", "30 mm"}));

    const QImage before = Preview(*form);
    // At 96 pixels to the inch 24 mm is 24 / 25.4 * 96 = 90.7, rounded to 91 pixels. With the left
    // edge at 1, the right edge is 91 as well.
    form->SealSizeMm->menu()->actions().at(1)->trigger(); // 24 mm
    QCOMPARE(form->Edit1->text(), QStringLiteral("91"));
    QCOMPARE(state_->UpDown3().position, 91);
    // Shows the size of the whole pixels and not the one asked for: 91 / 96 * 25.4 = 24.08. The
    // next step, 92 pixels, gives 24.34.
    QCOMPARE(form->SealSizeMm->text(), QStringLiteral("24.1 mm"));
    QVERIFY(Preview(*form) != before);
    // The up-down goes on from there.
    QTest::mouseClick(form->UpDown3->upButton(), Qt::LeftButton);
    QCOMPARE(form->Edit1->text(), QStringLiteral("92"));
    QCOMPARE(form->SealSizeMm->text(), QStringLiteral("24.3 mm"));
}

void TForm12Test::untouchedAdditionsChangeNothing() {
    // A seal from an old file with a box of two characters and a blank in
    // its text: opening shows them, OK writes exactly what was loaded.
    SealSettings seal = BigSeal();
    seal.GridSize = QStringLiteral("3");
    seal.cell(1, 3) = QStringLiteral("会社");
    seal.cell(2, 2) = QStringLiteral("印");
    WriteSettings(seal);
    // Keeps the seal as it came from the file, so the final check compares one load with another.
    const SealSettings loadedBefore = current_;
    auto form = Open();
    QVERIFY(form);
    // Read down the columns: 株, an empty box, 会社, then an empty box and 印. Empty boxes between
    // characters appear as ideographic spaces and those after the last character are left out.
    QCOMPARE(form->WholeText->text(), QStringLiteral("株\u3000会社\u3000印"));
    QTest::mouseClick(form->Button6, Qt::LeftButton);
    SealSettings loaded;
    ProgramOptions loadedOptions;
    test::FakeHost other;
    LoadSettings(StampPath(), loaded, loadedOptions, other);
    // The spaces shown in the field stand for boxes that are empty in the settings; OK must not
    // turn them into stored blanks.
    QCOMPARE(loaded, loadedBefore);
}

// Supplies main with a QApplication, which the widgets need. The include below it brings in the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TForm12Test)
#include "tform12_test.moc"
