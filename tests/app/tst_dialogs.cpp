// The real message boxes (captions, buttons, modality and placement) and the
// real file and colour dialogs, which speak Japanese whatever the system
// locale (the tests run under LC_ALL=C.UTF-8).

#include "app_test_support.h"
#include "japanese_translation.h"
#include "qt_dialogs.h"
#include "qt_pickers.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using namespace sealora;
using namespace sealora::test;

// Drives the real message boxes, file dialogs and colour dialog and checks what they show and
// return. A dialog call blocks until its window closes, so a test sets up a ModalDriver before the
// call; its callback copies what the dialog shows into the test's locals and then closes it. The
// comparisons come after the call, when the dialog may be gone and only those copies remain.
// initTestCase installs the Japanese translation that the expected texts depend on, so it has to
// succeed before the other tests mean anything.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void confirmationHasItsCaptionAndButtons_data();
    void confirmationHasItsCaptionAndButtons();
    void messagesAreModalCentredWithOkAndLineBreaks_data();
    void messagesAreModalCentredWithOkAndLineBreaks();
    void filterAndTextHelpers();
    void fileDialogsSpeakJapaneseAndTakeAnyTypedName_data();
    void fileDialogsSpeakJapaneseAndTakeAnyTypedName();
    void loadingATypedNameThatNamesNoFileFailsAsTheCopy();
    void fileDialogsOpenInTheUsersFolderWithTheExamplesAtHand();
    void fileListShowsWholeSizesAndJapaneseDates();
    void colourDialogSpeaksJapanese();
    void editBoxMenuSpeaksJapanese();
};

namespace {

QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text();
    // The order of the buttons depends on the platform's style, so the texts are sorted and
    // expected lists must be written in sorted order: "OK" comes before "キャンセル" because Latin
    // letters sort before katakana.
    texts.sort();
    return texts;
}

// Matches the whole text, any & mnemonic included. Gives nullptr when no button matches, so
// callers must test the result before clicking.
QAbstractButton* ButtonWithText(const QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

QString DialogButtonText(const QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    const auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    const QPushButton* button = box ? box->button(which) : nullptr;
    return button ? button->text() : QStringLiteral("<none>");
}

QString LabelText(const QWidget& dialog, const QString& name) {
    const auto* label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

void DialogsTest::initTestCase() {
    SetUpApplication();
    // Comes before any dialog is built, since Qt's widgets take their texts when they are created.
    // QTEST_MAIN has made a QApplication by then, so the cast holds.
    QVERIFY(InstallJapaneseTranslation(*qobject_cast<QApplication*>(QCoreApplication::instance())));
}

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
    // Everything is captured by reference and read after the call. When no button carries the text
    // in `press`, nothing is clicked and the box stays open, which is why leftOpen is checked
    // below beside appeared.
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
    // The text comes first and the caption second; the two different strings checked below would
    // reveal a swap.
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
    // A box centred on this owner would have its centre near (59, 49), so the check below tells
    // centring on the screen from centring on the parent.
    owner.setGeometry(10, 10, 100, 80); // far from the screen's centre
    owner.show();
    QStringList buttons;
    QString text;
    // Starts far outside the tolerance, so an offset that was never measured cannot pass as
    // centred.
    QPoint centreOffset(9999, 9999);
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        buttons = ButtonTexts(box);
        text = box.text();
        const QPoint screenCentre = box.screen()->availableGeometry().center();
        // Uses the frame, title bar included, against the area of the screen left free by panels;
        // comparing the bare contents would be off by part of the title bar.
        centreOffset = box.frameGeometry().center() - screenCentre;
        box.button(QMessageBox::Ok)->click();
    });
    // Messages in this program break lines with a lone carriage return. The box must receive a
    // line feed instead, as compared below.
    const QString message = QStringLiteral("line one\rline two");
    if (error)
        QtDialogs().ShowError(&owner, message);
    else
        QtDialogs().ShowMessage(&owner, message);
    QVERIFY(driver.appeared());
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(text, QStringLiteral("line one\nline two"));
    // One pixel is allowed because QRect::center rounds to whole pixels, so boxes of odd and even
    // width cannot both hit the centre exactly.
    QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
}

