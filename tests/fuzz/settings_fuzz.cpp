// Feeds arbitrary bytes through a file to the settings file reader,
// LoadSettings and the writer, and checks that a key written is the key read
// back and that saving what was loaded loads the same; each input also goes
// through the whole save path on disk, the seal kinds' too. The in-memory target
// (settings_memory_fuzz) covers the reading and writing much faster.

#include "ini_document.h"
#include "ini_file.h"
#include "seal_kinds.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

using namespace sealora;
using fuzz::CheckSaveRoundTrip;
using fuzz::CheckWriteReadsBack;
using fuzz::Fail;
using fuzz::QuietHost;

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

    const IniDocument doc = IniDocument::FromBytes(bytes);
    CheckSaveRoundTrip(doc);
    CheckWriteReadsBack(doc, QStringLiteral("Postion"), QStringLiteral("KFX"),
                        QStringLiteral("12345"));
    CheckWriteReadsBack(doc, QStringLiteral("文字"), QStringLiteral("11"),
                        QStringLiteral("𠮷印"));
    CheckWriteReadsBack(doc, QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("v"));

    // The whole save path, through the atomic replacement on disk.
    try {
        SaveSettings(path, seal, seal, options, host);
    } catch (const SettingsError&) {
        Fail("saving into a writable folder failed");
    }

    // The seal kinds through the file: what loads, saves, and loads again
    // the same.
    SealKinds kinds;
    try {
        LoadSealKinds(path, kinds);
    } catch (const SettingsError&) {
        return 0; // a colour text that is no colour
    }
    SealKinds again;
    try {
        SaveSealKinds(path, kinds);
        LoadSealKinds(path, again);
    } catch (const SettingsError&) {
        Fail("the seal kinds could not be saved or loaded again");
    }
    if (!(again == kinds))
        Fail("saving the seal kinds that were loaded changed what loads");
    return 0;
}
