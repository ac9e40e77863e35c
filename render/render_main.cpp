// sealora-render [OPTIONS] SETTINGS OUTPUT: draws the seal a settings file
// describes, exactly as the stamp would copy it, into a PNG image (any
// resolution, opaque or ink only), an SVG or a PDF drawing. Needs no display.

#include "code_page.h"
#include "file_error.h"
#include "file_replace.h"
#include "ini_document.h"
#include "render_messages.h"
#include "seal_export.h"
#include "seal_image.h"
#include "settings_file.h"
#include "settings_host.h"
#include "settings_keys.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace sealora;

constexpr char Usage[] = "usage: sealora-render [OPTIONS] SETTINGS OUTPUT";

constexpr char Help[] =
    "usage: sealora-render [OPTIONS] SETTINGS OUTPUT\n"
    "\n"
    "Draws the seal of a Sealora settings file (STAMP.INI or a *.STP copy) exactly as\n"
    "the stamp puts it on the clipboard. The settings file is only read.\n"
    "\n"
    "OUTPUT's extension picks the format (.png, .svg or .pdf, any letter case);\n"
    "'-' writes a PNG image to standard output.\n"
    "\n"
    "Options:\n"
    "  --format png|svg|pdf  the output format, whatever OUTPUT's name is\n"
    "  --dpi D               PNG resolution, 72 to 1200 (default 96: one pixel per\n"
    "                        seal pixel); the seal keeps its printed size\n"
    "  --transparent         PNG with the ink alone on a transparent background\n"
    "                        (SVG and PDF always hold the ink alone)\n"
    "  --date YYYY-MM-DD     the date a 日付印 shows (default: its fixed date if it\n"
    "                        has one, else today), so that a drawing can be repeated\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the seal could not be read or written, 2 usage error.\n";

// Qt's own notes (a missing runtime folder, font warnings) are no concern of
// someone rendering a seal; only its errors reach stderr.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
}

void Say(const QString& message) {
    std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
}

int Fail(const QString& message, int status = 1) {
    Say(message);
    return status;
}

int UsageError(const QString& message) {
    Say(message);
    return 2;
}

int PrintToStdout(const QByteArray& text) {
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The document's text as the settings routines read it, in whatever
// encoding its byte-order mark names.
QString DecodedText(const QByteArray& bytes, IniDocument::Encoding encoding) {
    const QByteArrayView all(bytes);
    switch (encoding) {
    case IniDocument::Encoding::Utf16Le: return codepage::DecodeUtf16Le(all.sliced(2));
    case IniDocument::Encoding::Utf16Be: return codepage::DecodeUtf16Be(all.sliced(2));
    case IniDocument::Encoding::Utf8: return QString::fromUtf8(all.sliced(3));
    case IniDocument::Encoding::Cp932: break;
    }
    return codepage::DecodeCp932(all);
}

// True when the file holds at least one section line that the program reads;
// anything else is no settings file, although loading it gives the defaults.
bool HasSettingsSection(const QByteArray& bytes, IniDocument::Encoding encoding) {
    const QString text = DecodedText(bytes, encoding);
    const char16_t* known[] = {keys::SectionPosition, keys::SectionPar, keys::SectionFormat,
                               keys::SectionCharacters, keys::SectionRoundSeal,
                               keys::SectionDateSeal};
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u'['))
            continue;
        const qsizetype close = line.indexOf(u']');
        if (close <= 0)
            continue;
        const QStringView name = line.sliced(1, close - 1).trimmed();
        for (const char16_t* section : known)
            if (SameIniName(name, QStringView(section)))
                return true;
    }
    return false;
}

// Paths and values from outside go into messages escaped and cut short, so a
// terminal escape sequence or a 2,000-character value gives one short line.
constexpr int MaxEchoedPath = 160;

QString Echo(const QString& value) { return QuotedForMessage(value, MaxEchoedPath); }

// A settings error names the offending value between quotes at its start
// ("'dark' は整数ではありません"); only that value is outside text.
QString EchoSettingsError(const QString& message) {
    const qsizetype close = message.lastIndexOf(u'\'');
    if (message.startsWith(u'\'') && close > 0)
        return u'\'' + QuotedForMessage(message.sliced(1, close - 1)) + message.sliced(close);
    return Echo(message);
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `bytes` to `fd`, resuming after signals and short writes.
bool WriteAll(int fd, const QByteArray& bytes, int* error) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Writes to something that is not a regular file (a pipe, a terminal): in
// place, as there is nothing to replace atomically. The open does not wait:
// a pipe that nobody reads would otherwise hold the program forever.
bool WriteDirectly(const QString& path, const QByteArray& bytes, QString* error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENXIO ? QStringLiteral("no process is reading the pipe")
                                : FileErrorReasonEnglish(errno);
        return false;
    }
    // Once a reader is there, the writes wait for it like any pipe's.
    int failure = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        failure = errno;
    if (failure == 0)
        WriteAll(fd, bytes, &failure);
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure != 0) {
        *error = FileErrorReasonEnglish(failure);
        return false;
    }
    return true;
}

