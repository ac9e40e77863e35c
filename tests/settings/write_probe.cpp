// Runs one settings write as whatever user starts it and prints the outcome
// on one line, so that a test running as root can check how the routines meet
// file permissions, which root itself would bypass.
//
//   settings_write_probe write-string|save-settings|save-window-position|load PATH
//   settings_write_probe copy SOURCE DESTINATION

#include "ini_file.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv) {
    using namespace sealora;
    if (argc < 3 || (std::strcmp(argv[1], "copy") == 0 && argc < 4)) {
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
        } else if (std::strcmp(op, "load") == 0) {
            SealSettings seal;
            ProgramOptions options;
            LoadSettings(path, seal, options, host);
        } else if (std::strcmp(op, "copy") == 0) {
            const bool ok = CopySettingsFile(path, QString::fromLocal8Bit(argv[3]), host);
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
