// The seal kinds in the main window: the 印の種類 choice in the ﾂｰﾙ menu, saved
// as soon as it is made, and the chosen kind shown, stamped and exported.

#include "app_test_support.h"
#include "kind_texts.h"
#include "round_seals.h"
#include "seal_export.h"
#include "settings_file.h"
#include "tform1.h"
#include "tform_kinds.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace sealora;
using namespace sealora::test;

// Checks that the chosen seal kind, square, round or date, is read from the settings file, shown
// in the menu and the paint box, stamped, and edited in its designer. The tests write a fixture
// seal with an optional kind key, start TForm1 on it and trigger menu actions. They then compare
// program::Kinds, the file and the box size, which have to agree after each change. Designers are
// modal, so WhenDesignerOpens must be called before the action that opens one. init() resets the
// program state and clears the clipboard, since both outlast a form.
class SealKindsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        ResetProgramState();
        QGuiApplication::clipboard()->clear();
    }

    void kindMenuComesBeforeHelp();
    void checkMarkFollowsTheFile_data();
    void checkMarkFollowsTheFile();
    void choiceIsSavedAtOnceAndResizesTheBox();
    void stampCopiesTheChosenKindWithTodaysDate();
    void designerOkSavesAndShowsTheSeal();
    void designerCancelChangesNothing();

private:
    QString T(const char* utf8) { return QString::fromUtf8(utf8); }
};

namespace {

bool WriteSeal(const WorkFolder& folder, const QString& kind) {
    if (!CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()))
        return false;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    // An empty kind writes no key, which stands for a settings file that has never had a kind
    // chosen.
    if (!kind.isEmpty())
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealKind, kind);
    return true;
}

QStringList Texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

void SealKindsTest::kindMenuComesBeforeHelp() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, {}));
    TForm1 form;
    QVERIFY(StartForm(form));
    const QList<QAction*> items = form.Edit1->actions();
    QCOMPARE(items.size(), 11);
    QCOMPARE(items[4], form.HighResolutionStampAction);
    // A submenu sits in its parent as an action of its own, so it is recognised by that action's
    // menu() and not by comparing actions.
    QCOMPARE(items[5]->menu(), form.SealKindMenu);
    QCOMPARE(items[5]->text(), T("印の種類"));
    QCOMPARE(items[6], form.RoundDesignerAction);
    QCOMPARE(items[6]->text(), T("丸印機能設定"));
    QCOMPARE(items[7], form.DateDesignerAction);
    QCOMPARE(items[7]->text(), T("日付印機能設定"));
    QCOMPARE(items.last(), form.Help1);
    QCOMPARE(Texts(form.SealKindMenu), (QStringList{T("角印"), T("丸印"), T("日付印")}));
    for (QAction* a : form.SealKindMenu->actions()) {
        QVERIFY(a->isCheckable());
        // The exclusive group makes Qt untick the other kinds when one is ticked. Without it two
        // kinds could appear chosen at once.
        QVERIFY(a->actionGroup() && a->actionGroup()->isExclusive());
    }
}

void SealKindsTest::checkMarkFollowsTheFile_data() {
    QTest::addColumn<QString>("kind"); // empty: no key
    QTest::addColumn<int>("checked");  // index in the submenu
    QTest::newRow("absent") << QString() << 0;
    QTest::newRow("round") << "1" << 1;
    QTest::newRow("date") << "2" << 2;
    // An unknown number falls back to the square seal, just as a missing key does, so 9 ticks
    // index 0.
    QTest::newRow("unknown") << "9" << 0;
}

void SealKindsTest::checkMarkFollowsTheFile() {
    QFETCH(QString, kind);
    QFETCH(int, checked);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, kind));
    TForm1 form;
    QVERIFY(StartForm(form));
    const QList<QAction*> choices = form.SealKindMenu->actions();
    // Compares every choice and not just the expected one, so a second tick also fails.
    for (int i = 0; i < choices.size(); ++i)
        QCOMPARE(choices[i]->isChecked(), i == checked);
    // The box is the chosen kind's.
    if (checked != 0) {
        // 12 and 15 are the diameters the round and date seals have with this fixture. The box
        // side is computed from them, while the square seal's box is fixed at 105 here.
        const int side = RoundSealBoxSide(checked == 1 ? 12 : 15);
        QCOMPARE(form.PaintBox1->size(), QSize(side, side));
    } else {
        QCOMPARE(form.PaintBox1->size(), QSize(105, 105));
    }
}

