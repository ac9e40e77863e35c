// The seal-image commands: the two stamp options in the ﾂｰﾙ menu and what the
// stamp then copies, today's stamp kept byte for byte with the options off,
// and "画像として保存..." with its dialog.

#include "app_test_support.h"
#include "export_texts.h"
#include "seal_export.h"
#include "settings_file.h"
#include "tform1.h"
#include "tform13.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace sealora;
using namespace sealora::test;

// Drives the main window's stamp options and the save-as-image dialog, then checks the clipboard,
// the settings file and the written files. Tests that need the window put a fixture seal in a work
// folder, install fake dialogs and only then start TForm1, which takes its ticks from that file.
// Expected images come from a stored baseline PNG or from calling the renderers directly with the
// seal in program::CurrentSeal. An action that opens the modal dialog blocks until the dialog
// closes, so the driver and the queued answers must be in place before trigger() is called. The
// program globals and the clipboard outlive a form, so init() puts them back first.
class SealImagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    // Qt Test runs this before each test function and again before each data row. Clearing the
    // clipboard keeps a stamp left by an earlier row from passing for the one under test.
    void init() {
        ResetProgramState();
        QGuiApplication::clipboard()->clear();
    }

    void menusHoldTheNewItemsInPlace();
    void tickItemsFollowTheFile_data();
    void tickItemsFollowTheFile();
    void tickItemsAreSavedWhenSwitched();
    void tickItemsSurviveARestart();
    void defaultStampIsTodaysImage();
    void stampUsesTheChosenImage_data();
    void stampUsesTheChosenImage();
    void exportDialogOffersTheChoices();
    void exportWritesTheChosenFile_data();
    void exportWritesTheChosenFile();
    void exportCancelledOrDeclinedWritesNothing();
    void exportReportsARefusedWrite();

private:
    QString T(const char* utf8) { return QString::fromUtf8(utf8); }
    // No documents folder: the dialogs open in this home.
    PrivateHome home_;
};

namespace {

// Gives a null image when the clipboard holds no image, so a stamp that copied nothing fails at
// the callers' size check.
QImage ClipboardImage() {
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

// The fixture seal with the guide off and the two stamp keys as given
// (nullptr: the key is absent).
bool WriteSeal(const WorkFolder& folder, const char* transparent, const char* resolution) {
    if (!CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()))
        return false;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
    // A null pointer leaves the key as the copied fixture has it, so "absent" relies on the
    // fixture holding neither stamp key. Adding one to seal.ini would change what the default
    // tests prove.
    if (transparent)
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyTransparentStamp,
                 QString::fromUtf8(transparent));
    if (resolution)
        WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStampResolution,
                 QString::fromUtf8(resolution));
    return true;
}

// Keeps menu order and includes every action, so a plain separator would appear as an empty string
// and fail the list comparison.
QStringList Texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Draws whatever CurrentSeal holds at the moment of the call, so call it with the form already
// started on the seal under test. The cell callback reads from the same global as the seal
// argument.
QImage OwnImage(const SealImageOptions& options) {
    const SealSettings& seal = program::CurrentSeal;
    return RenderSealImage(seal, [&seal](int c, int r) { return seal.cell(c, r); }, options);
}

} // namespace

void SealImagesTest::menusHoldTheNewItemsInPlace() {
    WorkFolder folder;
    // Locals are destroyed in reverse order, so with the fakes declared before the form they are
    // still in place while the form is torn down.
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    // The parentheses around the list keep the commas inside its braces from being taken as extra
    // macro arguments.
    QCOMPARE(Texts(form.File1), (QStringList{T("設定ﾌｧｲﾙ保存(名前を付けて保存)"),
                                             T("設定ﾌｧｲﾙ読み込み"), T("画像として保存..."),
                                             T("PDFに押印..."), T("印の切り替え..."),
                                             T("押印記録..."), T("終了")}));
    QCOMPARE(Texts(form.Edit1),
             (QStringList{T("角印機能設定"), T("ﾊﾟｽﾜｰﾄﾞ設定"), T("ｶﾞｲﾄﾞﾒｯｾｰｼﾞ"), T("透過で押印"),
                          T("高画質で押印（300dpi）"), T("印の種類"), T("丸印機能設定"),
                          T("日付印機能設定"), T("押印記録"), T("使い方"), T("ヘルプ")}));
    QVERIFY(form.TransparentStampAction->isCheckable());
    QVERIFY(form.HighResolutionStampAction->isCheckable());
    QVERIFY(!form.SaveImageAction->isCheckable());
    // The text list proves the caption is third; this proves that the third entry is the action
    // the export tests trigger.
    QCOMPARE(form.File1->actions().indexOf(form.SaveImageAction), 2);
}

