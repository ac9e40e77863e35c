#include "seal_list.h"

#include "code_page.h"
#include "ini_document.h"
#include "settings_file.h"
#include "settings_keys.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sealora {

QString DefaultSealListFolder(const DialogFolderEnvironment& env) {
    const QString base = env.documents.isEmpty() ? env.home : env.documents;
    return QDir(base).filePath(QStringLiteral("印影"));
}

std::optional<QString> StoredSealListFolder(const QString& settingsPath) {
    try {
        const std::optional<IniDocument> doc = IniDocument::Read(settingsPath);
        if (!doc)
            return std::nullopt;
        std::optional<QString> folder = doc->Value(keys::SectionPar, keys::KeySealListFolder);
        if (!folder || folder->isEmpty())
            return std::nullopt;
        return folder;
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

QString SealListFolder(const QString& settingsPath, const DialogFolderEnvironment& env) {
    return StoredSealListFolder(settingsPath).value_or(DefaultSealListFolder(env));
}

namespace {

void WriteSealListFolder(const QString& settingsPath, const QString& folder) {
    IniDocument doc = IniDocument::ReadForWriting(settingsPath);
    if (doc.Value(keys::SectionPar, keys::KeySealListFolder).value_or(QString()) == folder)
        return;
    doc.SetValue(keys::SectionPar, keys::KeySealListFolder, folder);
    doc.Commit(settingsPath);
}

// Names in the order people number their seals: runs of digits by their
// value (2 before 10), the rest character by character. QCollator's numeric
// mode would do it, but not without ICU.
int CompareNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView x = QStringView(a).mid(si, i - si);
            QStringView y = QStringView(b).mid(sj, j - sj);
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0)
                return order;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

void StoreSealListFolder(const QString& settingsPath, const QString& folder) {
    // A value cut short on reading would name another folder, and a name the
    // code page cannot hold would turn the whole file into UTF-16, which the
    // Windows program cannot read: both are refused rather than half kept.
    const IniDocument doc = IniDocument::ReadForWriting(settingsPath);
    if (folder.size() > IniDocument::MaxValueLength ||
        (doc.encoding() == IniDocument::Encoding::Cp932 && !codepage::EncodeCp932(folder)))
        throw SettingsError(
            QStringLiteral("このフォルダの名前は設定ファイルに保存できません。\r%1").arg(folder));
    WriteSealListFolder(settingsPath, folder);
}

void KeepSealListFolder(const QString& settingsPath, const std::optional<QString>& before) {
    if (StoredSealListFolder(settingsPath) == before)
        return;
    WriteSealListFolder(settingsPath, before.value_or(QString()));
}

std::vector<SealListEntry> SealListEntries(const QString& folder) {
    std::vector<SealListEntry> entries;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return entries;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.STP")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        // The pattern matches in either letter case on some file systems
        // only; the suffix decides.
        if (file.suffix().compare(QLatin1String("STP"), Qt::CaseInsensitive) != 0 ||
            file.fileName().startsWith(QLatin1Char('.')))
            continue;
        entries.push_back({file.absoluteFilePath(), file.completeBaseName()});
    }
    std::sort(entries.begin(), entries.end(), [](const SealListEntry& a, const SealListEntry& b) {
        const int order = CompareNames(a.name, b.name);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    if (entries.size() > size_t(MaxSealListEntries))
        entries.resize(MaxSealListEntries);
    return entries;
}

ListedSeal ReadListedSeal(const QString& path) {
    ListedSeal listed;
    try {
        const std::optional<IniDocument> doc = IniDocument::Read(path);
        if (!doc) {
            listed.problem = QStringLiteral("ファイルがありません。");
            return listed;
        }
        ProgramOptions options = DefaultOptions();
        NoWindowHost host;
        try {
            LoadSettings(*doc, listed.seal, options, host);
        } catch (const DefaultsTaken&) {
            // Drawn with the defaults, as the load would put it in force.
        }
        try {
            LoadSealKinds(*doc, listed.kinds);
        } catch (const DefaultsTaken&) {
        }
        listed.guarded = options.StartupPasswordCheck == 1;
        listed.readable = true;
    } catch (const SettingsError& error) {
        listed.problem = error.message();
    }
    return listed;
}

} // namespace sealora
