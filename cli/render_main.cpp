// sealora-render [OPTIONS] SETTINGS OUTPUT: draws the seal a settings file
// describes, exactly as the stamp would copy it, into a PNG image (any
// resolution, opaque or ink only), an SVG or a PDF drawing. Needs no display.

#include "file_error.h"
#include "file_replace.h"
#include "ini_document.h"
#include "message_language.h"
#include "native_name.h"
#include "onto_loader.h"
#include "onto_options.h"
#include "seal_export.h"
#include "seal_image.h"
#include "settings_file.h"
#include "settings_host.h"
#include "settings_keys.h"
#include "sign_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace sealora;

QString Usage() {
    return Localized(QStringLiteral("usage: sealora-render [OPTIONS] SETTINGS OUTPUT"),
                     QStringLiteral("使い方: sealora-render [オプション] 設定ファイル 出力先"));
}

constexpr char HelpEnglish[] =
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
    "  --date YYYY-MM-DD     the date a date seal shows (default: its fixed date if\n"
    "                        it has one, else today), so that a drawing can be repeated\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the seal could not be read or written, 2 usage error.\n";

constexpr char HelpJapanese[] =
    "使い方: sealora-render [オプション] 設定ファイル 出力先\n"
    "\n"
    "Sealora の設定ファイル（STAMP.INI または *.STP のコピー）の印影を、押印で\n"
    "クリップボードに置かれるとおりに描きます。設定ファイルは読むだけです。\n"
    "\n"
    "出力先の拡張子で形式が決まります（.png、.svg、.pdf。大文字小文字は問いません）。\n"
    "'-' を指定すると PNG 画像を標準出力に書きます。\n"
    "\n"
    "オプション:\n"
    "  --format png|svg|pdf  出力先の名前によらず、この形式で書く\n"
    "  --dpi D               PNG の解像度。72 から 1200 まで（既定は 96: 印影の\n"
    "                        1 ピクセルが 1 ピクセル）。印刷したときの大きさは同じ\n"
    "  --transparent         背景を透過し、印影だけを描いた PNG にする\n"
    "                        （SVG と PDF はいつも印影だけ）\n"
    "  --date YYYY-MM-DD     日付印に入れる日付（既定は、固定の日付があればその日、\n"
    "                        なければ今日）。同じ画像を描き直すために使う\n"
    "  --help                この説明を表示して終わる\n"
    "  --version             版数を表示して終わる\n"
    "\n"
    "終了ステータス: 0 完了、1 印影を読み込めないか書き込めない、2 使い方の誤り。\n";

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

QString OntoHelp() {
    return Localized(
        QStringLiteral(
            "\n"
            "usage: sealora-render --onto IN.pdf [--page P] [--at X,Y] [--password-file F]\n"
            "                      SETTINGS OUT.pdf\n"
            "\n"
            "Puts the seal onto pages of an existing PDF at its printed size and writes the\n"
            "result to OUT.pdf ('-' for standard output); IN.pdf is only read.\n"
            "  --onto IN.pdf         the PDF to put the seal onto\n"
            "  --page P              N, N-M, first, last or all (default first)\n"
            "  --at X,Y              millimetres from the top-left corner of the page as seen\n"
            "                        to the seal's top-left corner; a negative X measures from\n"
            "                        the right edge to the seal's right edge, a negative Y from\n"
            "                        the bottom edge to its bottom edge (default -15,15)\n"
            "  --password-file F     the PDF's password is the first line of F; a file whose\n"
            "                        permissions forbid changes needs its owner password\n"
            "A signed PDF keeps its signatures: the seal is appended as a stamp annotation.\n"),
        QStringLiteral(
            "\n"
            "使い方: sealora-render --onto IN.pdf [--page P] [--at X,Y]\n"
            "                       [--password-file F] 設定ファイル 出力先\n"
            "\n"
            "既存の PDF のページに印影を実寸で押し、出力先（'-' なら標準出力）に\n"
            "書き出します。IN.pdf は読むだけで変更しません。\n"
            "  --onto IN.pdf         印影を押す PDF\n"
            "  --page P              N、N-M、first、last、all のいずれか（既定は first）\n"
            "  --at X,Y              表示どおりのページの左上隅から印影の左上隅までの\n"
            "                        距離（mm）。X が負なら右端から印影の右端まで、\n"
            "                        Y が負なら下端から印影の下端までの距離です\n"
            "                        （既定は -15,15）\n"
            "  --password-file F     F の 1 行目を PDF のパスワードとします。\n"
            "                        変更が禁止されたファイルには所有者パスワードが必要です\n"
            "電子署名のある PDF は署名を保ったまま、印影をスタンプ注釈として追記します。\n"));
}

