// Every character the windows show is drawn with a glyph that exists and has
// ink, in the face that actually draws it at the windows' 12 px, and the full
// stop reads as one: "(Ver3.0)2019.01.08" must not read "(Ver3,0)2019,01,08".

#include "app_test_support.h"
#include "command_rules.h"
#include "font_file.h"
#include "japanese_translation.h"
#include "usage_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>

using namespace sealora;
using namespace sealora::test;

class WindowGlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCaptionCharacterHasInk_data();
    void everyCaptionCharacterHasInk();
    void shownTextsHaveInk();
    void fullStopReadsAsAFullStop_data();
    void fullStopReadsAsAFullStop();
    void halfWidthKanaKeepTheirFace();
    void faceWithoutCharactersDropsThoseAlone();
    void damagedFontFileGivesNothing_data();
    void damagedFontFileGivesNothing();
};

namespace {

// Gray below this is ink a reader sees; the antialiased fringe of a glyph is
// lighter.
constexpr int InkGray = 224;

// The string literals of a source file, escapes decoded: every caption,
// menu text and message the file holds.
QStringList Literals(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString source = QString::fromUtf8(file.readAll());
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QStringList texts;
    for (auto it = literal.globalMatch(source); it.hasNext();) {
        const QString raw = it.next().captured(1);
        QString text;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                text += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            if (next == u'u' && i + 4 < raw.size()) {
                text += QChar(char16_t(raw.mid(i + 1, 4).toUShort(nullptr, 16)));
                i += 4;
            } else if (next == u'r' || next == u'n' || next == u't') {
                text += u' ';
            } else {
                text += next;
            }
        }
        texts << text;
    }
    return texts;
}

bool IsBlank(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || category == QChar::Other_Control ||
           category == QChar::Other_Format;
}

// The face that draws `c` in `font`, and its glyph, as Qt lays the text out.
struct DrawnGlyph {
    QRawFont face;
    quint32 glyph = 0;
    int runs = 0;
};

DrawnGlyph GlyphFor(char32_t c, const QFont& font) {
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    DrawnGlyph drawn;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        ++drawn.runs;
        drawn.face = run.rawFont();
        drawn.glyph = run.glyphIndexes().value(0);
    }
    return drawn;
}

// The glyph drawn black on white with its baseline at row `Baseline` (the
// first row below the baseline is `Baseline`), as a window draws text.
constexpr int Baseline = 20;