void SealKindsTest::choiceIsSavedAtOnceAndResizesTheBox() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, {}));
    TForm1 form;
    QVERIFY(StartForm(form));
    const auto kindKey = [&] { return ReadKey(folder.stampIni(), keys::SectionPar, keys::KeySealKind); };
    QCOMPARE(kindKey(), QStringLiteral("<absent>"));
    // Goes from date to round to square so that each choice changes both the stored number and the
    // box size. Choosing square at the end writes "0" and does not remove the key.
    form.DateKindAction->trigger();
    QCOMPARE(program::Kinds.Kind, SealKind::Date);
    QCOMPARE(kindKey(), QStringLiteral("2"));
    QCOMPARE(form.PaintBox1->size(), QSize(RoundSealBoxSide(15), RoundSealBoxSide(15)));
    QVERIFY(FittedAroundBox(form, form.PaintBox1->size()));
    form.RoundKindAction->trigger();
    QCOMPARE(kindKey(), QStringLiteral("1"));
    QCOMPARE(form.PaintBox1->size(), QSize(RoundSealBoxSide(12), RoundSealBoxSide(12)));
    form.SquareKindAction->trigger();
    QCOMPARE(kindKey(), QStringLiteral("0"));
    QCOMPARE(form.PaintBox1->size(), QSize(105, 105));
    QVERIFY(form.SquareKindAction->isChecked());
    QVERIFY(!form.RoundKindAction->isChecked());
    QVERIFY(fake.fake.shown.empty());
}

void SealKindsTest::stampCopiesTheChosenKindWithTodaysDate() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, QStringLiteral("2")));
    // Written before the form exists, because the form takes its settings from the file when it
    // starts.
    WriteKey(folder.stampIni(), keys::SectionDateSeal, keys::KeyDateForm, QStringLiteral("4"));
    TForm1 form;
    QVERIFY(StartForm(form));
    form.BitBtn1Click();
    const QImage stamp = QGuiApplication::clipboard()->image(QClipboard::Clipboard);
    QCOMPARE(stamp.size(), QSize(RoundSealBoxSide(15), RoundSealBoxSide(15)));

    SealToDraw expected;
    expected.kind = SealKind::Date;
    // Takes the settings the form loaded, so the expected image follows the date form written
    // above and not the defaults.
    expected.kinds = program::Kinds;
    expected.today = QDate::currentDate();
    const QImage today = RenderSealImage(expected, SealImageOptions{});
    QCOMPARE(stamp.convertToFormat(QImage::Format_RGB32), today);
    // Yesterday's seal must look different. Otherwise the match above would hold for any date and
    // would not prove that today's was drawn.
    expected.today = expected.today.addDays(-1);
    QVERIFY(RenderSealImage(expected, SealImageOptions{}) != today);
    QVERIFY(fake.fake.shown.empty());
}

namespace {

// Runs `act` on the kind designer once it is open (modal dialogs are
// answered from the event loop they start).
void WhenDesignerOpens(const std::function<void(TFormKinds&)>& act) {
    // A zero timer fires once an event loop runs, which here is the one the modal designer starts.
    // The function object is captured by copy because the reference parameter may refer to a
    // temporary that is gone by then.
    QTimer::singleShot(0, [act] {
        auto* designer = qobject_cast<TFormKinds*>(QApplication::activeModalWidget());
        // The cast gives null when no designer is the active modal window. QVERIFY then records
        // the failure and leaves just this lambda, before `act` could use a null pointer.
        QVERIFY(designer);
        act(*designer);
    });
}

} // namespace

void SealKindsTest::designerOkSavesAndShowsTheSeal() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, QStringLiteral("1")));
    TForm1 form;
    QVERIFY(StartForm(form));
    // Starts false and is set inside the callback, so the check after trigger() also fails if the
    // designer never opened. The reference captures stay valid because trigger() returns after the
    // dialog has closed.
    bool previewChanged = false;
    WhenDesignerOpens([&](TFormKinds& designer) {
        QCOMPARE(designer.windowTitle(), T("丸印機能設定"));
        const QImage before = designer.previewImage();
        designer.CentreText->setText(T("佐藤"));
        designer.Diameter->setValue(18);
        // Compared before OK is clicked, so the preview has to follow the edits themselves and not
        // the saving.
        previewChanged = designer.previewImage() != before;
        designer.OkButton->click();
    });
    form.RoundDesignerAction->trigger();
    QVERIFY(previewChanged);
    // OK must reach three places: the settings in memory, the file, and the main window's box,
    // which grows from the side for 12 to the side for 18.
    QCOMPARE(program::Kinds.Round.CentreText, T("佐藤"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionRoundSeal, keys::KeyCentreText), T("佐藤"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionRoundSeal, keys::KeyDiameter), QStringLiteral("18"));
    QCOMPARE(form.PaintBox1->size(), QSize(RoundSealBoxSide(18), RoundSealBoxSide(18)));
    QVERIFY(fake.fake.shown.empty());
}

void SealKindsTest::designerCancelChangesNothing() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, QStringLiteral("2")));
    TForm1 form;
    QVERIFY(StartForm(form));
    const QByteArray before = FileBytes(folder.stampIni());
    WhenDesignerOpens([&](TFormKinds& designer) {
        QCOMPARE(designer.windowTitle(), T("日付印機能設定"));
        designer.TopText->setText(T("経理課"));
        designer.CancelButton->click();
    });
    form.DateDesignerAction->trigger();
    // The department typed into the designer must be dropped, leaving the name loaded at start,
    // and the file must stay identical byte for byte.
    QCOMPARE(program::Kinds.Date.TopText, T("総務部"));
    QCOMPARE(FileBytes(folder.stampIni()), before);
}

QTEST_MAIN(SealKindsTest)
#include "tst_seal_kinds.moc"
