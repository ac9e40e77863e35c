/*
 * Turns the process's arguments into either an exit status or a settings folder, then moves the
 * process into that folder. ReadCommandLine comes first and only chooses the folder;
 * EnterProgramFolder takes that choice and changes the working directory. Both return an empty
 * optional to let the program go on, and a number to end it with that status. Parsing itself
 * prints nothing: the outcome travels in a CommandLine value, and ReadCommandLine does the
 * printing.
 */
#include "command_line.h"

#include "file_error.h"
#include "program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sealora {

namespace {

constexpr char ProgramName[] = "sealora";

// Builds a fresh result, so a folder parsed before the error is dropped.
CommandLine UsageError(const QString& error) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = error;
    return line;
}

// Encodes for the locale, since the terminal reads bytes, and flushes so that the text is out
// before the caller ends the process.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Empty when the link cannot be read; otherwise the path without its last part, so
// /opt/sealora/bin/sealora gives /opt/sealora/bin.
QString ExecutableFolder() {
    // Read before QCoreApplication exists, which would otherwise answer this.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return QString();
    return QFileInfo(QFile::decodeName(exe.c_str())).absolutePath();
}

} // namespace

// Works in two passes. The first looks only for --help and --version, so "--bogus --version"
// answers the version instead of reporting the unknown argument.
CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool folderGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("--version")) {
            // The first of them wins, whatever else the line holds, as
            // most programs do.
            line.action = argument == QLatin1String("--help") ? CommandLine::Action::Help
                                                              : CommandLine::Action::Version;
            return line;
        }
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString value;
        if (argument == QLatin1String("--folder")) {
            if (i + 1 >= arguments.size())
                return UsageError(QStringLiteral("--folder にはフォルダーを指定してください"));
            // Steps over the value, so that the loop does not read it as an option; "--folder -x"
            // takes "-x" as the folder.
            value = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--folder="))) {
            // "--folder=" is 9 characters long, so "--folder=/tmp/a" leaves "/tmp/a".
            value = argument.mid(9);
        } else {
            return UsageError(
                QStringLiteral("使えない引数です: %1").arg(QuotedForMessage(argument)));
        }
        if (folderGiven)
            return UsageError(QStringLiteral("--folder は一度だけ指定できます"));
        // An empty folder in the result means that none was given, so an empty value is refused
        // here instead of passing for the default.
        if (value.isEmpty())
            return UsageError(QStringLiteral("--folder にはフォルダーを指定してください"));
        folderGiven = true;
        line.folder = value;
    }
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "使い方: sealora [--folder フォルダー]\n"
        "角印の画像を作ってクリップボードに置きます。\n"
        "\n"
        "  --folder フォルダー  設定ファイル STAMP.INI をこのフォルダーで読み書きする\n"
        "  --help               この使い方を表示して終了する\n"
        "  --version            バージョンを表示して終了する\n"
        "\n"
        "--folder がないときの設定フォルダー: 実行ファイルのフォルダーに STAMP.INI があり\n"
        "書き込めるときはそのフォルダー、それ以外は $XDG_CONFIG_HOME/sealora/\n"
        "（既定は ~/.config/sealora/）。\n");
}

// `folder` is assigned only when nothing is returned; on every exit status it keeps the caller's
// value.
std::optional<int> ReadCommandLine(int argc, char** argv, QString& folder) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        Print(stdout, UsageText());
        return 0;
    case CommandLine::Action::Version:
        Print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName),
                                                    QLatin1String(SEALORA_VERSION)));
        return 0;
    case CommandLine::Action::UsageError:
        Print(stderr, QStringLiteral("%1: %2（--help で使い方を表示します）\n")
                          .arg(QLatin1String(ProgramName), line.error));
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    FolderEnvironment env;
    env.executableFolder = ExecutableFolder();
    env.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    env.home = qEnvironmentVariable("HOME");
    const FolderChoice choice = ChooseProgramFolder(line.folder, env);
    if (choice.folder.isEmpty()) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), choice.error));
        return 1;
    }
    folder = choice.folder;
    return std::nullopt;
}

std::optional<int> EnterProgramFolder(const QString& folder) {
    // The program folder becomes the working directory: the windows find
    // STAMP.INI there, and nothing is ever written into the folder the
    // program happened to be started from.
    QString error = MakeProgramFolder(folder);
    // The move is tried only after the folder was made without error, so the first failure is the
    // one reported. A relative path is resolved against the directory the process is still in.
    if (error.isEmpty() && !QDir::setCurrent(folder))
        error = QStringLiteral("フォルダー「%1」に移れません")
                    .arg(QuotedForMessage(folder, MaxPathInMessage));
    if (error.isEmpty())
        return std::nullopt;
    Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), error));
    return 1;
}

} // namespace sealora
