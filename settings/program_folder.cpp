#include "program_folder.h"

#include "file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace sealora {

namespace {

bool IsWritableFolder(const QString& folder) {
    // access() rather than the permission bits: it also knows read-only
    // mounts and the rights of root.
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString Quoted(const QString& folder) {
    // From the command line or the environment: echoed escaped and cut.
    return QStringLiteral("「%1」").arg(
        QuotedForMessage(QDir::toNativeSeparators(folder), MaxPathInMessage));
}

FolderChoice Refuse(const QString& error) {
    return {QString(), error};
}

} // namespace

QString SettingsFileIn(const QString& folder, const QString& name) {
    // The folder text is kept as given, so an unchanged name gives exactly
    // the path the callers always built.
    const QString base = folder.isEmpty() || folder.endsWith(QLatin1Char('/'))
                             ? folder
                             : folder + QLatin1Char('/');
    const QString exact = base + name;
    if (QFileInfo::exists(exact))
        return exact;
    // Windows names the file the same whatever the case of its ASCII
    // letters; QDir's own case-insensitive filter would fold more than that.
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u;
    };
    QString match;
    int matches = 0;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.size() != name.size())
            continue;
        if (std::equal(entry.begin(), entry.end(), name.begin(),
                       [&](QChar a, QChar b) { return fold(a) == fold(b); })) {
            match = entry;
            ++matches;
        }
    }
    return matches == 1 ? base + match : exact;
}

FolderChoice ChooseProgramFolder(const QString& option, const FolderEnvironment& env) {
    if (!option.isEmpty()) {
        const QString folder = QDir::cleanPath(QDir(option).absolutePath());
        if (!QFileInfo(folder).isDir())
            return Refuse(QStringLiteral("フォルダー%1がありません").arg(Quoted(folder)));
        if (!IsWritableFolder(folder))
            return Refuse(QStringLiteral("フォルダー%1に書き込めません").arg(Quoted(folder)));
        return {folder, QString()};
    }

    // A portable copy: the settings already sit beside the executable.
    if (!env.executableFolder.isEmpty()) {
        const QString folder = QDir::cleanPath(env.executableFolder);
        if (QFileInfo(SettingsFileIn(folder, QStringLiteral("STAMP.INI"))).isFile() &&
            IsWritableFolder(folder))
            return {folder, QString()};
    }

    // The XDG base directories ignore a relative $XDG_CONFIG_HOME.
    QString configHome = env.xdgConfigHome;
    if (configHome.isEmpty() || QDir::isRelativePath(configHome)) {
        if (env.home.isEmpty() || QDir::isRelativePath(env.home))
            return Refuse(QStringLiteral("設定フォルダーが決まりません（HOME がありません）"));
        configHome = env.home + QStringLiteral("/.config");
    }
    return {QDir::cleanPath(configHome + QStringLiteral("/sealora")), QString()};
}

QString MakeProgramFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        return QStringLiteral("フォルダー%1を作れません").arg(Quoted(folder));
    if (!IsWritableFolder(folder))
        return QStringLiteral("フォルダー%1に書き込めません").arg(Quoted(folder));
    return QString();
}

FolderChoice ResolveProgramFolder(const QString& option, const FolderEnvironment& env) {
    const FolderChoice choice = ChooseProgramFolder(option, env);
    if (choice.folder.isEmpty())
        return choice;
    const QString error = MakeProgramFolder(choice.folder);
    return error.isEmpty() ? choice : Refuse(error);
}

} // namespace sealora