// The choices of --onto, read before anything is drawn.
struct OntoRequest {
    QString input;
    pdf::PageSelection pages;
    pdf::SealPosition position;
    std::optional<QByteArray> password;
};

// True when the file holds at least one section that the program reads;
// anything else is no settings file, although loading it gives the defaults.
// The loaded document answers from its index of sections, so the file's text
// is never decoded a second time.
bool HasSettingsSection(const IniDocument& document) {
    const char16_t* known[] = {keys::SectionPosition, keys::SectionPar, keys::SectionFormat,
                               keys::SectionCharacters, keys::SectionRoundSeal,
                               keys::SectionDateSeal};
    for (const char16_t* section : known)
        if (document.HasSection(QStringView(section)))
            return true;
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

// Why a file operation failed, in the language of the messages. The settings
// layer has Japanese phrases for the usual causes only; the C library's text
// for the others is English here, so a Japanese line names the error number.
QString Reason(int error) {
    if (!JapaneseMessages())
        return FileErrorReasonEnglish(error);
    const QString japanese = FileErrorReason(error);
    if (japanese != FileErrorReasonEnglish(error))
        return japanese;
    return QStringLiteral("システムエラー %1").arg(error);
}

// The settings routines speak Japanese, as the windows do. The one error a
// settings file can give them, a colour that is no colour, is said again in
// English; any other is named by the file alone.
constexpr char16_t NotAnIntegerSuffix[] = u" は整数ではありません";

QString SettingsErrorText(const SettingsError& error) {
    // A load that named its unread values gives the first one, as a load
    // that stopped at it did.
    const auto* taken = dynamic_cast<const DefaultsTaken*>(&error);
    const QString& message =
        taken && !taken->unread().empty() ? taken->unread().front().problem : error.message();
    if (JapaneseMessages())
        return EchoSettingsError(message);
    const QStringView suffix(NotAnIntegerSuffix);
    if (message.startsWith(u'\'') && message.endsWith(suffix)) {
        const QString quoted = message.chopped(suffix.size());
        if (quoted.size() >= 2 && quoted.endsWith(u'\''))
            return EchoSettingsError(quoted) + QStringLiteral(" is not a whole number");
    }
    return QStringLiteral("the settings cannot be read");
}

// Which option the command line got wrong, in the user's language. Qt's own
// error text is English only.
QString CommandLineProblem(const QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = Echo(parser.unknownOptionNames().constFirst());
        return Localized(QStringLiteral("unknown option '%1'").arg(name),
                         QStringLiteral("'%1' というオプションはありません").arg(name));
    }
    const QStringList withValue{QStringLiteral("format"), QStringLiteral("dpi")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
            continue;
        QString name = argument.sliced(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool hasValue = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        if (withValue.contains(name) && !hasValue && i + 1 == arguments.size())
            return Localized(QStringLiteral("--%1 needs a value").arg(name),
                             QStringLiteral("--%1 には値が要ります").arg(name));
        if (!withValue.contains(name) && hasValue)
            return Localized(QStringLiteral("--%1 takes no value").arg(Echo(name)),
                             QStringLiteral("--%1 には値を付けられません").arg(Echo(name)));
    }
    return Localized(parser.errorText(), QStringLiteral("コマンドラインを読み取れません"));
}

// Why RenderSealFile gave nothing, in the user's language; its own text is
// English, for callers that have a message of their own.
QString RenderProblem(const SealSettings& seal, const SealFileOptions& options) {
    const int dpi = options.format == SealFormat::Png ? options.image.dpi : StandardDpi;
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    if (!size.fits())
        return Localized(QStringLiteral("the seal is too large to draw: %1 x %2 pixels at %3 dpi "
                                        "(the limit is %4 pixels a side)"),
                         QStringLiteral("印影が大きすぎて描けません: %3 dpi で %1 x %2 ピクセル"
                                        "（縦横とも %4 ピクセルまで）"))
            .arg(size.width)
            .arg(size.height)
            .arg(dpi)
            .arg(MaxSealImageSide);
    if (options.format == SealFormat::Png)
        return Localized(QStringLiteral("not enough memory for a %1 x %2 image"),
                         QStringLiteral("%1 x %2 の画像を作るだけのメモリがありません"))
            .arg(size.width)
            .arg(size.height);
    return Localized(QStringLiteral("cannot make the %1 file"), QStringLiteral("%1 ファイルを作れません"))
        .arg(FormatExtension(options.format).toUpper());
}

// The settings file's bytes, read through its own descriptor so that a
// failure leaves its errno for the message.
bool ReadWholeFile(const QString& path, QByteArray* bytes, int* error) {
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // The bytes go straight into one buffer of the file's size: growing it
    // as it fills, or reading through a buffer of its own, would copy them.
    // A file that grew since is read on.
    struct stat node {};
    qsizetype expected = 0;
    if (::fstat(fd, &node) == 0 && S_ISREG(node.st_mode) && node.st_size > 0 &&
        node.st_size <= IniDocument::MaxFileSize)
        expected = qsizetype(node.st_size);
    bytes->resize(expected);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes->size())
            bytes->resize(size + 65536);
        const ssize_t got = ::read(fd, bytes->data() + size, size_t(bytes->size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            ::close(fd);
            bytes->clear();
            return false;
        }
        if (got == 0)
            break;
        size += got;
    }
    ::close(fd);
    bytes->truncate(size);
    return true;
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
    const int fd = ::open(NativeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENXIO ? Localized(QStringLiteral("no process is reading the pipe"),
                                            QStringLiteral("パイプを読むプロセスがありません"))
                                : Reason(errno);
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
        *error = Reason(failure);
        return false;
    }
    return true;
}