void SealImagesTest::tickItemsFollowTheFile_data() {
    QTest::addColumn<QString>("transparent"); // "-": absent
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<bool>("ticked24");
    QTest::addColumn<bool>("ticked25");
    QTest::newRow("absent") << "-" << "-" << false << false;
    QTest::newRow("on") << "1" << "300" << true << true;
    QTest::newRow("off") << "0" << "96" << false << false;
    // Only the exact values 1 and 300 tick the items. 600 is a valid choice in the export dialog
    // but not a stamp resolution, so it reads as off.
    QTest::newRow("other values") << "2" << "600" << false << false;
    QTest::newRow("only 300 dpi") << "-" << "300" << false << true;
}

void SealImagesTest::tickItemsFollowTheFile() {
    QFETCH(QString, transparent);
    QFETCH(QString, resolution);
    QFETCH(bool, ticked24);
    QFETCH(bool, ticked25);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // The byte arrays are named locals because WriteSeal receives bare pointers into them, and
    // those must stay valid through the call. The row "only 300 dpi" becomes WriteSeal(folder,
    // nullptr, "300").
    const QByteArray t = transparent.toUtf8();
    const QByteArray r = resolution.toUtf8();
    QVERIFY(WriteSeal(folder, transparent == "-" ? nullptr : t.constData(),
                      resolution == "-" ? nullptr : r.constData()));
    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(form.TransparentStampAction->isChecked(), ticked24);
    QCOMPARE(form.HighResolutionStampAction->isChecked(), ticked25);
}

void SealImagesTest::tickItemsAreSavedWhenSwitched() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    // Starting from 7, a plain flip between zero and non-zero would go to 0 first; the test
    // expects 7, then 1, then 0.
    QVERIFY(WriteSeal(folder, "7", nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    const auto transparentKey = [&] {
        return ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyTransparentStamp);
    };
    const auto resolutionKey = [&] {
        return ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyStampResolution);
    };

    // Like the guide item: any value other than "on" turns on. Each switch
    // reaches the file at once, with no designer OK.
    form.TransparentStampAction->trigger();
    QCOMPARE(program::ProgramOptions.TransparentStamp, 1);
    QVERIFY(form.TransparentStampAction->isChecked());
    QCOMPARE(transparentKey(), QStringLiteral("1"));
    form.TransparentStampAction->trigger();
    QCOMPARE(program::ProgramOptions.TransparentStamp, 0);
    QVERIFY(!form.TransparentStampAction->isChecked());
    QCOMPARE(transparentKey(), QStringLiteral("0"));
    // The file never had the resolution key: it gets it once it is switched on.
    QCOMPARE(resolutionKey(), QStringLiteral("<absent>"));
    form.HighResolutionStampAction->trigger();
    QCOMPARE(program::ProgramOptions.StampResolution, 300);
    QVERIFY(form.HighResolutionStampAction->isChecked());
    QCOMPARE(resolutionKey(), QStringLiteral("300"));
    // Switching off stores 96 instead of removing the key, so after one round trip the file does
    // not go back to having no resolution key.
    form.HighResolutionStampAction->trigger();
    QCOMPARE(program::ProgramOptions.StampResolution, 96);
    QVERIFY(!form.HighResolutionStampAction->isChecked());
    QCOMPARE(resolutionKey(), QStringLiteral("96"));
    QVERIFY(fake.fake.shown.empty());
}

void SealImagesTest::tickItemsSurviveARestart() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    {
        // The block destroys the first window before the second one starts, as in a real restart.
        TForm1 form;
        QVERIFY(StartForm(form));
        form.TransparentStampAction->trigger();
        form.HighResolutionStampAction->trigger();
        // Closed without a designer OK in between.
        QVERIFY(form.Button1->isVisible());
        form.Button1Click();
    }
    // The globals survive the first form. Without this reset the second form could show the right
    // ticks from memory, and the test would not prove that they came from the file.
    program::ProgramOptions = DefaultOptions();
    TForm1 again;
    QVERIFY(StartForm(again));
    QVERIFY(again.TransparentStampAction->isChecked());
    QVERIFY(again.HighResolutionStampAction->isChecked());
    QCOMPARE(program::ProgramOptions.TransparentStamp, 1);
    QCOMPARE(program::ProgramOptions.StampResolution, 300);
    QVERIFY(fake.fake.shown.empty());
}