bool WriteStdout(const QByteArray& bytes, QString* error) {
    int failure = 0;
    if (WriteAll(STDOUT_FILENO, bytes, &failure))
        return true;
    *error = FileErrorReasonEnglish(failure);
    return false;
}

// True when `path` names the file behind our standard output (/dev/stdout or
// the very file the shell redirected it to).
bool IsOurStdout(const QString& path) {
    struct stat node {};
    struct stat out {};
    return ::stat(QFile::encodeName(path).constData(), &node) == 0 &&
           ::fstat(STDOUT_FILENO, &out) == 0 && SameNode(node, out);
}

} // namespace

int main(int argc, char* argv[]) {
    sealora::IgnoreFileSizeLimitSignal();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);

    // Qt has taken its own options (-platform and the like) out by now.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("format"));
    const QCommandLineOption dpiOption(QStringLiteral("dpi"), QString(), QStringLiteral("dpi"));
    const QCommandLineOption transparentOption(QStringLiteral("transparent"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QString(), QStringLiteral("date"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions(
        {formatOption, dpiOption, transparentOption, dateOption, helpOption, versionOption});
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser.errorText());
    if (parser.isSet(helpOption))
        return PrintToStdout(QByteArray(Help));
    if (parser.isSet(versionOption))
        return PrintToStdout(QByteArray("sealora-render " SEALORA_VERSION "\n"));

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        return UsageError(QLatin1String(Usage));
    const QString& input = arguments[0];
    const QString& output = arguments[1];
    // OUTPUT may be our own standard output under another name: /dev/stdout
    // when the shell sent it to a file, or that file's own name.
    const bool toStdout = output == QLatin1String("-") || IsOurStdout(output);

    // Nothing may replace the settings file, whatever OUTPUT's name says.
    if (output != QLatin1String("-") && QFileInfo::exists(output) &&
        QFileInfo(output).canonicalFilePath() == QFileInfo(input).canonicalFilePath())
        return Fail(QStringLiteral("%1: the output would overwrite the settings file")
                        .arg(Echo(output)));

    SealFileOptions options;
    if (parser.isSet(formatOption)) {
        const std::optional<SealFormat> format = FormatFromName(parser.value(formatOption));
        if (!format)
            return UsageError(QStringLiteral("unknown format '%1': use png, svg or pdf")
                                  .arg(Echo(parser.value(formatOption))));
        options.format = *format;
    } else if (toStdout) {
        // Standard output is PNG, unless its other name says otherwise.
        if (output != QLatin1String("-"))
            options.format = FormatFromPath(output).value_or(SealFormat::Png);
    } else {
        // A name without any extension that is a pipe or a stream, such as
        // /dev/stderr, is written as PNG like '-'.
        const QFileInfo outputInfo(output);
        if (outputInfo.isDir())
            return Fail(QStringLiteral("%1: cannot write: it is a folder").arg(Echo(output)));
        const bool stream = outputInfo.exists() && !outputInfo.isFile() && !outputInfo.isDir() &&
                            !outputInfo.fileName().contains(u'.');
        const std::optional<SealFormat> format =
            stream ? std::optional<SealFormat>(SealFormat::Png) : FormatFromPath(output);
        if (!format)
            return UsageError(QStringLiteral("%1: unknown image format: the name must end in "
                                             ".png, .svg or .pdf (or give --format)")
                                  .arg(Echo(output)));
        options.format = *format;
    }
    if (parser.isSet(dpiOption)) {
        bool ok = false;
        const int dpi = parser.value(dpiOption).toInt(&ok);
        if (!ok || dpi < MinSealDpi || dpi > MaxSealDpi)
            return UsageError(QStringLiteral("--dpi must be a whole number from %1 to %2, not '%3'")
                                  .arg(MinSealDpi)
                                  .arg(MaxSealDpi)
                                  .arg(Echo(parser.value(dpiOption))));
        options.image.dpi = dpi;
    }
    options.image.transparent = parser.isSet(transparentOption);
    QDate fixedDate;
    if (parser.isSet(dateOption)) {
        const QString text = parser.value(dateOption);
        // Exactly YYYY-MM-DD: the parser alone would take "2026-1-5" too.
        const bool shaped = text.size() == 10 && text[4] == u'-' && text[7] == u'-';
        fixedDate = shaped ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
        if (!fixedDate.isValid())
            return UsageError(Localized(QStringLiteral("--date must be a date written YYYY-MM-DD, not '%1'"),
                                        QStringLiteral("--date には YYYY-MM-DD の形の日付を指定してください（'%1' は日付ではありません）"))
                                  .arg(Echo(text)));
    }

    // The settings file is only read: its bytes are loaded from memory, so
    // nothing is created, copied or written, even when the run is killed.
    struct stat inputNode {};
    if (::stat(QFile::encodeName(input).constData(), &inputNode) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return Fail(QStringLiteral("%1: no such settings file").arg(Echo(input)));
        return Fail(QStringLiteral("%1: cannot read: %2")
                        .arg(Echo(input), FileErrorReasonEnglish(error).toLower()));
    }
    if (!S_ISREG(inputNode.st_mode))
        return Fail(QStringLiteral("%1: not a regular file").arg(Echo(input)));
    if (inputNode.st_size > IniDocument::MaxFileSize)
        return Fail(QStringLiteral("%1: cannot read: larger than %2 MB")
                        .arg(Echo(input))
                        .arg(IniDocument::MaxFileSize / (1024 * 1024)));
    const QFileInfo inputInfo(input);
    QFile source(input);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: cannot read: %2").arg(Echo(input), source.errorString()));
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("%1: cannot read: %2").arg(Echo(input), source.errorString()));
    source.close();

    // What OUTPUT is decides how it is written: a regular file (or a new
    // one) is replaced atomically; a pipe or the terminal behind a standard
    // stream is written to; any other device node is refused.
    bool direct = false;
    if (!toStdout) {
        struct stat node {};
        if (::stat(QFile::encodeName(output).constData(), &node) == 0) {
            const QFileInfo outputInfo(output);
            if (outputInfo.canonicalFilePath() == inputInfo.canonicalFilePath())
                return Fail(QStringLiteral("%1: the output would overwrite the settings file")
                                .arg(Echo(output)));
            if (S_ISDIR(node.st_mode))
                return Fail(QStringLiteral("%1: cannot write: it is a folder").arg(Echo(output)));
            if (S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode)) {
                struct stat err {};
                const bool isStderr = ::fstat(STDERR_FILENO, &err) == 0 && SameNode(node, err);
                if (!isStderr)
                    return Fail(QStringLiteral("%1: cannot write: a device other than standard "
                                               "output or standard error")
                                    .arg(Echo(output)));
                direct = true;
            } else if (!S_ISREG(node.st_mode)) {
                direct = true;
            }
        }
    }

    SealToDraw seal;
    ProgramOptions programOptions = DefaultOptions();
    NoWindowHost host;
    const IniDocument document = IniDocument::FromBytes(content);
    try {
        LoadSettings(document, seal.square, programOptions, host);
        LoadSealKinds(document, seal.kinds);
    } catch (const SettingsError& error) {
        return Fail(QStringLiteral("%1: %2").arg(Echo(input), EchoSettingsError(error.message())));
    } catch (const std::exception& error) {
        return Fail(QStringLiteral("%1: %2").arg(Echo(input), QString::fromLocal8Bit(error.what())));
    }
    if (!HasSettingsSection(content, document.encoding()))
        Say(QStringLiteral("warning: %1 holds none of the sections [Postion], [Par], [書式], "
                           "[文字]: drawing the default seal")
                .arg(Echo(input)));

    // --date stands for the seal's date, fixed or not.
    seal.kind = seal.kinds.Kind;
    if (fixedDate.isValid()) {
        seal.kinds.Date.FixedDate = 1;
        seal.kinds.Date.Date = fixedDate;
    }
    seal.today = QDate::currentDate();
    QString problem;
    const std::optional<QByteArray> bytes = RenderSealFile(seal, options, &problem);
    if (!bytes)
        return Fail(QStringLiteral("%1: %2").arg(Echo(input), problem));

    if (toStdout) {
        if (!WriteStdout(*bytes, &problem))
            return Fail(QStringLiteral("standard output: cannot write: %1").arg(problem));
        return 0;
    }
    if (direct) {
        if (!WriteDirectly(output, *bytes, &problem))
            return Fail(QStringLiteral("%1: cannot write: %2").arg(Echo(output), problem));
        return 0;
    }
    try {
        ReplaceFileAtomically(output, *bytes);
    } catch (const SettingsError& error) {
        if (error.error() != 0)
            return Fail(QStringLiteral("%1: cannot write: %2")
                            .arg(Echo(output), FileErrorReasonEnglish(error.error())));
        return Fail(QStringLiteral("%1: cannot write (%2)").arg(Echo(output), error.message()));
    }
    return 0;
}
