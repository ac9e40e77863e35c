// Feeds arbitrary bytes to the settings file reader, LoadSettings and the
// writer, and checks that a key written is the key read back.

#include "ini_document.h"
#include "ini_file.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace sealora;

class QuietHost : public SettingsHost {
public:
    int windowLeft() const override { return left; }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override { left = v; }
    void setWindowTop(int v) override { top = v; }
    void setWindowWidth(int v) override { width = v; }
    void setWindowHeight(int v) override { height = v; }
    void showMessage(const QString&) override {}

    int left = 0, top = 0, width = 0, height = 0;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
}

// Writes `value` under `key` in memory and reads it back, both from the
// document and from the bytes it would write.
void CheckWriteReadsBack(const QByteArray& bytes, const QString& section, const QString& key,
                         const QString& value) {
    IniDocument doc = IniDocument::FromBytes(bytes);
    doc.SetValue(section, key, value);
    if (doc.Value(section, key) != value)
        Fail("written value not found in the document");
    const QByteArray written = doc.ToBytes();
    if (IniDocument::FromBytes(written).Value(section, key) != value)
        Fail("written value not found in the written bytes");
    // Writing the same again changes nothing.
    doc.SetValue(section, key, value);
    if (doc.ToBytes() != written)
        Fail("rewriting the same value changed the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each run saves through an atomic replacement, which syncs the file:
    // keep that in memory when the system offers a memory file system.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/settings_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/settings_fuzz-XXXXXX"));
    if (!dir.isValid())
        Fail("no temporary folder");
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Fail("cannot write the input file");
    }

    const IniFile ini(path);
    (void)ini.ReadString(QStringLiteral("Par"), QStringLiteral("$PS"), QString());
    (void)ini.ReadInteger(QStringLiteral("Postion"), QStringLiteral("KFX"), 1);
    (void)ini.ReadString(QStringLiteral("文字"), QStringLiteral("11"), QStringLiteral("\u3000"));

    QuietHost host;
    SealSettings seal;
    ProgramOptions options;
    try {
        LoadSettings(path, seal, options, host);
    } catch (const SettingsError&) {
        // A colour text that is no colour: the expected way for a load to stop.
    }

    CheckWriteReadsBack(bytes, QStringLiteral("Postion"), QStringLiteral("KFX"),
                        QStringLiteral("12345"));
    CheckWriteReadsBack(bytes, QStringLiteral("文字"), QStringLiteral("11"),
                        QStringLiteral("𠮷印"));
    CheckWriteReadsBack(bytes, QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("v"));

    // The whole save path, through the atomic replacement on disk.
    try {
        SaveSettings(path, seal, seal, options, host);
    } catch (const SettingsError&) {
        Fail("saving into a writable folder failed");
    }
    return 0;
}
