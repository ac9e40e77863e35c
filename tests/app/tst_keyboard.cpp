// The program with the keyboard only: Enter on a focused button presses it in
// every window, Tab and Enter in the start-up prompt, and the focus after a
// stamp. Keys go to the widget that has the keyboard focus, as typed keys do.

#include "app_test_support.h"
#include "password.h"
#include "tform1.h"
#include "tform3.h"
#include "tform5.h"
#include "tform9.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// Sends keys to whichever widget holds the focus and checks what the window or dialog did with
// them. Before each row init resets the program state and empties the clipboard, so an image found
// there proves a stamp made in that row. Message boxes are recorded by ScopedFakeDialogs, while
// the modal guide and start-up prompt are real and are answered by ModalDriver callbacks running
// inside the blocking call. Because Type looks the focus up for each key, a sequence of keys
// follows the focus wherever the previous key moved it.
class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        ResetProgramState();
        // The clipboard outlives a test row; an image left by an earlier stamp would make a later
        // check for a stamp pass wrongly.
        QGuiApplication::clipboard()->clear();
    }

    void enterPressesTheMainWindowsFocusedButton_data();
    void enterPressesTheMainWindowsFocusedButton();
    void stampGivesTheFocusBack_data();
    void stampGivesTheFocusBack();
    void enterPressesTheGuidesFocusedOk();
    void promptAnswersTabAndEnter_data();
    void promptAnswersTabAndEnter();
    void enterPressesThePasswordDialogsFocusedButton_data();
    void enterPressesThePasswordDialogsFocusedButton();
};

namespace {

// A key typed on the keyboard: it goes to the widget with the focus.
void Type(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    // On failure this returns from the helper only, before a null widget is used; the caller
    // continues with the failure recorded.
    QVERIFY2(focus, "no widget has the keyboard focus");
    QTest::keyClick(focus, key);
}

// The focus is looked up once, so the whole text goes to the same widget even if a character were
// to move the focus.
void TypeText(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "no widget has the keyboard focus");
    QTest::keyClicks(focus, text);
}

// Gives a null image when the clipboard holds no picture, which the tests read as "nothing was
// stamped".
QImage ClipboardImage() {
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

} // namespace

void KeyboardTest::enterPressesTheMainWindowsFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("押印, Return") << QStringLiteral("BitBtn1") << int(Qt::Key_Return);
    // The keypad's Enter has a key code of its own, so handling Return alone would not cover it.
    QTest::newRow("押印, keypad Enter") << QStringLiteral("BitBtn1") << int(Qt::Key_Enter);
    QTest::newRow("終了, Return") << QStringLiteral("Button1") << int(Qt::Key_Return);
}

void KeyboardTest::enterPressesTheMainWindowsFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // With the flag at 0 a stamp opens no guide, so no modal window needs answering here.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    TForm1 form;
    QVERIFY(StartForm(form));
    auto* pressed = form.findChild<QPushButton*>(button);
    QVERIFY(pressed);
    pressed->setFocus(Qt::TabFocusReason);
    // The focus arrives only once the window is active, so this waits instead of checking once.
    QTRY_COMPARE(QApplication::focusWidget(), pressed);

    Type(Qt::Key(key));

    if (button == QStringLiteral("BitBtn1")) {
        // With no seal keys in the file, the default seal's 17 x 17 box is what gets stamped. The
        // lamp starts red and turns green after the stamp.
        QCOMPARE(ClipboardImage().size(), QSize(17, 17));
        QCOMPARE(form.Shape1->brushColour(), QColor(0, 255, 0));
        QVERIFY(form.isVisible());
    } else {
        // The exit command: geometry stored, window closed.
        QVERIFY(!form.isVisible());
        QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosLeft),
                 QString::number(form.windowLeft()));
        // An empty clipboard shows that Enter pressed the focused 終了 and did not fall through to
        // 押印.
        QVERIFY(ClipboardImage().isNull());
    }
    QVERIFY(fake.fake.shown.empty());
}

void KeyboardTest::stampGivesTheFocusBack_data() {
    QTest::addColumn<QString>("guideFlag");
    QTest::newRow("no guide") << QStringLiteral("0");
    QTest::newRow("guide closed with Enter on ＯＫ") << QStringLiteral("1");
}

