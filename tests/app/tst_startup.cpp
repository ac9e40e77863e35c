// What the program sets up after its first frame (the window icon, Qt's
// Japanese texts, the mended window font) is in force once the window is up,
// or before the start-up password prompt, and the font's taking over leaves
// the window's pixels as they were; the style that defers the menu bar's extension icon
// draws exactly what the application's own style draws.
#include "app_test_support.h"
#include "settings_keys.h"
#include "startup_resources.h"
#include "startup_style.h"
#include "tform1.h"
#include "tform5.h"
#include "window_font.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTranslator>

using namespace sealora;
using namespace sealora::test;

namespace {

// A text of qtbase_ja: Japanese once the translation is installed.
bool QtSpeaksJapanese() {
    // translate() returns the source text when no translator knows it, so "Cancel" coming back
    // means that the texts are not installed.
    const QString text = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Another language's translation does not count: kana and kanji lie at or above U+3000, Latin
    // letters far below.
    return text != QLatin1String("Cancel") &&
           std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
}

bool HasTheWindowIcon() {
    const QIcon icon = QApplication::windowIcon();
    return !icon.isNull() && icon.availableSizes().contains(QSize(64, 64));
}

} // namespace

// The form tests keep one order: build TForm1, call SetUpAfterFirstFrame, then FormShow() and
// show(). The signal firstFrameShown marks the moment at which icon, texts and font change, unless
// the password prompt needs them earlier. All three belong to the application and outlive the
// form, so init() takes them back before each row. The remaining tests compare StartupStyle with a
// fresh style of the same name and need no form.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetProgramState();
        // Each start begins as the program does: no icon, Qt's English,
        // the first frame's font.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            delete translator;
        // Deleting a translator also removes it from the application. The icon and the font have
        // no such owner and have to be set back by hand.
        QApplication::setWindowIcon(QIcon());
        QApplication::setFont(FirstFrameTextFont());
    }
    void iconAndTextsComeAfterTheFirstFrame();
    void iconAndTextsComeBeforeTheStartupPrompt();
    void windowFontTakesOverWithoutAPixelMoving_data();
    void windowFontTakesOverWithoutAPixelMoving();
    void deferredExtensionIconDrawsTheStylesOwn_data();
    void deferredExtensionIconDrawsTheStylesOwn();
    void otherIconsAndThePaletteAreTheStylesOwn();
};

void StartupTest::iconAndTextsComeAfterTheFirstFrame() {
    WorkFolder folder;
    QVERIFY(folder.valid());
    QVERIFY(!QtSpeaksJapanese());
    TForm1 form;
    SetUpAfterFirstFrame(form, *qApp);
    QSignalSpy shown(&form, &TForm1::firstFrameShown);
    // Would stay -1 if the signal never came, and then fails the check for more than 0 paints
    // below.
    int paintsAtSignal = -1;
    connect(&form, &TForm1::firstFrameShown, this,
            [&] { paintsAtSignal = form.PaintBox1->paintCount(); });
    QVERIFY(form.FormShow());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Nothing of it before the frame is painted.
    if (shown.isEmpty()) {
        // Waiting for the window may already have handled the first paint. The state before it can
        // be checked only while the signal is still outstanding.
        QVERIFY(!HasTheWindowIcon());
        QVERIFY(!QtSpeaksJapanese());
    }
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY2(paintsAtSignal > 0, "sent before the seal was painted");
    QVERIFY(HasTheWindowIcon());
    QVERIFY(QtSpeaksJapanese());
    QCOMPARE(QApplication::font().families(), WindowTextFont().families());
    // The form has to follow the application's font; changing the latter alone would not be
    // enough.
    QCOMPARE(form.font().families(), WindowTextFont().families());
    // Once only: later paints change nothing.
    form.update();
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
    // A set-up that ran again on the later paint would leave a second translator behind.
    QCOMPARE(qApp->findChildren<QTranslator*>().size(), 1);
}

