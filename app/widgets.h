#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <functional>

class QPainter;

namespace sealora {

// A panel with a raised outer and a lowered inner bevel, each `bevelWidth`
// wide, over a plain background colour.
class BevelPanel : public QWidget {
public:
    BevelPanel(QColor colour, int bevelWidth, QWidget* parent);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    int bevelWidth_;
};

// A filled ellipse with a one-pixel black outline.
class EllipseShape : public QWidget {
public:
    explicit EllipseShape(QWidget* parent);
    void setBrushColour(QColor colour);
    QColor brushColour() const { return brush_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_ = Qt::white;
};

// A widget that leaves its painting to a handler and draws no background of
// its own, so its parent's colour shows through.
class PaintBox : public QWidget {
public:
    using Handler = std::function<void(QPainter&)>;
    PaintBox(Handler onPaint, QWidget* parent);
    int paintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Handler onPaint_;
    int paintCount_ = 0;
};

// A one-line edit box that shows every typed character as "*".
QLineEdit* MakeMaskedEdit(QWidget* parent);

// Sets a widget's background colour (it then fills its background itself).
void SetBackground(QWidget& widget, QColor colour);

} // namespace sealora
