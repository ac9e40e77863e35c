#pragma once

#include <QIODevice>
#include <QPaintDevice>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace sealora {

// Qt's SVG generator, with libQt6Svg loaded the first time one is made
// rather than at program start: only SVG export needs the library, and
// mapping it (with its dependencies) cost every start of the program and of
// sealora-render. The settings are those of QSvgGenerator, given at once.
class OnDemandSvgGenerator {
public:
    struct Setup {
        QIODevice* output = nullptr;
        int resolution = 96;
        QSize size;
        QRect viewBox;
        QString title;
        QString description;
    };

    // A generator set up as `setup` says; device() is null when the library
    // or one of its functions could not be found.
    explicit OnDemandSvgGenerator(const Setup& setup);
    ~OnDemandSvgGenerator();
    OnDemandSvgGenerator(const OnDemandSvgGenerator&) = delete;
    OnDemandSvgGenerator& operator=(const OnDemandSvgGenerator&) = delete;

    // The generator to paint on; the drawing is complete once the painter
    // has ended.
    QPaintDevice* device() const;

private:
    struct Object;
    std::unique_ptr<Object> object_;
};

} // namespace sealora