void KeyboardTest::stampGivesTheFocusBack() {
    QFETCH(QString, guideFlag);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, guideFlag);
    TForm1 form;
    QVERIFY(StartForm(form));
    form.BitBtn1->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form.BitBtn1);

    int guides = 0;
    // The second round is the real test: its Space can only stamp if the first round gave the
    // focus back to the button.
    for (int stamp = 1; stamp <= 2; ++stamp) {
        // Emptied in each round, so that the second stamp cannot pass on the first one's image.
        QGuiApplication::clipboard()->clear();
        // Created in the row without a guide too, where its callback must never run; the count at
        // the end checks that.
        ModalDriver<TForm9> guide([&](TForm9& dialog) {
            ++guides;
            // The guide opens with the focus on its check box; Tab reaches ＯＫ.
            QTRY_COMPARE(QApplication::focusWidget(), dialog.CheckBox1);
            Type(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog.Button1);
            Type(Qt::Key_Return);
        });
        // In the guide row this key press returns only after the callback has closed the guide, so
        // the clipboard can be checked straight away.
        Type(Qt::Key_Space);
        QVERIFY2(!ClipboardImage().isNull(), qPrintable(QStringLiteral("stamp %1").arg(stamp)));
        QVERIFY(!guide.leftOpen());
        // Back on 押印, so the next Space stamps again.
        QTRY_COMPARE(QApplication::focusWidget(), form.BitBtn1);
    }
    // One guide for each of the two stamps when the flag is 1, none when it is 0.
    QCOMPARE(guides, guideFlag == QStringLiteral("1") ? 2 : 0);
    QVERIFY(fake.fake.shown.empty());
}

void KeyboardTest::enterPressesTheGuidesFocusedOk() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    // No settings file was written, so the guide flag has its default and the guide will open.
    QVERIFY(form.N15->isChecked());

    bool focusMarkShown = false;
    bool defaultOk = false;
    ModalDriver<TForm9> guide([&](TForm9& dialog) {
        QTRY_COMPARE(QApplication::focusWidget(), dialog.CheckBox1);
        // The check box shows its focus mark without a Tab first.
        focusMarkShown = dialog.testAttribute(Qt::WA_KeyboardFocusChange);
        // Both properties are read before the keys below, since Return closes the dialog.
        defaultOk = dialog.Button1->isDefault();
        Type(Qt::Key_Space);  // ticks the box
        Type(Qt::Key_Return); // on the check box: ＯＫ is the default button
    });
    // Called directly, so the keys sent in this test all go to the guide. The call blocks until
    // the guide is closed.
    form.BitBtn1Click();

    QVERIFY(guide.appeared());
    QVERIFY(!guide.leftOpen());
    QVERIFY(focusMarkShown);
    QVERIFY(defaultOk);
    // ＯＫ ran with the box ticked.
    QCOMPARE(program::ProgramOptions.ShowGuideMessage, 0);
    // Ticking the box clears the flag and the menu's check mark together, and the stamp is still
    // made.
    QVERIFY(!form.N15->isChecked());
    QVERIFY(!ClipboardImage().isNull());
}

void KeyboardTest::promptAnswersTabAndEnter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("accepted");
    // Tab goes from the box to ＯＫ, then to ｷｬﾝｾﾙ.
    QTest::newRow("Tab to ｷｬﾝｾﾙ, Enter, wrong password") << QStringLiteral("nope") << 2 << false;
    // The right password makes this row strict: if Enter on ｷｬﾝｾﾙ also triggered the default
    // button, the program would start.
    QTest::newRow("Tab to ｷｬﾝｾﾙ, Enter, right password")
        << QStringLiteral("lanterns") << 2 << false;
    QTest::newRow("Tab to ＯＫ, Enter") << QStringLiteral("lanterns") << 1 << true;
    QTest::newRow("Enter in the box") << QStringLiteral("lanterns") << 0 << true;
}