void DialogsTest::filterAndTextHelpers() {
    // "label|pattern" becomes "label (pattern)", the form Qt's name filters take; a filter without
    // a bar passes through unchanged.
    QCOMPARE(QtNameFilter(QStringLiteral("日付印ﾌｧｲﾙ|*.STP")),
             QStringLiteral("日付印ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(QtNameFilter(QStringLiteral("*.STP")), QStringLiteral("*.STP"));
    // Covers the three kinds of line end in one string: CR, CR LF and LF each become one line
    // feed. The CR LF between b and c must not turn into two breaks.
    QCOMPARE(DisplayText(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
}

void DialogsTest::fileDialogsSpeakJapaneseAndTakeAnyTypedName_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("acceptText");
    QTest::newRow("save") << true << QStringLiteral("名前を付けて保存")
                          << QStringLiteral("保存(&S)");
    QTest::newRow("load") << false << QStringLiteral("開く") << QStringLiteral("開く(&O)");
}

void DialogsTest::fileDialogsSpeakJapaneseAndTakeAnyTypedName() {
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, acceptText);
    WorkFolder folder;
    QVERIFY(folder.valid());
    QString shownTitle, nameLabel, typeLabel, accept, cancel, filter;
    bool messageBoxShown = false;
    // Stands by for a box that should not come. If one did, it would be recorded and rejected, so
    // the test would fail at the check below and not hang in a nested dialog.
    ModalDriver<QMessageBox> noBox([&](QMessageBox& box) {
        messageBoxShown = true;
        box.reject();
    });
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        shownTitle = dialog.windowTitle();
        nameLabel = LabelText(dialog, QStringLiteral("fileNameLabel"));
        typeLabel = LabelText(dialog, QStringLiteral("fileTypeLabel"));
        // The accepting button has another role in each mode, Save or Open, so it must be looked
        // up by the mode under test.
        accept = DialogButtonText(dialog, save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
        cancel = DialogButtonText(dialog, QDialogButtonBox::Cancel);
        filter = dialog.selectedNameFilter();
        // A name that names no file, typed and confirmed with Enter.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A QVERIFY in here returns from the callback only, not from the test function; the
        // failure is recorded, but the code after the dialog call still runs.
        QVERIFY(name);
        name->setFocus();
        name->setText(QStringLiteral("社印.STP"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The caption is left unset, so the titles compared below are the ones the dialogs get without
    // the caller's help.
    Dialogs::FileRequest request;
    request.folder = folder.path();
    request.filter = QtNameFilter(QStringLiteral("日付印ﾌｧｲﾙ|*.STP"));
    const std::optional<QString> chosen = save ? QtDialogs().GetSaveFileName(nullptr, request)
                                               : QtDialogs().GetOpenFileName(nullptr, request);

    QVERIFY(driver.appeared());
    QVERIFY(!driver.leftOpen());
    QCOMPARE(shownTitle, title);
    QCOMPARE(nameLabel, QStringLiteral("ファイル名(&N):"));
    QCOMPARE(typeLabel, QStringLiteral("ファイルの種類:"));
    QCOMPARE(accept, acceptText);
    QCOMPARE(cancel, QStringLiteral("キャンセル"));
    // The program's own filter text is no translation's business.
    QCOMPARE(filter, QStringLiteral("日付印ﾌｧｲﾙ (*.STP)"));
    // No "File not found" (nor any other box) stops the name.
    QVERIFY(!messageBoxShown);
    QVERIFY(chosen.has_value());
    // Only the bare name was typed, so the full path shows that it was resolved against the
    // request's folder.
    QCOMPARE(*chosen, folder.file(QStringLiteral("社印.STP")));
    QVERIFY(!QFile::exists(*chosen));
}

void DialogsTest::loadingATypedNameThatNamesNoFileFailsAsTheCopy() {
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    // Taken after the key is written, so that the test's own change counts as part of the contents
    // the failed load must leave alone.
    const QByteArray before = FileBytes(folder.stampIni());
    TForm1 form;
    QVERIFY(StartForm(form));

    QStringList messages;
    ModalDriver<QMessageBox> boxes([&](QMessageBox& box) {
        messages << box.text();
        // Falls back to reject when a box has no OK button, since a box left open would block
        // N8Click for good.
        box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->click() : box.reject();
    });
    ModalDriver<QFileDialog> dialog([&](QFileDialog& shown) {
        auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("nosuch.STP"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // One call shows first the file dialog and then the error box, so both drivers have to be in
    // place before it. The list compared below also proves that exactly one box came.
    form.N8Click();

    QVERIFY(dialog.appeared());
    QVERIFY(!dialog.leftOpen());
    QCOMPARE(messages, QStringList{QStringLiteral("API FileCopy Error")});
    QCOMPARE(FileBytes(folder.stampIni()), before);
    // The unchanged settings were read again and the window laid out anew.
    QCOMPARE(program::CurrentSeal.GridSize, QStringLiteral("3"));
    QCOMPARE(form.PaintBox1->size(), QSize(105, 105));
}

void DialogsTest::fileDialogsOpenInTheUsersFolderWithTheExamplesAtHand() {
    // Made before the form and the dialogs, so that the documents and examples folders they look
    // up are the ones set up here and not those of the account running the tests.
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("書類"), true);
    const QString examples = home.MakeExamples();
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    TForm1 form;
    QVERIFY(StartForm(form));

    struct Seen {
        QString title, filter, directory;
        QList<QUrl> sidebar;
    };
    // Builds a callback that fills the given Seen and cancels the dialog. It holds a reference, so
    // that Seen must outlive the driver; `save` and `load` are therefore declared outside the
    // blocks.
    const auto look = [](Seen& seen) {
        return [&seen](QFileDialog& dialog) {
            seen = {dialog.windowTitle(), dialog.selectedNameFilter(),
                    dialog.directory().absolutePath(), dialog.sidebarUrls()};
            dialog.reject();
        };
    };
    Seen save, load;
    {
        // Each driver lives in its own block, so the one for saving is gone before the next file
        // dialog opens and cannot answer in place of the one for loading.
        ModalDriver<QFileDialog> driver(look(save));
        form.N7Click();
        QVERIFY(driver.appeared());
    }
    // A folder used before, as a dialog's OK would have remembered it.
    const QString used = home.home() + QStringLiteral("/印影");
    QVERIFY(QDir().mkpath(used));
    // Written while the form is already running: the load dialog opening in this folder shows that
    // the key is read when a dialog opens, not just at start.
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyDialogFolder, used);
    {
        ModalDriver<QFileDialog> driver(look(load));
        form.N8Click();
        QVERIFY(driver.appeared());
    }

    QCOMPARE(save.title, QStringLiteral("名前を付けて保存"));
    QCOMPARE(save.filter, QStringLiteral("日付印設定ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(save.directory, documents);
    QCOMPARE(load.title, QStringLiteral("開く"));
    QCOMPARE(load.filter, QStringLiteral("日付印ﾌｧｲﾙ (*.STP)"));
    QCOMPARE(load.directory, used);
    for (const Seen* seen : {&save, &load}) {
        // Qt's own places (which it keeps between runs) stay; the two folders
        // are added, the program folder is not.
        QVERIFY(seen->sidebar.contains(QUrl::fromLocalFile(documents)));
        QVERIFY(seen->sidebar.contains(QUrl::fromLocalFile(examples)));
        QVERIFY(!seen->sidebar.contains(QUrl::fromLocalFile(folder.path())));
    }
}

// Under C.UTF-8 too, the list writes sizes and dates as Japanese Windows
// does, in columns wide enough for them.
void DialogsTest::fileListShowsWholeSizesAndJapaneseDates() {
    // 22016 / 1024 = 21.5, so the size is counted in units of 1024 and keeps one decimal, even
    // when that is zero as in the next check.
    QCOMPARE(FileListSizeText(22016), QStringLiteral("21.5 KB"));
    QCOMPARE(FileListSizeText(3 * 1024 * 1024), QStringLiteral("3.0 MB"));
    QCOMPARE(FileListTypeText(QFileInfo(QStringLiteral("/tmp"))),
             QStringLiteral("ファイル フォルダー"));
    // This path need not exist: a name without a suffix gets the plain word for a file, while the
    // folder text above needs a directory that is really there.
    QCOMPARE(FileListTypeText(QFileInfo(QStringLiteral("/x/README"))), QStringLiteral("ファイル"));
    // The hour is written without a leading zero and the minutes with one: 9:05, not 09:05 or 9:5.
    QCOMPARE(FileListDateText(QDateTime(QDate(2026, 12, 16), QTime(9, 5))),
             QStringLiteral("2026/12/16 9:05"));

    WorkFolder folder;
    QVERIFY(folder.valid());
    const QString path = folder.file(QStringLiteral("請求書.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(22016, 'x')) == 22016);
        // Set after the contents are written, because writing would move the modification time on
        // again.
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(9, 5)),
                                 QFileDevice::FileModificationTime));
    }
    QString size, type, date;
    int sizeWidth = 0, dateWidth = 0, sizeNeeds = 0, dateNeeds = 0;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        // Without the list the dialog is still closed, so that the blocking call returns; the
        // texts stay empty and the comparisons after it fail.
        if (!list) {
            dialog.reject();
            return;
        }
        // The folder is read in the background.
        const bool read =
            QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 5000);
        Q_UNUSED(read); // the row read below says it
        // If no row was read in time, this index is invalid and its siblings give empty texts, so
        // the timeout shows up as a failed comparison.
        const QModelIndex row = list->model()->index(0, 0, list->rootIndex());
        size = row.siblingAtColumn(FileListSizeColumn).data().toString();
        type = row.siblingAtColumn(FileListTypeColumn).data().toString();
        date = row.siblingAtColumn(FileListDateColumn).data().toString();
        // The columns fit their contents once the view has laid out the rows
        // read, which on a loaded machine comes some events later.
        const auto fits = [&] {
            return list->header()->sectionSize(FileListSizeColumn) >
                       list->fontMetrics().horizontalAdvance(size) &&
                   list->header()->sectionSize(FileListDateColumn) >
                       list->fontMetrics().horizontalAdvance(date);
        };
        const bool fitted = QTest::qWaitFor(fits, 5000);
        Q_UNUSED(fitted); // the widths read below say it
        // The widths are measured again after the wait and copied out before reject, since the
        // view belongs to the dialog and cannot be asked once the call has returned.
        sizeWidth = list->header()->sectionSize(FileListSizeColumn);
        dateWidth = list->header()->sectionSize(FileListDateColumn);
        sizeNeeds = list->fontMetrics().horizontalAdvance(size);
        dateNeeds = list->fontMetrics().horizontalAdvance(date);
        dialog.reject();
    });
    Dialogs::FileRequest request;
    request.caption = QStringLiteral("開く");
    request.folder = folder.path();
    // The filter has to match the suffix of the file made above, or the list would stay empty.
    request.filter = QStringLiteral("PDFファイル (*.pdf)");
    QtDialogs().GetOpenFileName(nullptr, request);
    QVERIFY(driver.appeared());
    QCOMPARE(size, QStringLiteral("21.5 KB"));
    QCOMPARE(type, QStringLiteral("PDF ファイル"));
    QCOMPARE(date, QStringLiteral("2026/12/16 9:05"));
    QVERIFY2(sizeWidth > sizeNeeds,
             qPrintable(QStringLiteral("%1 <= %2").arg(sizeWidth).arg(sizeNeeds)));
    QVERIFY2(dateWidth > dateNeeds,
             qPrintable(QStringLiteral("%1 <= %2").arg(dateWidth).arg(dateNeeds)));
}

void DialogsTest::colourDialogSpeaksJapanese() {
    QWidget owner;
    owner.show();
    QString title, ok, cancel;
    ModalDriver<QColorDialog> driver([&](QColorDialog& dialog) {
        title = dialog.windowTitle();
        const auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        ok = box->button(QDialogButtonBox::Ok)->text();
        cancel = box->button(QDialogButtonBox::Cancel)->text();
        dialog.reject();
    });
    QtDesignerPickers pickers(&owner);
    // Cancelling must give back the colour passed in. Its bytes 33, 66 and 99 all differ, so a
    // result with red and blue exchanged, 0x00996633, would be noticed.
    const ColorValue kept = pickers.ChooseColor(0x00336699);

    QVERIFY(driver.appeared());
    QCOMPARE(title, QStringLiteral("色を選択"));
    QCOMPARE(ok, QStringLiteral("OK"));
    QCOMPARE(cancel, QStringLiteral("キャンセル"));
    QCOMPARE(kept, ColorValue(0x00336699));
}

void DialogsTest::editBoxMenuSpeaksJapanese() {
    QLineEdit edit;
    edit.setText(QStringLiteral("株式会社"));
    // The caller owns the menu that createStandardContextMenu returns. Being declared after
    // `edit`, it is destroyed before the edit box its actions work on.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // Actions are listed whether enabled or not, in menu order. Qt appends the shortcut after a
    // tab, so the text is cut there: "元に戻す(&U)", a tab and "Ctrl+Z" leave "元に戻す(&U)".
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(texts, (QStringList{QStringLiteral("元に戻す(&U)"), QStringLiteral("やり直す(&R)"),
                                 QStringLiteral("切り取り(&T)"), QStringLiteral("コピー(&C)"),
                                 QStringLiteral("貼り付け(&P)"), QStringLiteral("削除"),
                                 QStringLiteral("すべてを選択")}));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included here, after the class, for the test slots to be found and linked.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
