#include "svg_generator.h"

#include <QLibrary>
#include <QSvgGenerator>

#include <cstddef>
#include <new>

namespace sealora {
namespace {

// WORKAROUND: glibc has no lazy loading of a library a program is linked
// with, so the generator's library is opened here and its members are called
// through their symbols. These are the Itanium C++ ABI names of Qt 6's
// exported QSvgGenerator members, which Qt keeps stable for all of Qt 6; a
// member function is called as a plain function with the object first.
struct SvgFunctions {
    void (*construct)(QSvgGenerator*) = nullptr;
    void (*destroy)(QSvgGenerator*) = nullptr;
    void (*setOutputDevice)(QSvgGenerator*, QIODevice*) = nullptr;
    void (*setResolution)(QSvgGenerator*, int) = nullptr;
    void (*setSize)(QSvgGenerator*, const QSize&) = nullptr;
    void (*setViewBox)(QSvgGenerator*, const QRect&) = nullptr;
    void (*setTitle)(QSvgGenerator*, const QString&) = nullptr;
    void (*setDescription)(QSvgGenerator*, const QString&) = nullptr;

    bool complete() const {
        return construct && destroy && setOutputDevice && setResolution && setSize &&
               setViewBox && setTitle && setDescription;
    }
};

template <typename Function> void Resolve(QLibrary& library, const char* symbol, Function& to) {
    to = reinterpret_cast<Function>(library.resolve(symbol));
}

// Loaded once; the library stays for the rest of the program.
const SvgFunctions* Functions() {
    static const SvgFunctions functions = [] {
        SvgFunctions f;
        QLibrary library(QStringLiteral("Qt6Svg"), QT_VERSION_MAJOR);
        if (!library.load())
            return f;
        Resolve(library, "_ZN13QSvgGeneratorC1Ev", f.construct);
        Resolve(library, "_ZN13QSvgGeneratorD1Ev", f.destroy);
        Resolve(library, "_ZN13QSvgGenerator15setOutputDeviceEP9QIODevice", f.setOutputDevice);
        Resolve(library, "_ZN13QSvgGenerator13setResolutionEi", f.setResolution);
        Resolve(library, "_ZN13QSvgGenerator7setSizeERK5QSize", f.setSize);
        Resolve(library, "_ZN13QSvgGenerator10setViewBoxERK5QRect", f.setViewBox);
        Resolve(library, "_ZN13QSvgGenerator8setTitleERK7QString", f.setTitle);
        Resolve(library, "_ZN13QSvgGenerator14setDescriptionERK7QString", f.setDescription);
        return f;
    }();
    return functions.complete() ? &functions : nullptr;
}

} // namespace

struct OnDemandSvgGenerator::Object {
    alignas(QSvgGenerator) std::byte storage[sizeof(QSvgGenerator)];
    const SvgFunctions* functions = nullptr;

    QSvgGenerator* generator() { return std::launder(reinterpret_cast<QSvgGenerator*>(storage)); }
    ~Object() {
        if (functions)
            functions->destroy(generator());
    }
};

OnDemandSvgGenerator::OnDemandSvgGenerator(const Setup& setup) {
    const SvgFunctions* functions = Functions();
    if (!functions)
        return;
    object_ = std::make_unique<Object>();
    QSvgGenerator* svg = reinterpret_cast<QSvgGenerator*>(object_->storage);
    functions->construct(svg);
    object_->functions = functions;
    svg = object_->generator();
    functions->setOutputDevice(svg, setup.output);
    functions->setResolution(svg, setup.resolution);
    functions->setSize(svg, setup.size);
    functions->setViewBox(svg, setup.viewBox);
    functions->setTitle(svg, setup.title);
    functions->setDescription(svg, setup.description);
}

OnDemandSvgGenerator::~OnDemandSvgGenerator() = default;

QPaintDevice* OnDemandSvgGenerator::device() const {
    return object_ ? object_->generator() : nullptr;
}

} // namespace sealora
