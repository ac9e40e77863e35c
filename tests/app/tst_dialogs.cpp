// The real message boxes: captions, buttons, modality and placement.

#include "app_test_support.h"
#include "qt_dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace sealora;
using namespace sealora::test;

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void confirmationHasItsCaptionAndButtons_data();
    void confirmationHasItsCaptionAndButtons();
    void messagesAreModalCentredWithOkAndLineBreaks_data();
    void messagesAreModalCentredWithOkAndLineBreaks();
    void filterAndTextHelpers();
};

namespace {

QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

QAbstractButton* ButtonWithText(const QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

void DialogsTest::confirmationHasItsCaptionAndButtons_data() {
    QTest::addColumn<QString>("press"); // empty: Escape
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << QStringLiteral("OK") << true;
    QTest::newRow("キャンセル") << QStringLiteral("キャンセル") << false;
    QTest::newRow("Escape") << QString() << false;
}

void DialogsTest::confirmationHasItsCaptionAndButtons() {
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QWidget owner;
    owner.show();
    QString title, text;
    QStringList buttons;
    bool modal = false;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        buttons = ButtonTexts(box);
        modal = box.isModal();
        if (press.isEmpty())
            QTest::keyClick(&box, Qt::Key_Escape);
        else if (QAbstractButton* button = ButtonWithText(box, press))
            button->click();
    });
    const bool result = QtDialogs().ConfirmOkCancel(&owner, QStringLiteral("上書きしますか？"),
                                                    QStringLiteral("確認"));
    QVERIFY(driver.appeared());
    QVERIFY(!driver.leftOpen());
    QCOMPARE(title, QStringLiteral("確認"));
    QCOMPARE(text, QStringLiteral("上書きしますか？"));
    QCOMPARE(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")}));
    QVERIFY(modal);
    QCOMPARE(result, answer);
}

void DialogsTest::messagesAreModalCentredWithOkAndLineBreaks_data() {
    QTest::addColumn<bool>("error");
    QTest::newRow("message") << false;
    QTest::newRow("error") << true;
}

void DialogsTest::messagesAreModalCentredWithOkAndLineBreaks() {
    QFETCH(bool, error);
    QWidget owner;
    owner.setGeometry(10, 10, 100, 80); // far from the screen's centre
    owner.show();
    QStringList buttons;
    QString text;
    QPoint centreOffset(9999, 9999);
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        buttons = ButtonTexts(box);
        text = box.text();
        const QPoint screenCentre = box.screen()->availableGeometry().center();
        centreOffset = box.frameGeometry().center() - screenCentre;
        box.button(QMessageBox::Ok)->click();
    });
    const QString message = QStringLiteral("line one\rline two");
    if (error)
        QtDialogs().ShowError(&owner, message);
    else
        QtDialogs().ShowMessage(&owner, message);
    QVERIFY(driver.appeared());
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(text, QStringLiteral("line one\nline two"));
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
}

void DialogsTest::filterAndTextHelpers() {
    QCOMPARE(QtNameFilter(QStringLiteral("日付印ﾌｧｲﾙ|*.STP")),
             QStringLiteral("日付印ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(QtNameFilter(QStringLiteral("*.STP")), QStringLiteral("*.STP"));
    QCOMPARE(DisplayText(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
