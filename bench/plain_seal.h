#pragma once

// A 角印 drawn with nothing but plain QPainter calls: one polyline per
// outline, one drawText per cell with an opaque background for the cell's
// white. Everything that does not change between two drawings (pen, font,
// points, baselines) is worked out once, in the constructor, so paint() is
// the least a Qt program has to do to put the same lines and texts on a
// device. The benchmarks use it as the floor the program's drawing is
// compared with.

#include "qpainter_canvas.h"
#include "seal_image.h"
#include "seal_settings.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QSize>
#include <QString>

#include <vector>

namespace sealora::bench {

class PlainSeal {
public:
    // A seal with automatic pitch and no cell offsets (the benchmarks' own),
    // its cells' texts from `cells`.
    PlainSeal(const SealSettings& seal, const CellTextSource& cells) {
        const QColor ink = ResolveColor(seal.PenColor);
        pen_ = seal.PenWidth <= 1 ? QPen(ink, 1)
                                  : QPen(ink, seal.PenWidth, Qt::SolidLine, Qt::RoundCap,
                                         Qt::RoundJoin);
        // A wide line is centred on the middle of the pixels its points
        // name; a one-pixel line covers those pixels as it is.
        const QPointF centre = seal.PenWidth <= 1 ? QPointF() : QPointF(0.5, 0.5);
        const auto outline = [&](int g) {
            const int l = seal.FrameLeft + g, t = seal.FrameTop + g;
            const int r = seal.FrameRight - g, b = seal.FrameBottom - g, c = seal.Chamfer;
            const QPolygon points({{l, t + c}, {l + c, t}, {r - c, t}, {r, t + c}, {r, b - c},
                                   {r - c, b}, {l + c, b}, {l, b - c}, {l, t + c}});
            outlines_.push_back(QPolygonF(points).translated(centre));
        };
        outline(0);
        if (seal.LineKind != 0)
            outline(seal.LineGap);

        font_ = WindowFont();
        font_.setFamily(SubstituteFaceName(seal.FontName));
        font_.setPixelSize(FontPixelSize(seal.FontSize));
        PrepareDrawingFont(font_);
        textPen_ = QPen(ResolveColor(seal.FontColor));
        const int ascent = QFontMetrics(font_).ascent();

        n_ = GridCount(seal.GridSize);
        const int x0 = seal.FrameLeft + 5, y0 = seal.FrameTop + 5;
        const int px = RoundHalfEven(double(seal.FrameRight - 5 - x0) / n_);
        const int py = RoundHalfEven(double(seal.FrameBottom - 5 - y0) / n_);
        for (int c = 1; c <= n_; ++c)
            for (int r = 1; r <= n_; ++r)
                cells_.push_back(
                    {QPoint(x0 + (n_ - c) * px, y0 + (r - 1) * py + ascent), cells(c, r)});
        size_ = QSize(seal.FrameRight - seal.FrameLeft + 8, seal.FrameBottom - seal.FrameTop + 8);
    }

    explicit PlainSeal(const SealSettings& seal)
        : PlainSeal(seal, [&seal](int c, int r) { return seal.cell(c, r); }) {}

    void setText(int c, int r, const QString& text) { cells_[(c - 1) * n_ + r - 1].text = text; }

    void paint(QPainter& painter) const {
        painter.setPen(pen_);
        for (const QPolygonF& outline : outlines_)
            painter.drawPolyline(outline);
        painter.setFont(font_);
        painter.setPen(textPen_);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        for (const Cell& cell : cells_)
            painter.drawText(cell.baseline, cell.text);
    }

    // The stamp image's size: the frame and 8 pixels.
    QSize imageSize() const { return size_; }

private:
    struct Cell {
        QPoint baseline;
        QString text;
    };
    QPen pen_;
    QPen textPen_;
    QFont font_;
    std::vector<QPolygonF> outlines_;
    std::vector<Cell> cells_;
    int n_ = 0;
    QSize size_;
};

// How many pixels two images of the same size differ in; -1 when their
// sizes differ. The anchors check with it that they draw the seal the
// program draws, so that a ratio never compares unlike work.
inline qsizetype DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qsizetype count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            count += p[col] != q[col];
    }
    return count;
}

// Whether an anchor's picture, `differing` pixels away from the program's of
// size `size`, shows the same seal: at most one pixel in a thousand may
// differ, as where a wide polyline joins two segments the program ends each
// segment in a round cap of its own.
inline bool DrawsTheSame(qsizetype differing, QSize size) {
    return differing >= 0 && differing <= qsizetype(size.width()) * size.height() / 1000;
}

} // namespace sealora::bench
