// The PDF window's library as the program looks for it: a copy that opens,
// none at all, and one there that this user may not read, which is told as
// a permission, not as missing. Each look runs in a child process, as uid
// 65534 when the tests run as root (whom no permission binds).

#include "pdf_window_loader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sealora {
namespace {

constexpr uid_t Unprivileged = 65534;

struct Outcome {
    bool opened = false;
    QString problem;
};

// LoadPdfWindowLibraryFrom in a forked child; this test program runs no
// other thread, so the child may use Qt and the dynamic loader.
Outcome LoadInChild(const QStringList& paths) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                                 ::setresgid(Unprivileged, Unprivileged, Unprivileged) != 0 ||
                                 ::setresuid(Unprivileged, Unprivileged, Unprivileged) != 0))
            ::_exit(3);
        const PdfWindowLibrary library = LoadPdfWindowLibraryFrom(paths);
        const QByteArray text = (library.open ? "1" : "0") + library.problem.toUtf8();
        const bool written = ::write(pipe[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(pipe[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    ::close(pipe[0]);
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    if (text.isEmpty())
        return {};
    return {text.front() == '1', QString::fromUtf8(text.mid(1))};
}

bool SetMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Copies of the built library in a folder the child may reach (the build
// tree may lie in a private home): `readable/` and `locked/`.
class PdfWindowLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        ASSERT_TRUE(SetMode(base_.path(), 0755));
        for (const QString& folder : {readable(), locked()}) {
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_TRUE(SetMode(folder, 0755));
            ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_PDF_WINDOW_MODULE), library(folder)));
            ASSERT_TRUE(SetMode(library(folder), 0644));
        }
    }
    void TearDown() override {
        SetMode(locked(), 0755);
        SetMode(library(locked()), 0644);
    }

    QString readable() const { return base_.filePath(QStringLiteral("readable")); }
    QString locked() const { return base_.filePath(QStringLiteral("locked")); }
    static QString library(const QString& folder) {
        return folder + u'/' + QLatin1String(PdfWindowLibraryName);
    }

    QTemporaryDir base_;
};

TEST_F(PdfWindowLoaderTest, AReadableCopyOpens) {
    const Outcome outcome = LoadInChild({library(readable())});
    EXPECT_TRUE(outcome.opened) << outcome.problem.toStdString();
    EXPECT_TRUE(outcome.problem.isEmpty()) << outcome.problem.toStdString();
}

TEST_F(PdfWindowLoaderTest, NoneThereIsMissing) {
    const Outcome outcome =
        LoadInChild({base_.filePath(QStringLiteral("none/libsealora_pdfwindow.so"))});
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.problem, QStringLiteral("libsealora_pdfwindow.so がありません"));
}

TEST_F(PdfWindowLoaderTest, AnUnreadableFileIsAPermission) {
    ASSERT_TRUE(SetMode(library(locked()), 0));
    const Outcome outcome = LoadInChild({library(locked())});
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.problem, QStringLiteral("%1 を読む権限がありません").arg(library(locked())));
}

TEST_F(PdfWindowLoaderTest, AnUnsearchableFolderIsAPermission) {
    ASSERT_TRUE(SetMode(locked(), 0));
    const Outcome outcome = LoadInChild({library(locked())});
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.problem, QStringLiteral("%1 を読む権限がありません").arg(library(locked())));
}

TEST_F(PdfWindowLoaderTest, ADeniedCopyGivesWayToAReadableOne) {
    ASSERT_TRUE(SetMode(locked(), 0));
    const Outcome outcome = LoadInChild({library(locked()), library(readable())});
    EXPECT_TRUE(outcome.opened) << outcome.problem.toStdString();
}

} // namespace
} // namespace sealora