void KeyboardTest::promptAnswersTabAndEnter() {
    QFETCH(QString, typed);
    QFETCH(int, tabs);
    QFETCH(bool, accepted);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // This key makes start-up ask for the password; the prompt then runs inside FormShow().
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));

    QString focusBeforeEnter;
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        QTRY_COMPARE(QApplication::focusWidget(), dialog.Password);
        TypeText(typed);
        for (int i = 0; i < tabs; ++i)
            Type(Qt::Key_Tab);
        // Noted before Return, which closes the prompt and takes the focus away.
        focusBeforeEnter = QApplication::focusWidget()->objectName();
        Type(Qt::Key_Return);
    });
    TForm1 form;
    // Called directly so that its result can be compared: false means start-up was refused, and
    // IsEnding() must then be true.
    const bool started = form.FormShow();

    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    QCOMPARE(started, accepted);
    QCOMPARE(form.IsEnding(), !accepted);
    // Maps the number of tabs to the control reached: 0 stays in the box, 1 is ＯＫ, 2 is ｷｬﾝｾﾙ.
    const char* focusName = tabs == 0 ? "Password" : tabs == 1 ? "Button1" : "Button2";
    QCOMPARE(focusBeforeEnter, QString::fromLatin1(focusName));
    // No "パスワードが違います": Enter on ｷｬﾝｾﾙ is no OK.
    QVERIFY(fake.fake.shown.empty());
    if (!accepted) {
        // The exit command stored the geometry on the way out.
        QVERIFY(ReadKey(folder.stampIni(), keys::SectionPosition, keys::KeyFPosLeft) !=
                QStringLiteral("<absent>"));
    }
}

void KeyboardTest::enterPressesThePasswordDialogsFocusedButton_data() {
    QTest::addColumn<int>("tabs"); // from the confirmation box
    QTest::addColumn<QString>("button");
    // Tab order: the three boxes, then ﾍﾙﾌﾟ, ｷｬﾝｾﾙ, OK.
    QTest::newRow("ﾍﾙﾌﾟ") << 1 << QStringLiteral("Button1");
    QTest::newRow("ｷｬﾝｾﾙ") << 2 << QStringLiteral("Button2");
    QTest::newRow("OK") << 3 << QStringLiteral("Button3");
}

void KeyboardTest::enterPressesThePasswordDialogsFocusedButton() {
    QFETCH(int, tabs);
    QFETCH(QString, button);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    program::ProgramOptions = DefaultOptions(); // no password stored: "lanterns"
    // Opened with show(), which does not block, so the test itself can send the keys and needs no
    // ModalDriver.
    TForm3 dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(QApplication::focusWidget(), dialog.Password);

    // Enter walks the boxes.
    TypeText(QStringLiteral("lanterns"));
    // The first Return moves from Password to Edit1 and the second from Edit1 to Edit2. If either
    // pressed a button instead, the later text would land in the wrong place.
    Type(Qt::Key_Return);
    TypeText(QStringLiteral("new one"));
    Type(Qt::Key_Return);
    TypeText(QStringLiteral("new one"));
    // The tab counts in the rows start from this box, so its focus is confirmed before counting.
    QCOMPARE(QApplication::focusWidget(), dialog.Edit2);
    for (int i = 0; i < tabs; ++i)
        Type(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), button);

    Type(Qt::Key_Return);

    const QString stored = ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword);
    // Help leaves the dialog open, shows the hint with the initial password and stores nothing.
    if (button == QStringLiteral("Button1")) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(fake.fake.texts(Kind::Message),
                 QStringList{QStringLiteral("初期ﾊﾟｽﾜｰﾄﾞ(旧ﾊﾟｽﾜｰﾄﾞ)は、｢lanterns｣です。")});
        QCOMPARE(stored, QStringLiteral("<absent>"));
    } else if (button == QStringLiteral("Button2")) {
        QVERIFY(!dialog.isVisible());
        // Rejected is 0, the value a dialog also has before it closes, so the visibility check
        // above is what proves that it closed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(stored, QStringLiteral("<absent>"));
        QVERIFY(fake.fake.shown.empty());
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The file holds a derived value with this prefix, not the typed text; the next line
        // checks that the new password matches it.
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(PasswordMatches(QStringLiteral("new one")));
        QVERIFY(fake.fake.shown.empty());
    }
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