bool WriteStdout(const QByteArray& bytes, QString* error) {
    int failure = 0;
    if (WriteAll(STDOUT_FILENO, bytes, &failure))
        return true;
    *error = Reason(failure);
    return false;
}

// True when `path` names the file behind our standard output (/dev/stdout or
// the very file the shell redirected it to).
bool IsOurStdout(const QString& path) {
    struct stat node {};
    struct stat out {};
    return ::stat(NativeName(path).constData(), &node) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           SameNode(node, out);
}

// True when both names lead to one existing file, as their canonical paths
// tell; taken from the names' own bytes, which QFileInfo would not keep.
bool SameFile(const QString& a, const QString& b) {
    char* first = ::realpath(NativeName(a).constData(), nullptr);
    char* second = first ? ::realpath(NativeName(b).constData(), nullptr) : nullptr;
    const bool same = second && std::strcmp(first, second) == 0;
    std::free(second);
    std::free(first);
    return same;
}

// After "cannot read:" the C library's capital would stand mid-sentence.
QString ReadReason(int error) {
    return JapaneseMessages() ? Reason(error) : Reason(error).toLower();
}

QString CannotRead(const QString& path, const QString& reason) {
    return Localized(QStringLiteral("%1: cannot read: %2"), QStringLiteral("%1: 読み込めません（%2）"))
        .arg(Echo(path), reason);
}

QString CannotWrite(const QString& path, const QString& reason) {
    return Localized(QStringLiteral("%1: cannot write: %2"), QStringLiteral("%1: 書き込めません（%2）"))
        .arg(Echo(path), reason);
}