QImage Drawn(const DrawnGlyph& drawn) {
    QImage image(40, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QGlyphRun run;
    run.setRawFont(drawn.face);
    run.setGlyphIndexes({drawn.glyph});
    run.setPositions({QPointF(10, Baseline)});
    painter.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

struct Ink {
    int pixels = 0;
    int top = INT_MAX;
    int bottom = -1; // the lowest row with ink
};

Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < InkGray) {
                ++ink.pixels;
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// The characters of `texts` that the font draws with no glyph or an empty
// one, each with the face that was to draw it.
QStringList InvisibleCharacters(const QStringList& texts, const QFont& font) {
    QSet<char32_t> seen;
    QStringList invisible;
    for (const QString& text : texts)
        for (const char32_t c : text.toUcs4()) {
            if (IsBlank(c) || seen.contains(c))
                continue;
            seen.insert(c);
            const DrawnGlyph drawn = GlyphFor(c, font);
            const QString name = QStringLiteral("%1 (U+%2, %3)")
                                     .arg(QString::fromUcs4(&c, 1))
                                     .arg(uint(c), 4, 16, QLatin1Char('0'))
                                     .arg(drawn.face.familyName());
            if (drawn.runs != 1 || drawn.glyph == 0 || InkOf(Drawn(drawn)).pixels == 0)
                invisible << name;
        }
    return invisible;
}

// A full stop sits on the baseline, low in the line, and nothing of it
// reaches below the baseline as a comma's tail does.
QString FullStopProblem(const DrawnGlyph& drawn) {
    const Ink ink = InkOf(Drawn(drawn));
    if (ink.pixels == 0)
        return QStringLiteral("no ink");
    if (ink.bottom >= Baseline)
        return QStringLiteral("ink %1 px below the baseline").arg(ink.bottom - Baseline + 1);
    const int ascent = qCeil(drawn.face.ascent());
    if (ink.top < Baseline - ascent / 3)
        return QStringLiteral("ink up to %1 px above the baseline").arg(Baseline - ink.top);
    if (ink.bottom < Baseline - 2)
        return QStringLiteral("ink ends %1 px above the baseline").arg(Baseline - ink.bottom);
    return {};
}

// The texts a window shows as it is: title, labels, buttons, group boxes,
// lists and menu items.
QStringList ShownTexts(QWidget& window) {
    QStringList texts{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        texts << box->title();
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
    for (const QAction* action : window.findChildren<QAction*>())
        texts << action->text();
    for (const QMenu* menu : window.findChildren<QMenu*>())
        texts << menu->title();
    return texts;
}

} // namespace

void WindowGlyphsTest::initTestCase() {
    SetUpApplication();
    InstallJapaneseTranslation(*qApp);
    QCOMPARE(QApplication::font().pixelSize(), 12);
}

void WindowGlyphsTest::everyCaptionCharacterHasInk_data() {
    QTest::addColumn<QString>("source");
    for (const char* file :
         {"app/window_texts.h", "app/export_texts.h", "app/command_rules.cpp", "app/tform1.cpp",
          "app/tform3.cpp", "app/tform5.cpp", "app/tform9.cpp", "app/tform13.cpp",
          "app/widgets.cpp", "designer/tform12.cpp", "designer/qt_pickers.cpp",
          "platform/qt_dialogs.cpp"})
        QTest::newRow(file) << QStringLiteral(SEALORA_SOURCE_DIR "/") + QLatin1String(file);
}

void WindowGlyphsTest::everyCaptionCharacterHasInk() {
    QFETCH(QString, source);
    const QStringList texts = Literals(source);
    QVERIFY2(!texts.isEmpty(), qPrintable(source));
    const QStringList invisible = InvisibleCharacters(texts, QApplication::font());
    QVERIFY2(invisible.isEmpty(), qPrintable(invisible.join(QStringLiteral(", "))));
}

// The texts of the windows as they are built, Qt's own Japanese ones of the
// file and colour dialogs included, and the help message as it is composed.
void WindowGlyphsTest::shownTextsHaveInk() {
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QStringList texts = ShownTexts(form);
    texts << HelpMessage();
    QTextDocument usage;
    usage.setHtml(UsageWindowText());
    texts << usage.toPlainText();
    QFileDialog files(nullptr, QStringLiteral("設定ﾌｧｲﾙ読み込み"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    texts << ShownTexts(files);
    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    texts << ShownTexts(colours);
    QVERIFY(texts.join(QString()).contains(QStringLiteral("キャンセル")));
    const QStringList invisible = InvisibleCharacters(texts, QApplication::font());
    QVERIFY2(invisible.isEmpty(), qPrintable(invisible.join(QStringLiteral(", "))));
}

void WindowGlyphsTest::fullStopReadsAsAFullStop_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("fullStop");
    QTest::newRow("full stop") << QStringLiteral(".") << true;
    // The check itself: a comma's tail is seen, and so is a colon's upper dot.
    QTest::newRow("comma") << QStringLiteral(",") << false;
    QTest::newRow("semicolon") << QStringLiteral(";") << false;
    QTest::newRow("colon") << QStringLiteral(":") << false;
}

void WindowGlyphsTest::fullStopReadsAsAFullStop() {
    QFETCH(QString, character);
    QFETCH(bool, fullStop);
    const DrawnGlyph drawn = GlyphFor(character.at(0).unicode(), QApplication::font());
    QCOMPARE(drawn.runs, 1);
    const QString problem = FullStopProblem(drawn);
    QVERIFY2(problem.isEmpty() == fullStop,
             qPrintable(drawn.face.familyName() + QStringLiteral(": ") +
                        (problem.isEmpty() ? QStringLiteral("reads as a full stop") : problem)));
}

// Where Monapo is installed it still draws the half-width katakana, whose
// sound marks other faces set in a cell of their own (ﾊﾟ ｽﾜｰﾄﾞ).
void WindowGlyphsTest::halfWidthKanaKeepTheirFace() {
    if (!QFontDatabase::families().contains(QStringLiteral("Monapo")))
        QSKIP("Monapo is not installed");
    const QFont font = QApplication::font();
    QCOMPARE(font.families().size(), 2);
    for (const char32_t c : QStringLiteral("ﾊﾟｽﾜｰﾄﾞｷｬﾝｾﾙ押印").toUcs4()) {
        const DrawnGlyph drawn = GlyphFor(c, font);
        QCOMPARE(drawn.face.familyName(), font.families().constFirst());
    }
    QCOMPARE(GlyphFor(U'\u2164', font).face.familyName(), font.families().constLast());
}

namespace {

// A face of the program's own package list, at its Debian place.
QByteArray GothicFontFile() {
    QFile file(QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void WindowGlyphsTest::faceWithoutCharactersDropsThoseAlone() {
    const QByteArray original = GothicFontFile();
    if (original.isEmpty())
        QSKIP("IPAPGothic is not installed");
    int emptyOnes = 0;
    const std::optional<QByteArray> mended = FontWithoutCharacters(
        original,
        [&emptyOnes](char32_t c, bool empty) {
            emptyOnes += empty && c == U' ';
            return c == U'A' || c == U'\u3042' || c == U'\u2164';
        },
        QStringLiteral("Test Gothic"));
    QVERIFY(mended);
    QCOMPARE(emptyOnes, 1); // the space's glyph has no outline
    const QRawFont before(original, 12);
    const QRawFont after(*mended, 12);
    QVERIFY(after.isValid());
    QCOMPARE(after.familyName(), QStringLiteral("Test Gothic"));
    for (const char32_t c : QStringLiteral("A\u3042\u2164").toUcs4()) {
        QVERIFY(before.supportsCharacter(c));
        QVERIFY2(!after.supportsCharacter(c), qPrintable(QString::fromUcs4(&c, 1)));
    }
    // Everything else maps to the very glyph it had.
    for (const char32_t c : QStringLiteral("B.,a 押印ﾊﾟ\u2163（）").toUcs4()) {
        const QString text = QString::fromUcs4(&c, 1);
        QVERIFY2(after.supportsCharacter(c), qPrintable(text));
        QCOMPARE(after.glyphIndexesForString(text), before.glyphIndexesForString(text));
    }
    // The font registers under its new name, beside the face it came from.
    const int id = QFontDatabase::addApplicationFontFromData(*mended);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Test Gothic")});
    QVERIFY(QFontDatabase::removeApplicationFont(id));
}

void WindowGlyphsTest::damagedFontFileGivesNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray font = GothicFontFile();
    if (font.isEmpty())
        QSKIP("IPAPGothic is not installed");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << font.left(12);
    QTest::newRow("cut in the table list") << font.left(40);
    QTest::newRow("cut in half") << font.left(font.size() / 2);
    QTest::newRow("collection") << QByteArray("ttcf") + font.mid(4);
    QByteArray farTable = font;
    farTable[12 + 8] = char(0x7F); // the first table's offset far beyond the end
    QTest::newRow("table beyond the end") << farTable;
}

void WindowGlyphsTest::damagedFontFileGivesNothing() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!FontWithoutCharacters(bytes, [](char32_t, bool) { return false; },
                                   QStringLiteral("Damaged")));
}

QTEST_MAIN(WindowGlyphsTest)
#include "tst_window_glyphs.moc"
