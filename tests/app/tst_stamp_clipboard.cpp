// The stamp's clipboard data: the order of its types, the alpha of the PNG
// and the white under the forms without alpha, and which keeper the program
// picks for each platform from what is installed.

#include "clipboard_keeper.h"
#include "seal_export.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace sealora;

// Checks the data a stamp puts on the clipboard and the choice of the program that keeps it there,
// both without a window. The image tests share one small picture that holds transparent, opaque
// and half-transparent pixels; they build StampMimeData from it, and most read a form back by its
// type name to compare bytes or decoded pixels. One test sends the data through the real
// clipboard. The keeper test lays out a made-up installation in temporary folders and points PATH
// at it only around the call of ChooseKeeper.
class StampClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void pngComesFirstAndQtImageOnlyWhereAsked();
    void everyWritableImageTypeIsOffered();
    void pngKeepsAlphaAndResolution();
    void givenPngIsServedAsItIs();
    void formsWithoutAlphaHaveTheSealOnWhite_data();
    void formsWithoutAlphaHaveTheSealOnWhite();
    void clipboardImageIsTheStamp();
    void keeperChoice_data();
    void keeperChoice();
};

namespace {

constexpr int Width = 20;
constexpr int Height = 10;
const QColor Ink(200, 30, 40);

// Left half transparent, right half opaque ink, and one pixel of ink at
// half alpha; 300 dpi like a fine stamp.
QImage TestStamp() {
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < Height; ++y)
        for (int x = Width / 2; x < Width; ++x)
            image.setPixelColor(x, y, Ink);
    image.setPixelColor(2, 2, QColor(Ink.red(), Ink.green(), Ink.blue(), 128));
    // 300 dots per inch: 300 / 0.0254 m is 11811.02, and the image holds whole dots per metre.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    return image;
}

// Gives a null image when the bytes do not decode, which the callers' size checks catch. The data
// is set before the buffer opens because an open QBuffer does not accept it.
QImage Decode(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString Describe(QColor c) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A file that runs, for the keeper lookup on the PATH.
bool WriteExecutable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nexit 0\n") < 0)
        return false;
    file.close();
    // A PATH search passes over files that may not be executed, so without this right the keeper
    // would not be found.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void StampClipboardTest::pngComesFirstAndQtImageOnlyWhereAsked() {
    const StampMimeData withQt(TestStamp());
    const QStringList formats = withQt.formats();
    QVERIFY(formats.size() >= 3);
    QCOMPARE(formats.at(0), QStringLiteral("image/png"));
    QCOMPARE(formats.at(1), QStringLiteral("application/x-qt-image"));
    QVERIFY(withQt.hasImage());
    // The types Qt can write include PNG as well, so a list built from them could name it twice.
    QCOMPARE(formats.count(QStringLiteral("image/png")), 1);

    // No PNG is handed over and Qt's own image type is switched off. hasImage looks for that type
    // alone, so it is false even though image/png is there.
    const StampMimeData withoutQt(TestStamp(), {}, false);
    QCOMPARE(withoutQt.formats().at(0), QStringLiteral("image/png"));
    QVERIFY(!withoutQt.formats().contains(QStringLiteral("application/x-qt-image")));
    QVERIFY(!withoutQt.hasImage());
    // Nothing but images: no text a program could paste instead.
    QVERIFY(!withQt.hasText());
}

void StampClipboardTest::everyWritableImageTypeIsOffered() {
    // Every image type Qt would offer for an image is in the list, so that
    // none of them is encoded by Qt from the image with its alpha.
    const StampMimeData data(TestStamp());
    for (const QByteArray& type : QImageWriter::supportedMimeTypes())
        QVERIFY2(data.formats().contains(QString::fromLatin1(type)), type.constData());
    // Format names can go beyond the registered types: jpg gives image/jpg, while the type for the
    // same format is image/jpeg.
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QString type = QStringLiteral("image/") + QString::fromLatin1(format.toLower());
        QVERIFY2(data.formats().contains(type), qPrintable(type));
    }
    QVERIFY(data.formats().contains(QStringLiteral("image/bmp")));
    QVERIFY(data.formats().contains(QStringLiteral("image/jpeg")));
}