// An existing output whose folder forbids replacing it is never written in
// place (a kill midway would leave it torn for its readers).
QString FolderReason(const FolderRefused& error) {
    if (JapaneseMessages())
        return error.reason();
    const QString folder = Echo(error.folder());
    if (error.error() == EPERM)
        return QStringLiteral("the file is another user's in the shared folder %1").arg(folder);
    return QStringLiteral("the folder %1 is not writable").arg(folder);
}

QString IsAFolder(const QString& path) {
    return Localized(QStringLiteral("%1: cannot write: it is a folder"),
                     QStringLiteral("%1: フォルダには書き込めません"))
        .arg(Echo(path));
}

QString OverwritesSettings(const QString& path) {
    return Localized(QStringLiteral("%1: the output would overwrite the settings file"),
                     QStringLiteral("%1: 出力先が設定ファイルそのものです（上書きしません）"))
        .arg(Echo(path));
}

// --onto's module is a separate file of the installation; without it every
// other drawing still works.
QString OntoUnavailable(const pdf::OntoLibrary& library) {
    const QString name = QString::fromLatin1(pdf::OntoLibraryName);
    if (library.missing)
        return Localized(QStringLiteral("--onto cannot be used: %1 is missing"),
                         QStringLiteral("--onto は使えません: %1 がありません"))
            .arg(name);
    if (library.denied)
        return Localized(
                   QStringLiteral("--onto cannot be used: %1 cannot be read: permission denied"),
                   QStringLiteral("--onto は使えません: %1 を読む権限がありません"))
            .arg(Echo(library.path));
    return Localized(QStringLiteral("--onto cannot be used: %1 cannot be loaded: %2")
                         .arg(Echo(library.path), Echo(library.loadError)),
                     QStringLiteral("--onto は使えません: %1 を読み込めません").arg(Echo(library.path)));
}

} // namespace

