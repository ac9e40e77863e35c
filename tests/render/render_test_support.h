#pragma once

// Fixture seals and image measurements shared by the renderer's tests.

#include "seal_export.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

namespace sealora::test {

// The seals whose images before this version are kept in fixtures/baseline.
inline const char* const BaselineFixtures[] = {"two_squares", "company_seal", "full_seal",
                                               "styled_overlap"};

inline QString FixturePath(const QString& name) {
    return QStringLiteral(RENDER_FIXTURES "/") + name;
}

inline QByteArray FixtureBytes(const QString& name) {
    QFile f(FixturePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fixture seal ("full_seal" is fixtures/baseline/full_seal.ini, the others
// fixtures/<name>.ini), loaded as the program loads it.
inline SealSettings LoadFixture(const char* name) {
    const QString own = FixturePath(QStringLiteral("%1.ini").arg(QLatin1String(name)));
    const QString path = QFile::exists(own)
                             ? own
                             : FixturePath(QStringLiteral("baseline/%1.ini").arg(QLatin1String(name)));
    EXPECT_TRUE(QFile::exists(path)) << name;
    SealSettings seal = DefaultSeal();
    ProgramOptions options = DefaultOptions();
    NoWindowHost host;
    LoadSettings(path, seal, options, host);
    return seal;
}

// Smallest rectangle holding every pixel that is not `background` (alpha 0
// counts as background too).
inline QRect InkBounds(const QImage& image, QRgb background) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0 || (p | 0xFF000000u) == (background | 0xFF000000u))
                continue;
            bounds = bounds.united(QRect(x, y, 1, 1));
        }
    return bounds;
}

// The colour type in a PNG's header (2 RGB, 3 palette, 6 RGBA, 0 grey), or
// -1 when the bytes hold no header.
inline int PngColourType(const QByteArray& png) {
    if (png.size() < 26 || png.mid(12, 4) != "IHDR")
        return -1;
    return int(uchar(png.at(25)));
}

// Whether a PNG holds a chunk of `type`.
inline bool PngHasChunk(const QByteArray& png, const QByteArray& type) {
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == type)
            return true;
        at += 12 + qsizetype(length);
    }
    return false;
}

// A PNG's pixels, unpremultiplied with alpha (a null image when unreadable).
inline QImage PngPixels(const QByteArray& png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// The file the program writes today for a seal of fixtures/baseline: the
// baseline image's very pixels, as the palette PNG EncodePng makes of them.
inline QByteArray BaselinePng(const char* name) {
    const QImage pixels = QImage::fromData(
        FixtureBytes(QStringLiteral("baseline/%1.png").arg(QLatin1String(name))), "PNG");
    return pixels.isNull() ? QByteArray() : EncodePng(pixels.convertToFormat(QImage::Format_RGB32));
}

// The horizontal dots per metre of a PNG's pHYs chunk, or -1 when it has none.
inline int PngResolution(const QByteArray& png) {
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "pHYs" && length == 9 && at + 17 <= png.size())
            return int(qFromBigEndian<quint32>(png.constData() + at + 8));
        at += 12 + qsizetype(length);
    }
    return -1;
}

} // namespace sealora::test