void StartupTest::iconAndTextsComeBeforeTheStartupPrompt() {
    WorkFolder folder;
    QVERIFY(folder.valid());
    ScopedFakeDialogs fake;
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStartupPasswordCheck,
             QStringLiteral("1"));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyStoredPassword,
             QStringLiteral("lanterns2"));
    bool iconAtPrompt = false;
    bool japaneseAtPrompt = false;
    QStringList fontAtPrompt;
    // The state is read first, while the prompt is open. The click on Button1 ends it and lets
    // FormShow() continue.
    ModalDriver<TForm5> prompt([&](TForm5& dialog) {
        iconAtPrompt = HasTheWindowIcon();
        japaneseAtPrompt = QtSpeaksJapanese();
        fontAtPrompt = dialog.Password->font().families();
        dialog.Password->setText(QStringLiteral("lanterns2"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    TForm1 form;
    SetUpAfterFirstFrame(form, *qApp);
    QSignalSpy shown(&form, &TForm1::firstFrameShown);
    // The prompt runs inside this call, before form.show(), so no frame of the main window can
    // have started the set-up.
    QVERIFY(form.FormShow());
    QVERIFY(prompt.appeared());
    QVERIFY(!prompt.leftOpen());
    QVERIFY(iconAtPrompt);
    QVERIFY(japaneseAtPrompt);
    QCOMPARE(fontAtPrompt, WindowTextFont().families());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(50);
    // One signal in all, counted from before the prompt until the window is up.
    QCOMPARE(shown.size(), 1);
}

void StartupTest::windowFontTakesOverWithoutAPixelMoving_data() {
    QTest::addColumn<QString>("settings");
    // With no settings file copied, the form starts as it does in an empty folder.
    QTest::newRow("first start") << QString();
    QTest::newRow("square seal") << QStringLiteral("kakuin-3x3.STP");
    QTest::newRow("double outline") << QStringLiteral("double-2x2.STP");
}

// The main window as its first frame shows it, in FirstFrameTextFont, and
// once WindowTextFont has taken over: the same size and the same pixels.
void StartupTest::windowFontTakesOverWithoutAPixelMoving() {
    QFETCH(QString, settings);
    WorkFolder folder;
    QVERIFY(folder.valid());
    if (!settings.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(SEALORA_EXAMPLES "/") + settings, folder.stampIni()));
    TForm1 form;
    QImage atFirstFrame;
    QStringList fontAtFirstFrame;
    // Connected ahead of the set-up, so it sees the window before the swap.
    connect(&form, &TForm1::firstFrameShown, this, [&] {
        fontAtFirstFrame = QApplication::font().families();
        // Drawn inside the slot, because the font is replaced as soon as the slots connected later
        // have their turn.
        atFirstFrame = form.grab().toImage();
    });
    SetUpAfterFirstFrame(form, *qApp);
    QVERIFY(form.FormShow());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(!atFirstFrame.isNull());
    // Proves that the first picture was taken in the old font. Otherwise the comparison below
    // would set the new font against itself.
    QCOMPARE(fontAtFirstFrame, FirstFrameTextFont().families());
    QCOMPARE(QApplication::font().families(), WindowTextFont().families());
    // Whatever the font change asked for (layouts, repaints) is done.
    QTest::qWait(50);
    // Deliveries still in the queue, such as layout requests, are made now, so that the second
    // picture shows the final state.
    QCoreApplication::sendPostedEvents();
    const QImage now = form.grab().toImage();
    QCOMPARE(now.size(), atFirstFrame.size());
    QVERIFY2(now == atFirstFrame, "the window changed when the window font took over");
}

void StartupTest::deferredExtensionIconDrawsTheStylesOwn_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("mode");
    const int horizontal = QStyle::SP_ToolBarHorizontalExtensionButton;
    const int vertical = QStyle::SP_ToolBarVerticalExtensionButton;
    QTest::newRow("horizontal 16") << horizontal << 16 << 1.0 << int(QIcon::Normal);
    QTest::newRow("horizontal 32") << horizontal << 32 << 1.0 << int(QIcon::Normal);
    // At ratio 2 the side of 16 asks for 32 pixels, so the pixmap's size and its ratio both have
    // to match.
    QTest::newRow("horizontal 16 at 2x") << horizontal << 16 << 2.0 << int(QIcon::Normal);
    QTest::newRow("horizontal disabled") << horizontal << 16 << 1.0 << int(QIcon::Disabled);
    QTest::newRow("vertical 16") << vertical << 16 << 1.0 << int(QIcon::Normal);
    QTest::newRow("vertical 24 active") << vertical << 24 << 1.0 << int(QIcon::Active);
}

void StartupTest::deferredExtensionIconDrawsTheStylesOwn() {
    QFETCH(int, which);
    QFETCH(int, side);
    QFETCH(qreal, ratio);
    QFETCH(int, mode);
    // Both styles are made from the name of the application's own style, so any difference comes
    // from the deferring and not from another look.
    const QString key = QApplication::style()->name();
    StartupStyle deferred(key);
    const std::unique_ptr<QStyle> own(QStyleFactory::create(key));
    QVERIFY(own);
    const auto pixmap = QStyle::StandardPixmap(which);
    const QIcon lazy = deferred.standardIcon(pixmap, nullptr, nullptr);
    const QIcon real = own->standardIcon(pixmap, nullptr, nullptr);
    QVERIFY(!lazy.isNull());
    QVERIFY(!real.isNull());
    const QSize size(side, side);
    const QPixmap got = lazy.pixmap(size, ratio, QIcon::Mode(mode));
    const QPixmap want = real.pixmap(size, ratio, QIcon::Mode(mode));
    // Two null pixmaps would compare equal; the expected one must hold a picture.
    QVERIFY(!want.isNull());
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(got.toImage().convertToFormat(QImage::Format_ARGB32),
             want.toImage().convertToFormat(QImage::Format_ARGB32));
    // Drawn through a painter, as a tool button draws it.
    QImage paintedLazy(48, 48, QImage::Format_ARGB32);
    QImage paintedReal(48, 48, QImage::Format_ARGB32);
    // The largest side, 32, ends at 36 with the offset of 4, inside the 48 pixels. Each painter is
    // destroyed at the end of its pass, before its image is compared.
    for (auto [image, icon] : {std::pair{&paintedLazy, &lazy}, std::pair{&paintedReal, &real}}) {
        image->fill(Qt::white);
        QPainter painter(image);
        icon->paint(&painter, QRect(4, 4, side, side), Qt::AlignCenter, QIcon::Mode(mode));
    }
    QCOMPARE(paintedLazy, paintedReal);
    // If neither icon drew anything, both images would be plain white and equal. The expected one
    // must therefore differ from a blank canvas.
    QVERIFY(paintedReal != [] {
        QImage blank(48, 48, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        return blank;
    }());
}

void StartupTest::otherIconsAndThePaletteAreTheStylesOwn() {
    const QString key = QApplication::style()->name();
    const QPalette before = QApplication::palette();
    // The application takes ownership of the style and keeps it. This is the last test in the
    // class, and Qt Test runs them in the order of declaration, so no other test sees it.
    QApplication::setStyle(new StartupStyle(key));
    // Setting a style can bring in that style's palette; this one must leave the colours as they
    // were.
    QCOMPARE(QApplication::palette(), before);
    const std::unique_ptr<QStyle> own(QStyleFactory::create(key));
    for (const auto which : {QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton,
                             QStyle::SP_FileDialogNewFolder}) {
        const QIcon got = QApplication::style()->standardIcon(which);
        const QIcon want = own->standardIcon(which);
        // A style may have no icon of this kind. Then both have to be null, and there are no
        // pixels to compare.
        QCOMPARE(got.isNull(), want.isNull());
        if (!want.isNull())
            QCOMPARE(got.pixmap(32).toImage(), want.pixmap(32).toImage());
    }
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