int main(int argc, char* argv[]) {
    sealora::IgnoreFileSizeLimitSignal();
    // Drawing needs fontconfig's fonts and nothing else of a platform: the
    // minimal plugin with its fonts switched on starts in a fraction of the
    // time of offscreen, which brings X11, GLX and EGL along.
    const bool ownPlatform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (ownPlatform)
        qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    // The default font of the themes of offscreen and xcb, which an SVG names
    // in its header; the minimal plugin has no theme and would name another.
    if (ownPlatform)
        QGuiApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    // No plugin is needed past the platform's: the PNG is written by Qt's
    // own writer, and looking for another would open every image-format
    // plugin there is (and libQt6Svg, libjpeg with them) on each run.
    QCoreApplication::setLibraryPaths({});

    // Qt has taken its own options (-platform and the like) out by now.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("format"));
    const QCommandLineOption dpiOption(QStringLiteral("dpi"), QString(), QStringLiteral("dpi"));
    const QCommandLineOption transparentOption(QStringLiteral("transparent"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QString(), QStringLiteral("date"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    const QCommandLineOption ontoOption(QStringLiteral("onto"), QString(), QStringLiteral("pdf"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QString(), QStringLiteral("pages"));
    const QCommandLineOption atOption(QStringLiteral("at"), QString(), QStringLiteral("x,y"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"), QString(),
                                            QStringLiteral("file"));
    parser.addOptions(
        {formatOption, dpiOption, transparentOption, dateOption, helpOption, versionOption});
    parser.addOptions({ontoOption, pageOption, atOption, passwordOption});
    // The arguments as argv has them: QCoreApplication::arguments() would
    // turn a name's bytes that are not UTF-8 into U+FFFD.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << NameFromNative(argv[i]);
    const QByteArray help = QByteArray(JapaneseMessages() ? HelpJapanese : HelpEnglish) +
                            OntoHelp().toUtf8() + cli::SignHelp().toUtf8();
    if (const std::optional<int> status = cli::RunSignCommand(commandLine, help))
        return *status;
    if (!parser.parse(commandLine))
        return UsageError(CommandLineProblem(parser, commandLine));
    if (parser.isSet(helpOption))
        return PrintToStdout(help);
    if (parser.isSet(versionOption))
        return PrintToStdout(QByteArray("sealora-render " SEALORA_VERSION "\n"));

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        return UsageError(Usage());
    const QString& input = arguments[0];
    const QString& output = arguments[1];
    // OUTPUT may be our own standard output under another name: /dev/stdout
    // when the shell sent it to a file, or that file's own name.
    const bool toStdout = output == QLatin1String("-") || IsOurStdout(output);

    std::optional<OntoRequest> onto;
    if (parser.isSet(ontoOption)) {
        for (const QCommandLineOption* imageOnly : {&formatOption, &dpiOption, &transparentOption})
            if (parser.isSet(*imageOnly))
                return UsageError(Localized(
                    QStringLiteral("--%1 does not go with --onto").arg(imageOnly->names().front()),
                    QStringLiteral("--%1 は --onto と一緒に使えません")
                        .arg(imageOnly->names().front())));
        onto.emplace();
        onto->input = parser.value(ontoOption);
        if (parser.isSet(pageOption)) {
            const auto pages = pdf::ParsePageSelection(parser.value(pageOption));
            if (!pages)
                return UsageError(Localized(
                    QStringLiteral("--page must be N, N-M, first, last or all, not '%1'")
                        .arg(Echo(parser.value(pageOption))),
                    QStringLiteral("--page には N、N-M、first、last、all のいずれかを指定してください"
                                   "（'%1' は使えません）")
                        .arg(Echo(parser.value(pageOption)))));
            onto->pages = *pages;
        }
        if (parser.isSet(atOption)) {
            const auto position = pdf::ParseSealPosition(parser.value(atOption));
            if (!position)
                return UsageError(Localized(
                    QStringLiteral("--at must be X,Y in millimetres, such as -15,15, not '%1'")
                        .arg(Echo(parser.value(atOption))),
                    QStringLiteral("--at には -15,15 のように X,Y をミリメートルで指定してください"
                                   "（'%1' は使えません）")
                        .arg(Echo(parser.value(atOption)))));
            onto->position = *position;
        }
        if (parser.isSet(passwordOption)) {
            const QString file = parser.value(passwordOption);
            const pdf::PasswordRead read = pdf::ReadPasswordFile(file);
            if (!read.password) {
                const QString english = read.errorNumber != 0
                                            ? FileErrorReasonEnglish(read.errorNumber).toLower()
                                            : read.error;
                return Fail(Localized(
                    QStringLiteral("%1: cannot read the password: %2").arg(Echo(file), english),
                    QStringLiteral("%1: パスワードを読み込めません（%2）")
                        .arg(Echo(file), read.errorNumber != 0 ? FileErrorReason(read.errorNumber)
                                                               : read.error)));
            }
            onto->password = read.password;
        }
        if (output != QLatin1String("-") && SameFile(output, onto->input))
            return Fail(Localized(
                QStringLiteral("%1: the output would overwrite the PDF it stamps").arg(Echo(output)),
                QStringLiteral("%1: 出力先が押印元の PDF と同じファイルです").arg(Echo(output))));
    } else {
        for (const QCommandLineOption* pdfOnly : {&pageOption, &atOption, &passwordOption})
            if (parser.isSet(*pdfOnly))
                return UsageError(Localized(
                    QStringLiteral("--%1 needs --onto").arg(pdfOnly->names().front()),
                    QStringLiteral("--%1 には --onto が必要です").arg(pdfOnly->names().front())));
    }

    // Nothing may replace the settings file, whatever OUTPUT's name says.
    if (output != QLatin1String("-") && SameFile(output, input))
        return Fail(OverwritesSettings(output));

    SealFileOptions options;
    if (onto) {
        options.format = SealFormat::Pdf;
    } else if (parser.isSet(formatOption)) {
        const std::optional<SealFormat> format = FormatFromName(parser.value(formatOption));
        if (!format)
            return UsageError(
                Localized(QStringLiteral("unknown format '%1': use png, svg or pdf"),
                          QStringLiteral("'%1' という形式はありません: png、svg、pdf のどれかを"
                                         "指定して下さい"))
                    .arg(Echo(parser.value(formatOption))));
        options.format = *format;
    } else if (toStdout) {
        // Standard output is PNG, unless its other name says otherwise.
        if (output != QLatin1String("-"))
            options.format = FormatFromPath(output).value_or(SealFormat::Png);
    } else {
        // A name without any extension that is a pipe or a stream, such as
        // /dev/stderr, is written as PNG like '-'.
        struct stat node {};
        const bool exists = ::stat(NativeName(output).constData(), &node) == 0;
        if (exists && S_ISDIR(node.st_mode))
            return Fail(IsAFolder(output));
        const bool stream =
            exists && !S_ISREG(node.st_mode) && !QFileInfo(output).fileName().contains(u'.');
        const std::optional<SealFormat> format =
            stream ? std::optional<SealFormat>(SealFormat::Png) : FormatFromPath(output);
        if (!format)
            return UsageError(
                Localized(QStringLiteral("%1: unknown image format: the name must end in "
                                         ".png, .svg or .pdf (or give --format)"),
                          QStringLiteral("%1: 画像の形式がわかりません: 名前の終わりを .png、"
                                         ".svg、.pdf のどれかにするか、--format を指定して"
                                         "下さい"))
                    .arg(Echo(output)));
        options.format = *format;
    }
    if (parser.isSet(dpiOption)) {
        bool ok = false;
        const int dpi = parser.value(dpiOption).toInt(&ok);
        if (!ok || dpi < MinSealDpi || dpi > MaxSealDpi)
            return UsageError(
                Localized(QStringLiteral("--dpi must be a whole number from %1 to %2, not '%3'"),
                          QStringLiteral("--dpi には %1 から %2 までの整数を指定して下さい"
                                         "（'%3' は使えません）"))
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
    if (::stat(NativeName(input).constData(), &inputNode) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return Fail(Localized(QStringLiteral("%1: no such settings file"),
                                  QStringLiteral("%1: 設定ファイルがありません"))
                            .arg(Echo(input)));
        return Fail(CannotRead(input, ReadReason(error)));
    }
    if (!S_ISREG(inputNode.st_mode))
        return Fail(Localized(QStringLiteral("%1: not a regular file"),
                              QStringLiteral("%1: 通常のファイルではありません"))
                        .arg(Echo(input)));
    if (inputNode.st_size > IniDocument::MaxFileSize)
        return Fail(CannotRead(input, Localized(QStringLiteral("larger than %1 MB"),
                                                QStringLiteral("%1 MB を超えています"))
                                          .arg(IniDocument::MaxFileSize / (1024 * 1024))));
    QByteArray content;
    if (int error = 0; !ReadWholeFile(input, &content, &error))
        return Fail(CannotRead(input, ReadReason(error)));

    // What OUTPUT is decides how it is written: a regular file (or a new
    // one) is replaced atomically; a pipe or the terminal behind a standard
    // stream is written to; any other device node is refused.
    bool direct = false;
    if (!toStdout) {
        struct stat node {};
        if (::stat(NativeName(output).constData(), &node) == 0) {
            if (SameFile(output, input))
                return Fail(OverwritesSettings(output));
            if (S_ISDIR(node.st_mode))
                return Fail(IsAFolder(output));
            if (S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode)) {
                struct stat err {};
                const bool isStderr = ::fstat(STDERR_FILENO, &err) == 0 && SameNode(node, err);
                if (!isStderr)
                    return Fail(CannotWrite(
                        output, Localized(QStringLiteral("a device other than standard output "
                                                         "or standard error"),
                                          QStringLiteral("標準出力でも標準エラー出力でもない"
                                                         "デバイスです"))));
                direct = true;
            } else if (!S_ISREG(node.st_mode)) {
                direct = true;
            }
        }
    }

    SealToDraw seal;
    ProgramOptions programOptions = DefaultOptions();
    NoWindowHost host;
    // The document keeps the file's bytes; `content` lets go of its share.
    const IniDocument document = IniDocument::FromBytes(std::exchange(content, QByteArray()));
    try {
        LoadSettings(document, seal.square, programOptions, host);
        LoadSealKinds(document, seal.kinds);
    } catch (const SettingsError& error) {
        return Fail(QStringLiteral("%1: %2").arg(Echo(input), SettingsErrorText(error)));
    } catch (const std::exception&) {
        return Fail(Localized(QStringLiteral("%1: the settings cannot be read"),
                              QStringLiteral("%1: 設定を読み込めません"))
                        .arg(Echo(input)));
    }
    // The section names are the file's own, Japanese in either language.
    if (!HasSettingsSection(document))
        Say(Localized(QStringLiteral("warning: %1 holds none of the sections [Postion], [Par], "
                                     "[書式], [文字]: drawing the default seal"),
                      QStringLiteral("警告: %1 には [Postion]、[Par]、[書式]、[文字] のどの"
                                     "セクションもありません: 既定の印影を描きます"))
                .arg(Echo(input)));

    // --date stands for the seal's date, fixed or not.
    seal.kind = seal.kinds.Kind;
    if (fixedDate.isValid()) {
        seal.kinds.Date.FixedDate = 1;
        seal.kinds.Date.Date = fixedDate;
    }
    seal.today = QDate::currentDate();
    QString problem;
    std::optional<QByteArray> bytes = RenderSealFile(seal, options, &problem);
    if (!bytes)
        return Fail(QStringLiteral("%1: %2")
                        .arg(Echo(input), seal.kind == SealKind::Square
                                              ? RenderProblem(seal.square, options)
                                              : problem));
    if (onto) {
        const pdf::OntoLibrary library =
            pdf::LoadOntoLibrary(QCoreApplication::applicationDirPath());
        if (!library.stamp)
            return Fail(OntoUnavailable(library));
        const QSizeF size = SealPageSizeMm(seal);
        pdf::OntoStampRequest request;
        request.japanese = JapaneseMessages();
        request.inputPath = onto->input;
        request.pages = onto->pages;
        request.position = onto->position;
        request.password = onto->password;
        request.sealPdf = *bytes;
        request.sealWidthMm = size.width();
        request.sealHeightMm = size.height();
        pdf::OntoStampResult stamped;
        if (!library.stamp(&request, &stamped))
            return Fail(OntoUnavailable({nullptr, false, false, library.path,
                                         QStringLiteral("it was built for another version")}));
        if (!stamped.done)
            return Fail(QStringLiteral("%1: %2").arg(Echo(onto->input), stamped.error));
        for (const QString& warning : stamped.warnings)
            Say(QStringLiteral("%1: %2").arg(Echo(onto->input), warning));
        bytes = std::move(stamped.bytes);
    }

    if (toStdout) {
        if (!WriteStdout(*bytes, &problem))
            return Fail(Localized(QStringLiteral("standard output: cannot write: %1"),
                                  QStringLiteral("標準出力に書き込めません（%1）"))
                            .arg(problem));
        return 0;
    }
    if (direct) {
        if (!WriteDirectly(output, *bytes, &problem))
            return Fail(CannotWrite(output, problem));
        return 0;
    }
    try {
        ReplaceFileAtomically(output, *bytes, FileUse::Output);
    } catch (const FolderRefused& error) {
        return Fail(CannotWrite(output, FolderReason(error)));
    } catch (const SettingsError& error) {
        // The settings layer's message is Japanese; the errno says it in
        // either language.
        if (error.error() != 0)
            return Fail(CannotWrite(output, Reason(error.error())));
        return Fail(Localized(QStringLiteral("%1: cannot write"), QStringLiteral("%1: 書き込めません"))
                        .arg(Echo(output)));
    }
    return 0;
}