void SealImagesTest::defaultStampIsTodaysImage() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    form.BitBtn1Click();

    // The image the stamp copied before these options existed.
    QImage reference;
    // A failed load is caught here, so a missing baseline is not reported as a difference in the
    // stamp.
    QVERIFY(reference.load(QStringLiteral(APP_FIXTURES "/seal_stamp_baseline.png")));
    const QImage stamp = ClipboardImage();
    QCOMPARE(stamp.size(), QSize(105, 105));
    QVERIFY(!stamp.hasAlphaChannel());
    const QString difference = ImageDifference(stamp, reference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // What the keeper gets at exit is the program's own image, as a palette
    // PNG of exactly the pixels (alpha included) of the file it had before.
    QCOMPARE(form.LastStamp().format(), QImage::Format_RGB32);
    const QByteArray png = EncodePng(form.LastStamp());
    QCOMPARE(PngColourType(png), 3);
    // Compares pixels and not file bytes, so the result does not hang on how the two PNG files
    // were compressed.
    QCOMPARE(PngPixels(png),
             PngPixels(FileBytes(QStringLiteral(APP_FIXTURES "/seal_stamp_baseline.png"))));
}

// The side grows with the resolution: 105 pixels at 96 dpi give 105 * 300 / 96 = 328.125, so 328
// at 300 dpi. Transparency leaves the size alone. The row with both options off is left out
// because defaultStampIsTodaysImage covers it.
void SealImagesTest::stampUsesTheChosenImage_data() {
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("fine");
    QTest::addColumn<QSize>("size");
    QTest::newRow("transparent") << true << false << QSize(105, 105);
    QTest::newRow("300 dpi") << false << true << QSize(328, 328);
    QTest::newRow("both") << true << true << QSize(328, 328);
}

void SealImagesTest::stampUsesTheChosenImage() {
    QFETCH(bool, transparent);
    QFETCH(bool, fine);
    QFETCH(QSize, size);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    if (transparent)
        form.TransparentStampAction->trigger();
    if (fine)
        form.HighResolutionStampAction->trigger();
    form.BitBtn1Click();

    const QImage stamp = ClipboardImage();
    QCOMPARE(stamp.size(), size);
    QCOMPARE(stamp.hasAlphaChannel(), transparent);
    // Qt paints an image with a higher ratio smaller although size() still reports 328 pixels, so
    // the ratio is pinned separately.
    QCOMPARE(stamp.devicePixelRatio(), 1.0);
    const QImage expected = OwnImage(SealImageOptions{fine ? 300 : 96, transparent});
    // QImage treats images of different formats as unequal even when their pixels match, so both
    // sides are brought to one format first.
    QCOMPARE(stamp.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    // An image can have an alpha channel and still be fully opaque. The top-left corner lies
    // outside the ink and has to be completely clear.
    if (transparent)
        QCOMPARE(qAlpha(stamp.pixel(0, 0)), 0);
    // The PNG the keeper serves after exit says the resolution, so a pasted
    // 300-dpi stamp has the 96-dpi stamp's printed size.
    QCOMPARE(form.LastStamp(), stamp);
    // PNG stores whole dots per metre, and an inch is 0.0254 m: 96 dpi gives 3779.5, rounded to
    // 3780, and 300 dpi gives 11811. Both 105 / 3780 and 328 / 11811 come to about 27.8 mm.
    const int dpm = qRound((fine ? 300 : 96) / 0.0254);
    QImage decoded;
    QVERIFY(decoded.loadFromData(EncodePng(form.LastStamp()), "PNG"));
    QCOMPARE(decoded.dotsPerMeterX(), dpm);
    // A program that prefers text when pasting would insert any text found beside the image.
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasText());
}

