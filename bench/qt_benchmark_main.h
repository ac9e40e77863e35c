#pragma once

// The main() the Qt benchmark programs share: Google Benchmark run inside a
// Qt application object, on the offscreen platform unless QT_QPA_PLATFORM
// names another.

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <functional>

namespace sealora {

// Creates an App (QGuiApplication or QApplication), calls setUp once it
// exists, then runs the benchmarks the command line selects. Returns the
// program's exit status: 1 for arguments Google Benchmark does not know.
template <class App>
int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    if (setUp)
        setUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace sealora