void StampClipboardTest::pngKeepsAlphaAndResolution() {
    const QImage stamp = TestStamp();
    const StampMimeData data(stamp);
    // The seal's palette PNG, with its alpha in the palette.
    const QByteArray bytes = data.data(QStringLiteral("image/png"));
    QCOMPARE(bytes, EncodePng(stamp));
    // Byte 25 is the colour type in the PNG header: 8 bytes of signature, 4 of length, 4 of chunk
    // name, 4 each for width and height and 1 for the bit depth come before it. The value 3 means
    // a palette.
    QCOMPARE(int(uchar(bytes.at(25))), 3);
    const QImage png = Decode(bytes, "png");
    QCOMPARE(png.size(), stamp.size());
    QVERIFY(png.hasAlphaChannel());
    QCOMPARE(png.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(png.pixelColor(2, 2).alpha(), 128);
    QCOMPARE(png.pixelColor(Width - 1, 0), Ink);
    // PNG stores the resolution in whole dots per metre, so it comes back exactly.
    QCOMPARE(png.dotsPerMeterX(), 11811);
    QCOMPARE(png.dotsPerMeterY(), 11811);
}

void StampClipboardTest::givenPngIsServedAsItIs() {
    // Bytes that are no re-encoding of the stamp: a PNG with a text chunk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setText(QStringLiteral("Marker"), QStringLiteral("handed over"));
    QVERIFY(writer.write(TestStamp()));
    const StampMimeData data(TestStamp(), png);
    QCOMPARE(data.data(QStringLiteral("image/png")), png);
    // Shows that the bytes do carry the marker; without it the test could not tell them from a
    // fresh encoding.
    QVERIFY(data.data(QStringLiteral("image/png")).contains("handed over"));
}

void StampClipboardTest::formsWithoutAlphaHaveTheSealOnWhite_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("bmp") << QStringLiteral("image/bmp") << 0;
    // JPEG is lossy, so its colours may be off by up to 24 per channel; the exact formats get 0.
    QTest::newRow("jpeg") << QStringLiteral("image/jpeg") << 24;
    QTest::newRow("ppm") << QStringLiteral("image/x-portable-pixmap") << 0;
    // The names Qt offers besides the registered types.
    QTest::newRow("jpg") << QStringLiteral("image/jpg") << 24;
    QTest::newRow("image/ppm") << QStringLiteral("image/ppm") << 0;
}

void StampClipboardTest::formsWithoutAlphaHaveTheSealOnWhite() {
    QFETCH(QString, type);
    QFETCH(int, tolerance);
    QList<QByteArray> names = QImageWriter::imageFormatsForMimeType(type.toLatin1());
    // A name such as image/jpg may have no format under its MIME type. Dropping the 6 characters
    // of image/ leaves jpg, which is then looked up among the formats.
    if (names.isEmpty() && QImageWriter::supportedImageFormats().contains(type.mid(6).toLatin1()))
        names << type.mid(6).toLatin1();
    if (names.isEmpty())
        QSKIP("Qt cannot write this type here");
    const StampMimeData data(TestStamp());
    QVERIFY(data.formats().contains(type));
    const QByteArray bytes = data.data(type);
    QVERIFY(!bytes.isEmpty());
    const QImage image = Decode(bytes, names.first());
    QCOMPARE(image.size(), QSize(Width, Height));
    const QColor corner = image.pixelColor(0, Height - 1);
    QVERIFY2(Near(corner, Qt::white, tolerance), qPrintable(Describe(corner)));
    // Column 18 is well inside the ink half, which starts at 10, so that JPEG's blur at the edge
    // hardly reaches it.
    const QColor ink = image.pixelColor(Width - 2, Height / 2);
    QVERIFY2(Near(ink, Ink, tolerance), qPrintable(Describe(ink)));
    if (tolerance == 0) {
        // Half the ink over white, not half the ink over black.
        const QColor half = image.pixelColor(2, 2);
        // Alpha 128 is 128/255: red gives 200 * 0.502 + 255 * 0.498, about 227, and green and blue
        // about 142 and 147, each within 2 of the expected values. Over black, red would be about
        // 100.
        QVERIFY2(Near(half, QColor(228, 143, 148), 2), qPrintable(Describe(half)));
    }
}