void SealImagesTest::exportDialogOffersTheChoices() {
    TForm13 dialog;
    QCOMPARE(dialog.windowTitle(), T("画像として保存"));
    QCOMPARE(dialog.RadioButton1->text(), T("PNG画像"));
    QCOMPARE(dialog.RadioButton2->text(), T("SVG（ベクター形式）"));
    QCOMPARE(dialog.RadioButton3->text(), T("PDF（ベクター形式）"));
    QCOMPARE(dialog.ComboBox1->count(), 3);
    QCOMPARE(dialog.ComboBox1->itemText(0), T("96dpi（画面と同じ）"));
    QCOMPARE(dialog.ComboBox1->itemText(1), T("300dpi（印刷用）"));
    QCOMPARE(dialog.ComboBox1->itemText(2), T("600dpi（高精細印刷用）"));
    QCOMPARE(dialog.CheckBox1->text(), T("背景を透過する"));
    QCOMPARE(dialog.Button1->text(), T("保存..."));
    QCOMPARE(dialog.Button2->text(), T("ｷｬﾝｾﾙ"));

    // Opens as today's PNG: 96 dpi, opaque.
    QVERIFY(dialog.RadioButton1->isChecked());
    QCOMPARE(dialog.Options().format, SealFormat::Png);
    QCOMPARE(dialog.Options().image, SealImageOptions{});

    dialog.ComboBox1->setCurrentIndex(2);
    dialog.CheckBox1->setChecked(true);
    QCOMPARE(dialog.Options().image, (SealImageOptions{600, true}));
    // A vector page has no resolution and is always ink only.
    dialog.RadioButton3->setChecked(true);
    QVERIFY(!dialog.ComboBox1->isEnabled());
    QVERIFY(!dialog.CheckBox1->isEnabled());
    QCOMPARE(dialog.Options().format, SealFormat::Pdf);
    QCOMPARE(dialog.Options().image, SealImageOptions{});
    // The disabled controls keep their state while Options() ignores it: with PDF chosen the list
    // still stands at 600 dpi and the box is still ticked, yet the defaults come back. Returning
    // to PNG brings {600, true} back without the user choosing again.
    dialog.RadioButton1->setChecked(true);
    QVERIFY(dialog.ComboBox1->isEnabled());
    QCOMPARE(dialog.Options().image, (SealImageOptions{600, true}));
}

void SealImagesTest::exportWritesTheChosenFile_data() {
    QTest::addColumn<int>("formatButton"); // 1 PNG, 2 SVG, 3 PDF
    QTest::addColumn<int>("dpiIndex");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    // The rows fix how the typed name becomes the file name. A missing extension is added, a
    // matching one is kept whatever its case, and a foreign one is kept with the right one
    // appended, so "stamp.png" saved as PDF becomes "stamp.png.pdf". The PDF row also sets 300 dpi
    // and transparency, which must have no effect.
    QTest::newRow("png 96") << 1 << 0 << false << "stamp" << "stamp.png";
    QTest::newRow("png 600 transparent") << 1 << 2 << true << "stamp.PNG" << "stamp.PNG";
    QTest::newRow("svg") << 2 << 0 << false << "stamp.svg" << "stamp.svg";
    QTest::newRow("pdf, other extension") << 3 << 1 << true << "stamp.png" << "stamp.png.pdf";
}

