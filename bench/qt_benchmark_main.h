#pragma once

// The main() the Qt benchmark programs share: Google Benchmark run inside a
// Qt application object, on the offscreen platform unless QT_QPA_PLATFORM
// names another.

#include <benchmark/benchmark.h>

#include <QString>
#include <QtGlobal>

#include <functional>

namespace sealora {

namespace detail {
inline QtMessageHandler previousMessageHandler = nullptr;

inline void QuietSizeHintWarnings(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
}
} // namespace detail

// The offscreen platform warns on every window it sizes; in a benchmark that
// shows windows, that noise would bury the results. Call before the
// application object exists.
inline void QuietOffscreenSizeHints() {
    detail::previousMessageHandler = qInstallMessageHandler(detail::QuietSizeHintWarnings);
}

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
