#pragma once

// Runs of the sealora-render program, shared by its command-line tests.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace sealora::test {

struct RenderRun {
    int exitCode = -1;
    bool crashed = false; // a signal, or no end within the time allowed
    QByteArray out;
    QString errors;
};

// `inChild` runs in the child between fork and exec (limits, signals). A run
// that has not ended after `timeoutMs` is killed and counts as crashed, so a
// renderer that blocks fails its test instead of hanging it.
inline RenderRun RunRender(const QStringList& args,
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                           const std::function<void()>& inChild = {}, int timeoutMs = 60000,
                           const QString& stdoutFile = {}) {
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile, QIODevice::Truncate);
    process.setProgram(QStringLiteral(SEALORA_RENDER_EXE));
    process.setArguments(args);
    process.setProcessEnvironment(env);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start();
    RenderRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace sealora::test