void StampClipboardTest::clipboardImageIsTheStamp() {
    const QImage stamp = TestStamp();
    QGuiApplication::clipboard()->setMimeData(MakeStampMimeData(stamp), QClipboard::Clipboard);
    const QImage read = QGuiApplication::clipboard()->image(QClipboard::Clipboard);
    // QImage counts different formats as different images, so both sides are brought to one format
    // first.
    QCOMPARE(read.convertToFormat(QImage::Format_ARGB32),
             stamp.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats().at(0),
             QStringLiteral("image/png"));
}

void StampClipboardTest::keeperChoice_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("beside"); // files in the program's folder and below it
    QTest::addColumn<QString>("program");    // "" for none, "self" for this executable
    QTest::addColumn<QStringList>("arguments");

    const QStringList xclipArguments = {QStringLiteral("-quiet"),    QStringLiteral("-selection"),
                                        QStringLiteral("clipboard"), QStringLiteral("-target"),
                                        QStringLiteral("image/png"), QStringLiteral("-in")};
    const QStringList wlCopyArguments = {QStringLiteral("--foreground"), QStringLiteral("--type"),
                                         QStringLiteral("image/png")};
    const QStringList both = {QStringLiteral("xclip"), QStringLiteral("wl-copy")};
    const QStringList none;
    const QString light = QStringLiteral("bin/sealora-clipboard-keeper");
    const QString installed = QStringLiteral("libexec/sealora/sealora-clipboard-keeper");
    QTest::newRow("X11 with xclip")
        << "xcb" << both << QStringList{light} << "xclip" << xclipArguments;
    // Both places hold the light keeper; the one in bin, beside the program, wins over libexec.
    QTest::newRow("X11 without xclip, light keeper beside the program")
        << "xcb" << QStringList{QStringLiteral("wl-copy")} << QStringList{light, installed} << light
        << none;
    QTest::newRow("X11 without xclip, light keeper installed")
        << "xcb" << none << QStringList{installed} << installed << none;
    QTest::newRow("X11 without xclip nor light keeper")
        << "xcb" << QStringList{QStringLiteral("wl-copy")} << none << "self"
        << QStringList{QStringLiteral("--keep-clipboard")};
    QTest::newRow("Wayland with wl-copy")
        << "wayland" << both << QStringList{light} << "wl-copy" << wlCopyArguments;
    QTest::newRow("Wayland with EGL and wl-copy")
        << "wayland-egl" << QStringList{QStringLiteral("wl-copy")} << none << "wl-copy"
        << wlCopyArguments;
    // Neither xclip nor the light keeper is taken on Wayland, though both are there: the result is
    // no keeper.
    QTest::newRow("Wayland without wl-copy")
        << "wayland" << QStringList{QStringLiteral("xclip")} << QStringList{light} << "" << none;
    QTest::newRow("offscreen") << "offscreen" << both << QStringList{light} << "" << none;
}

void StampClipboardTest::keeperChoice() {
    QFETCH(QString, platform);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, beside);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    // This folder becomes the whole PATH, so an xclip or wl-copy on the test machine cannot change
    // the choice.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    for (const QString& name : installed)
        QVERIFY(WriteExecutable(bin.filePath(name)));
    // The program's folder is prefix/bin, as installed.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    for (const QString& name : beside) {
        QVERIFY(QDir(prefix.path()).mkpath(QFileInfo(name).path()));
        QVERIFY(WriteExecutable(prefix.filePath(name)));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    const KeeperCommand command = ChooseKeeper(platform, prefix.filePath(QStringLiteral("bin")));
    // Restored before the first check, since a failed check returns from the test at once and
    // would leave the later rows with the false PATH.
    qputenv("PATH", path);

    if (program.isEmpty()) {
        QVERIFY(command.isEmpty());
        return;
    }
    // A name with a slash is a path under the prefix; a plain one is looked for in the PATH
    // folder.
    const QString expected = program == QLatin1String("self")
                                 ? QCoreApplication::applicationFilePath()
                             : program.contains(QLatin1Char('/')) ? prefix.filePath(program)
                                                                  : bin.filePath(program);
    QCOMPARE(command.program, expected);
    QCOMPARE(command.arguments, arguments);
}

QTEST_MAIN(StampClipboardTest)
#include "tst_stamp_clipboard.moc"