void SealImagesTest::exportWritesTheChosenFile() {
    QFETCH(int, formatButton);
    QFETCH(int, dpiIndex);
    QFETCH(bool, transparent);
    QFETCH(QString, answer);
    QFETCH(QString, written);
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    // Read after the form has started, so that anything written during startup is not counted as a
    // change made by the export.
    const QByteArray settingsBefore = FileBytes(folder.stampIni());
    fake.fake.fileAnswers.push_back(folder.file(answer));

    ModalDriver<TForm13> driver([&](TForm13& dialog) {
        QRadioButton* buttons[] = {dialog.RadioButton1, dialog.RadioButton2, dialog.RadioButton3};
        // The data counts buttons from 1 and the array from 0. With SVG or PDF chosen the next two
        // controls are disabled, but setting them from code still works, which is how the PDF row
        // gets its ignored values in.
        buttons[formatButton - 1]->setChecked(true);
        dialog.ComboBox1->setCurrentIndex(dpiIndex);
        dialog.CheckBox1->setChecked(transparent);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    form.SaveImageAction->trigger();
    QVERIFY(driver.appeared());
    QVERIFY(!driver.leftOpen());

    QCOMPARE(fake.fake.texts(FakeDialogs::Kind::SaveFile), QStringList{T("画像として保存")});
    const FakeDialogs::Shown& request = fake.fake.shown.front();
    QCOMPARE(request.request.folder, home_.home());
    QVERIFY(request.request.fileName.startsWith(T("印影.")));
    const QByteArray bytes = FileBytes(folder.file(written));
    const SealSettings& seal = program::CurrentSeal;
    SealFileOptions options;
    // Relies on the enumerators standing in button order from 0: PNG, SVG, PDF. Reordering
    // SealFormat would make the expected file a different format from the one clicked.
    options.format = SealFormat(formatButton - 1);
    // For the vector formats the image options stay at their defaults, matching what the dialog
    // returns for them.
    if (options.format == SealFormat::Png)
        options.image = SealImageOptions{TForm13::Resolutions[dpiIndex], transparent};
    QString error;
    const std::optional<QByteArray> expected =
        RenderSealFile(seal, [&seal](int c, int r) { return seal.cell(c, r); }, options, &error);
    // Stops here if rendering failed, because the optional is dereferenced below.
    QVERIFY(expected);
    if (options.format == SealFormat::Pdf) {
        // A PDF carries its creation time; the rest is the same drawing.
        QVERIFY(bytes.startsWith("%PDF-"));
        // The creation time makes two renderings differ in their bytes, so the lengths are
        // compared instead.
        QCOMPARE(bytes.size(), expected->size());
    } else {
        QCOMPARE(bytes, *expected);
    }
    // The stored baseline is the opaque 96-dpi image, so just the first data row can be held
    // against it.
    if (formatButton == 1 && dpiIndex == 0 && !transparent) {
        QCOMPARE(PngColourType(bytes), 3);
        QCOMPARE(PngPixels(bytes),
                 PngPixels(FileBytes(QStringLiteral(APP_FIXTURES "/seal_stamp_baseline.png"))));
    }
    // Nothing changed but the folder remembered for the next dialog.
    QCOMPARE(FileBytes(folder.stampIni()),
             WithRememberedFolder(settingsBefore, QFileInfo(folder.file(written)).absolutePath()));
    QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Error), QStringList());
}

void SealImagesTest::exportCancelledOrDeclinedWritesNothing() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    const QStringList entries = QDir(folder.path()).entryList(QDir::Files);

    {   // ｷｬﾝｾﾙ in the dialog: no file dialog at all.
        // Each case has its own block, so its driver is gone before the next one is set up for the
        // same dialog type.
        ModalDriver<TForm13> driver(
            [](TForm13& dialog) { QTest::mouseClick(dialog.Button2, Qt::LeftButton); });
        form.SaveImageAction->trigger();
        QVERIFY(driver.appeared());
        QVERIFY(fake.fake.shown.empty());
    }
    {   // Cancel in the file dialog.
        ModalDriver<TForm13> driver([](TForm13& dialog) { dialog.Button1->click(); });
        // An empty optional stands for Cancel in the file dialog, as opposed to a chosen path.
        fake.fake.fileAnswers.push_back(std::nullopt);
        form.SaveImageAction->trigger();
        QVERIFY(driver.appeared());
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), entries);

    {   // An existing file, and the overwrite question answered with Cancel.
        const QString existing = folder.file(QStringLiteral("old.png"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        // Closing flushes "old" to disk, so the export meets a complete file and the later
        // comparison is meaningful.
        f.close();
        fake.fake.clear();
        fake.fake.fileAnswers.push_back(existing);
        // Two answers are needed here: the path for the file dialog, then false for the overwrite
        // question that follows because the path exists.
        fake.fake.confirmAnswers.push_back(false);
        ModalDriver<TForm13> driver([](TForm13& dialog) { dialog.Button1->click(); });
        form.SaveImageAction->trigger();
        QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Confirm),
                 QStringList{T("既にファイルが存在しますが、上書きしますか？")});
        QCOMPARE(FileBytes(existing), QByteArray("old"));
    }
}

void SealImagesTest::exportReportsARefusedWrite() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    QVERIFY(WriteSeal(folder, nullptr, nullptr));
    TForm1 form;
    QVERIFY(StartForm(form));
    // The subfolder "missing" is never created, so the write fails at the path itself. The export
    // must report this and must not create the folder to make the write succeed.
    const QString target = folder.file(QStringLiteral("missing/stamp.png"));
    fake.fake.fileAnswers.push_back(target);
    ModalDriver<TForm13> driver([](TForm13& dialog) { dialog.Button1->click(); });
    form.SaveImageAction->trigger();
    QCOMPARE(fake.fake.texts(FakeDialogs::Kind::Error),
             QStringList{target + T(" に書き込めません（フォルダまたはファイルがありません）")});
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_MAIN(SealImagesTest)
#include "tst_seal_images.moc"
