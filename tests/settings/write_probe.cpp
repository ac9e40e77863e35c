// Runs one settings write as whatever user starts it and prints the outcome
// on one line, so that a test running as root can check how the routines meet
// file permissions, which root itself would bypass.
//
//   settings_write_probe [--max-file-size=BYTES | --max-memory=BYTES] OPERATION PATH
//                        [DESTINATION]
//
// OPERATION is write-string, save-settings, save-window-position, load,
// save-version-0 or save-version-1 (PATH), copy or copy-output (SOURCE
// DESTINATION: the destination a settings file or a named copy) or
// save-loop (PATH): prints "saving", then the two versions' SaveSettings in
// turn, without end, for a test that kills it. load prints each message it
// shows as "message TEXT" before "ok". read (PATH) reads the file as the
// program does before it loads or writes it and prints its size;
// remember-folder (PATH) remembers the file dialogs' folder "/印影" and
// prints "ok" or "not remembered"; replace (PATH) replaces the file, an
// output, with the line "replaced"; hold-lock (PATH) takes an flock on the
// file, prints "locked" and waits to be killed; store-password (PATH)
// changes the password "old" to "new" and says after an error whether the
// new one went into force all the same.
//
// --max-file-size sets RLIMIT_FSIZE and ignores SIGXFSZ, so that every write
// past that size fails with EFBIG exactly as on a full disk. --max-memory
// sets RLIMIT_AS, so that a read that would take all memory ends the probe
// early instead.

#include "dialog_folder.h"
#include "file_replace.h"
#include "ini_document.h"
#include "ini_file.h"
#include "password.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class ProbeHost : public sealora::SettingsHost {
public:
    int windowLeft() const override { return 11; }
    int windowTop() const override { return 12; }
    int windowWidth() const override { return 13; }
    int windowHeight() const override { return 14; }
    void setWindowLeft(int) override {}
    void setWindowTop(int) override {}
    void setWindowWidth(int) override {}
    void setWindowHeight(int) override {}
    void showMessage(const QString& text) override { messages << text; }

    QStringList messages;
};

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

// The two seals the save loop writes in turn.
sealora::SealSettings LoopSeal(int which) {
    sealora::SealSettings seal = sealora::DefaultSeal();
    if (which == 1) {
        seal.FrameRight = 120;
        seal.FontName = QStringLiteral("IPAGothic");
        for (int c = 1; c <= sealora::GridMax; ++c)
            for (int r = 1; r <= sealora::GridMax; ++r)
                seal.cell(c, r) = QStringLiteral("印");
    }
    return seal;
}

bool LimitFileSize(const char* arg) {
    constexpr char option[] = "--max-file-size=";
    if (std::strncmp(arg, option, sizeof option - 1) != 0)
        return false;
    const rlim_t limit = std::strtoull(arg + sizeof option - 1, nullptr, 10);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        std::perror("setrlimit");
        std::exit(2);
    }
    return true;
}

bool LimitMemory(const char* arg) {
    constexpr char option[] = "--max-memory=";
    if (std::strncmp(arg, option, sizeof option - 1) != 0)
        return false;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory at start; it has its own limits on what a program may take.
    return true;
#else
    const rlim_t limit = std::strtoull(arg + sizeof option - 1, nullptr, 10);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) {
        std::perror("setrlimit");
        std::exit(2);
    }
    return true;
#endif
}

} // namespace

int main(int argc, char** argv) {
    using namespace sealora;
    if (argc > 1 && (LimitFileSize(argv[1]) || LimitMemory(argv[1]))) {
        --argc;
        ++argv;
    }
    if (argc < 3 || (std::strncmp(argv[1], "copy", 4) == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: %s OPERATION PATH [DESTINATION]\n", argv[0]);
        return 2;
    }
    const char* op = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    ProbeHost host;
    try {
        if (std::strcmp(op, "write-string") == 0) {
            IniFile(path).WriteString(QStringLiteral("Par"), QStringLiteral("KFX"),
                                      QStringLiteral("9"));
        } else if (std::strcmp(op, "save-settings") == 0) {
            SaveSettings(path, DefaultSeal(), DefaultSeal(), DefaultOptions(), host);
        } else if (std::strcmp(op, "save-window-position") == 0) {
            SaveWindowPosition(path, host);
        } else if (std::strcmp(op, "save-loop") == 0) {
            // Tells a killing test that the program has started.
            Print(QStringLiteral("saving"));
            std::fflush(stdout);
            for (int i = 0;; i ^= 1)
                SaveSettings(path, LoopSeal(i), LoopSeal(i), DefaultOptions(), host);
        } else if (std::strcmp(op, "save-version-0") == 0 ||
                   std::strcmp(op, "save-version-1") == 0) {
            const int which = op[std::strlen(op) - 1] - '0';
            SaveSettings(path, LoopSeal(which), LoopSeal(which), DefaultOptions(), host);
        } else if (std::strcmp(op, "load") == 0) {
            SealSettings seal;
            ProgramOptions options;
            LoadSettings(path, seal, options, host);
            for (const QString& message : host.messages)
                Print(QStringLiteral("message ") + message);
        } else if (std::strcmp(op, "read") == 0) {
            const std::optional<IniDocument> doc = IniDocument::Read(path);
            Print(doc ? QStringLiteral("read %1").arg(doc->ToBytes().size())
                      : QStringLiteral("unreadable"));
            return 0;
        } else if (std::strcmp(op, "remember-folder") == 0) {
            const bool remembered = RememberDialogFolder(path, QStringLiteral("/印影/seal.STP"));
            Print(remembered ? QStringLiteral("ok") : QStringLiteral("not remembered"));
            return 0;
        } else if (std::strcmp(op, "replace") == 0) {
            ReplaceFileAtomically(path, QByteArrayLiteral("replaced\n"), FileUse::Output);
        } else if (std::strcmp(op, "store-password") == 0) {
            ProgramOptions options;
            options.StoredPassword = QStringLiteral("old");
            try {
                StorePassword(QStringLiteral("new"), path, options, 5);
            } catch (const SettingsError& e) {
                Print(QStringLiteral("error ") + e.message() +
                      (PasswordMatches(options.StoredPassword, QStringLiteral("old"))
                           ? QString()
                           : QStringLiteral("; the new password is in force")));
                return 0;
            }
            Print(PasswordMatches(options.StoredPassword, QStringLiteral("new"))
                      ? QStringLiteral("ok")
                      : QStringLiteral("stored, but not in force"));
            return 0;
        } else if (std::strcmp(op, "hold-lock") == 0) {
            const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) {
                std::perror("hold-lock");
                return 2;
            }
            Print(QStringLiteral("locked"));
            std::fflush(stdout);
            for (;;)
                pause();
        } else if (std::strcmp(op, "copy") == 0 || std::strcmp(op, "copy-output") == 0) {
            const FileUse use = std::strcmp(op, "copy") == 0 ? FileUse::Settings : FileUse::Output;
            const bool ok = CopySettingsFile(path, QString::fromLocal8Bit(argv[3]), use, host);
            Print(
                QStringLiteral("copy %1 %2").arg(ok ? "true" : "false", host.messages.join(u'|')));
            return 0;
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op);
            return 2;
        }
        Print(QStringLiteral("ok"));
    } catch (const SettingsError& e) {
        Print(QStringLiteral("error ") + e.message());
    }
    return 0;
}
