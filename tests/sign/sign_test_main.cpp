// The tests' main: an application object for Qt Network, a home of its own
// (p11-kit and SoftHSM read their configuration from it), the fixture PKI
// and the local server started before the first test and stopped after the
// last.

#include "sign_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sealora::sign::testing {

namespace {

// Owns the temporary folder: resetting it deletes the fixture files, so it must outlive everything
// that reads them.
std::unique_ptr<QTemporaryDir> g_root;
QString g_dir;
// Stays 0 until the server has reported its port, so ServerUrl gives a usable address only after
// SetUp.
int g_port = 0;
QProcess* g_server = nullptr;

// Googletest owns the registered environment and runs it around all suites. A fatal failure in
// SetUp keeps the tests from running, but TearDown is still called.
class PkiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(g_root->isValid());
        const QString home = g_root->filePath(QStringLiteral("home"));
        g_dir = g_root->filePath(QStringLiteral("pki"));
        QDir().mkpath(home + QStringLiteral("/.config/pkcs11/modules"));
        QDir().mkpath(g_dir);
        // Set before any child process starts, so that the server, the script and later tools
        // inherit these folders instead of the user's own.
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));

        g_server = new QProcess;
        g_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server starts before the PKI exists because the script needs its port. It gets a
        // folder that is still empty, which works since it opens the files only when a request
        // asks for them.
        g_server->start(QStringLiteral(SIGN_TEST_SERVER), {g_dir});
        ASSERT_TRUE(g_server->waitForStarted(10000));
        ASSERT_TRUE(g_server->waitForReadyRead(10000));
        g_port = g_server->readLine().trimmed().toInt();
        // toInt gives 0 for text that is not a number, so this also catches a first line that is
        // no port.
        ASSERT_GT(g_port, 0);

        const ProcessResult pki =
            RunProcess(QStringLiteral("bash"),
                       {QStringLiteral(MAKE_PKI_SCRIPT), g_dir, QString::number(g_port)});
        ASSERT_EQ(pki.exitCode, 0) << pki.output.constData();
    }

    void TearDown() override {
        // Null if SetUp stopped before creating the server.
        if (g_server) {
            g_server->kill();
            g_server->waitForFinished(10000);
            delete g_server;
            g_server = nullptr;
        }
        // Comes after the server has been stopped, since the server reads from this folder.
        g_root.reset();
    }
};

} // namespace

QString PkiDir() {
    return g_dir;
}

QString ServerUrl(const QString& path) {
    // The path goes in last, so percent signs in it are not taken for placeholders.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(g_port).arg(path);
}

QByteArray PkiFile(const QString& name) {
    QFile file(g_dir + QLatin1Char('/') + name);
    // A missing file and an empty one look the same to the caller: both give no bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Keeps exit code -1 if the program cannot be started, and gives -1 for one that crashed, so a
// check for 0 catches both.
ProcessResult RunProcess(const QString& program, const QStringList& arguments,
                         const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Signals the end of input even when `input` is empty; a program reading standard input, as
    // openssl x509 does without -in, would otherwise keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    result.output = process.readAll();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Replaces a file of the same name, so a returned path holds these bytes only until the next call
// with that name.
QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = g_dir + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

ProcessResult OpensslVerify(const QByteArray& cms, const QByteArray& content) {
    const QString cmsPath = WriteFile(QStringLiteral("verify.cms"), cms);
    const QString contentPath = WriteFile(QStringLiteral("verify.content"), content);
    // "-binary" keeps the content from being converted as text, which would change its digest.
    // "-purpose any" lifts the check for a particular certificate purpose, and "-out" keeps the
    // content out of the returned messages.
    return RunProcess(QStringLiteral("openssl"),
                      {"cms", "-verify", "-binary", "-inform", "DER", "-in", cmsPath, "-content",
                       contentPath, "-CAfile", g_dir + "/root.pem", "-purpose", "any", "-out",
                       "/dev/null"});
}

QByteArray OpensslPrint(const QByteArray& cms) {
    const QString cmsPath = WriteFile(QStringLiteral("print.cms"), cms);
    return RunProcess(QStringLiteral("openssl"),
                      {"cms", "-cmsout", "-print", "-inform", "DER", "-in", cmsPath})
        .output;
}

QByteArray SignedAttributesPrinted(const QByteArray& cms) {
    const QByteArray printed = OpensslPrint(cms);
    const qsizetype from = printed.indexOf("signedAttrs:");
    // The search starts at the first "signedAttrs:", the signer's own, and ends at the signature
    // algorithm printed after it. A timestamp token sits among the unsigned attributes, which come
    // later, so its attributes stay outside. If either mark is missing the result is empty.
    const qsizetype to = printed.indexOf("signatureAlgorithm:", from);
    return from < 0 || to < 0 ? QByteArray() : printed.mid(from, to - from);
}

} // namespace sealora::sign::testing

int main(int argc, char** argv) {
    // Must exist before the environment's SetUp, and lives until the last test is done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new sealora::sign::testing::PkiEnvironment);
    return RUN_ALL_TESTS();
}
