// sealora-render [OPTIONS] SETTINGS OUTPUT: draws the seal a settings file
// describes, exactly as the stamp would copy it, into a PNG image (any
// resolution, opaque or ink only), an SVG or a PDF drawing. Needs no display.

#include "file_error.h"
#include "file_replace.h"
#include "ini_document.h"
#include "ledger_command.h"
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
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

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
            "       sealora-render --onto IN.pdf... [SETTINGS] [--seal S [--page P] [--at "
            "X,Y]]...\n"
            "                      (OUT.pdf | --output-folder DIR)\n"
            "\n"
            "Puts the seal onto pages of an existing PDF at its printed size and writes the\n"
            "result to OUT.pdf ('-' for standard output); IN.pdf is only read.\n"
            "  --onto IN.pdf         the PDF to put the seal onto; given more than once, every\n"
            "                        file is stamped with the same seals into --output-folder\n"
            "  --output-folder DIR   in place of OUT.pdf: each IN.pdf's stamped copy goes to\n"
            "                        DIR as NAME_押印.pdf; a file that fails stops no other\n"
            "  --seal S              one more seal, from the settings file S; the --page, --at\n"
            "                        and --across after it are its own (those before the\n"
            "                        first --seal are SETTINGS')\n"
            "  --page P              N, N-M, first, last or all, or a list of them such as\n"
            "                        1,3-4,last (default first; with --across all)\n"
            "  --at X,Y              millimetres from the top-left corner of the page as seen\n"
            "                        to the seal's top-left corner; a negative X measures from\n"
            "                        the right edge to the seal's right edge, a negative Y from\n"
            "                        the bottom edge to its bottom edge (default -15,15)\n"
            "  --across EDGE         the seal as a tally seal across the joins of the pages,\n"
            "                        at their right, left, top or bottom edge\n"
            "  --odd                 with --across: only the odd pages, the fronts of\n"
            "                        double-sided sheets, are joined\n"
            "  --offset MM           with --across: millimetres along the edge from the top\n"
            "                        (right, left) or the left (top, bottom) to the seal\n"
            "                        (default 0)\n"
            "  --first-share F       with --across: the part of the seal on the first page of\n"
            "                        a join, such as 0.5 or 1/3 (default 1/3)\n"
            "  --password-file F     the PDF's password is the first line of F; a file whose\n"
            "                        permissions forbid changes needs its owner password\n"
            "A signed PDF keeps its signatures: the seal is appended as a stamp annotation.\n"
            "With several files the exit status is 1 if any of them failed.\n"),
        QStringLiteral(
            "\n"
            "使い方: sealora-render --onto IN.pdf [--page P] [--at X,Y]\n"
            "                       [--password-file F] 設定ファイル 出力先\n"
            "        sealora-render --onto IN.pdf... [設定ファイル]\n"
            "                       [--seal S [--page P] [--at X,Y]]...\n"
            "                       (出力先 | --output-folder フォルダー)\n"
            "\n"
            "既存の PDF のページに印影を実寸で押し、出力先（'-' なら標準出力）に\n"
            "書き出します。IN.pdf は読むだけで変更しません。\n"
            "  --onto IN.pdf         印影を押す PDF。複数指定すると、どのファイルにも同じ\n"
            "                        印を押して --output-folder に書き出します\n"
            "  --output-folder フォルダー\n"
            "                        出力先の代わりに、各 IN.pdf に押印したものをフォルダーに\n"
            "                        「名前_押印.pdf」として書き出します。失敗したファイルが\n"
            "                        あっても残りのファイルは処理します\n"
            "  --seal S              設定ファイル S の印をもう 1 つ押します。その後ろの\n"
            "                        --page、--at、--across はこの印のものです（最初の\n"
            "                        --seal より前のものは設定ファイルの印のもの）\n"
            "  --page P              N、N-M、first、last、all のいずれか、または 1,3-4,last\n"
            "                        のようにコンマで区切ったもの（既定は first、\n"
            "                        --across では all）\n"
            "  --at X,Y              表示どおりのページの左上隅から印影の左上隅までの\n"
            "                        距離（mm）。X が負なら右端から印影の右端まで、\n"
            "                        Y が負なら下端から印影の下端までの距離です\n"
            "                        （既定は -15,15）\n"
            "  --across 端           印影をページのつなぎ目にまたがる契印として押します。\n"
            "                        端は right、left、top、bottom（右、左、上、下）\n"
            "  --odd                 --across で、奇数ページ（両面印刷の表）だけをつなぎます\n"
            "  --offset MM           --across で、端に沿って上（right、left）または左\n"
            "                        （top、bottom）から印影までの距離（mm、既定は 0）\n"
            "  --first-share F       --across で、つなぎ目の前のページに載る印影の割合。\n"
            "                        0.5 や 1/3 のように指定します（既定は 1/3）\n"
            "  --password-file F     F の 1 行目を PDF のパスワードとします。\n"
            "                        変更が禁止されたファイルには所有者パスワードが必要です\n"
            "電子署名のある PDF は署名を保ったまま、印影をスタンプ注釈として追記します。\n"
            "複数のファイルのうち 1 つでも失敗すると、終了ステータスは 1 です。\n"));
}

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

// The options that only --onto takes, as they are named on the command line.
const QStringList& OntoOnlyOptions() {
    static const QStringList names{
        QStringLiteral("page"),   QStringLiteral("at"),          QStringLiteral("password-file"),
        QStringLiteral("seal"),   QStringLiteral("across"),      QStringLiteral("odd"),
        QStringLiteral("offset"), QStringLiteral("first-share"), QStringLiteral("output-folder")};
    return names;
}

// Which option the command line got wrong, in the user's language. Qt's own
// error text is English only.
QString CommandLineProblem(const QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = Echo(parser.unknownOptionNames().constFirst());
        return Localized(QStringLiteral("unknown option '%1'").arg(name),
                         QStringLiteral("'%1' というオプションはありません").arg(name));
    }
    QStringList withValue{QStringLiteral("format"), QStringLiteral("dpi"), QStringLiteral("date"),
                          QStringLiteral("onto"), QStringLiteral("reason")};
    for (const QString& name : OntoOnlyOptions())
        if (name != QLatin1String("odd"))
            withValue << name;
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

// --- Reading a seal -------------------------------------------------------------

QString ParseDateProblem(const QString& text) {
    return Localized(QStringLiteral("--date must be a date written YYYY-MM-DD, not '%1'"),
                     QStringLiteral("--date には YYYY-MM-DD の形の日付を指定してください（'%1' "
                                    "は日付ではありません）"))
        .arg(Echo(text));
}

// The seal a settings file describes, ready to draw; 0, or the exit status
// after its message. The settings file is only read: its bytes are loaded
// from memory, so nothing is created, copied or written, even when the run
// is killed.
int ReadSeal(const QString& input, const QDate& fixedDate, SealToDraw* seal,
             std::optional<IniDocument>* kept = nullptr) {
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

    ProgramOptions programOptions = DefaultOptions();
    NoWindowHost host;
    // The document keeps the file's bytes; `content` lets go of its share.
    const IniDocument document = IniDocument::FromBytes(std::exchange(content, QByteArray()));
    try {
        LoadSettings(document, seal->square, programOptions, host);
        LoadSealKinds(document, seal->kinds);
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
    seal->kind = seal->kinds.Kind;
    if (fixedDate.isValid()) {
        seal->kinds.Date.FixedDate = 1;
        seal->kinds.Date.Date = fixedDate;
    }
    seal->today = QDate::currentDate();
    if (kept)
        kept->emplace(document);
    return 0;
}

// --- Where a stamped PDF goes ---------------------------------------------------------

enum class OutputKind { Stdout, Direct, File };

// How OUTPUT is written: a regular file (or a new one) is replaced
// atomically; a pipe or the terminal behind a standard stream is written to;
// any other device node is refused (0 and *kind set, or the exit status
// after its message).
int KindOfOutput(const QString& output, OutputKind* kind) {
    // OUTPUT may be our own standard output under another name: /dev/stdout
    // when the shell sent it to a file, or that file's own name.
    if (output == QLatin1String("-") || IsOurStdout(output)) {
        *kind = OutputKind::Stdout;
        return 0;
    }
    *kind = OutputKind::File;
    struct stat node {};
    if (::stat(NativeName(output).constData(), &node) != 0)
        return 0;
    if (S_ISDIR(node.st_mode))
        return Fail(IsAFolder(output));
    if (S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode)) {
        struct stat err {};
        if (::fstat(STDERR_FILENO, &err) != 0 || !SameNode(node, err))
            return Fail(CannotWrite(
                output,
                Localized(QStringLiteral("a device other than standard output or standard error"),
                          QStringLiteral("標準出力でも標準エラー出力でもないデバイスです"))));
        *kind = OutputKind::Direct;
    } else if (!S_ISREG(node.st_mode)) {
        *kind = OutputKind::Direct;
    }
    return 0;
}

// Writes `bytes` as KindOfOutput said; 0, or 1 after the message. A new
// file gets `newFileMode` at most (the PDF's own permissions: a stamped copy
// of a file kept from others is kept as closely).
// `replace` replaces OUTPUT, a regular file, as the settings layer does;
// 0, or the exit status after the message of its refusal.
int SaveOutput(const QString& output, const std::function<void()>& replace) {
    try {
        replace();
    } catch (const FolderRefused& error) {
        return Fail(CannotWrite(output, FolderReason(error)));
    } catch (const SettingsError& error) {
        // The settings layer's message is Japanese; the errno says it in
        // either language.
        if (error.error() != 0)
            return Fail(CannotWrite(output, Reason(error.error())));
        return Fail(
            Localized(QStringLiteral("%1: cannot write"), QStringLiteral("%1: 書き込めません"))
                .arg(Echo(output)));
    }
    return 0;
}

int WriteOutput(const QString& output, OutputKind kind, const QByteArray& bytes,
                std::optional<unsigned> newFileMode = std::nullopt) {
    QString problem;
    switch (kind) {
    case OutputKind::Stdout:
        if (!WriteStdout(bytes, &problem))
            return Fail(Localized(QStringLiteral("standard output: cannot write: %1"),
                                  QStringLiteral("標準出力に書き込めません（%1）"))
                            .arg(problem));
        return 0;
    case OutputKind::Direct:
        if (!WriteDirectly(output, bytes, &problem))
            return Fail(CannotWrite(output, problem));
        return 0;
    case OutputKind::File:
        break;
    }
    return SaveOutput(output, [&] { ReplaceFileAtomically(output, bytes, FileUse::Output, newFileMode); });
}

// --- --onto: the command line -------------------------------------------------------

// One seal of --onto as the command line gives it: its settings file and
// the texts of its own options, not yet read.
struct SealArguments {
    QString settings;
    std::optional<QString> page;
    std::optional<QString> at;
    std::optional<QString> across;
    bool odd = false;
    std::optional<QString> offset;
    std::optional<QString> firstShare;
    bool any() const { return page || at || across || odd || offset || firstShare; }
};

struct OntoArguments {
    std::vector<SealArguments> seals;
    QStringList inputs;
    QString output;       // empty with --output-folder
    QString outputFolder; // empty without it
    std::optional<QString> passwordFile;
};

// Each seal's options are the ones after its --seal, so the command line is
// read in its own order: QCommandLineParser keeps that order in
// optionNames(), and each option's values in the order given.
std::optional<OntoArguments> ReadOntoArguments(const QCommandLineParser& parser, QString* problem) {
    OntoArguments onto;
    std::vector<SealArguments> seals(1); // the first: the positional SETTINGS
    QHash<QString, qsizetype> used;
    const auto usage = [&](const QString& english, const QString& japanese) {
        *problem = Localized(english, japanese);
        return std::nullopt;
    };
    const auto twice = [&](const QString& name) {
        return usage(QStringLiteral("--%1 is given twice for one seal").arg(name),
                     QStringLiteral("--%1 が 1 つの印に 2 回指定されています").arg(name));
    };
    for (const QString& name : parser.optionNames()) {
        const QStringList values = parser.values(name);
        const qsizetype index = used[name]++;
        const QString value = index < values.size() ? values[index] : QString();
        SealArguments& seal = seals.back();
        std::optional<QString>* slot = nullptr;
        if (name == QLatin1String("onto")) {
            onto.inputs << value;
        } else if (name == QLatin1String("seal")) {
            seals.push_back({});
            seals.back().settings = value;
        } else if (name == QLatin1String("output-folder")) {
            if (!onto.outputFolder.isEmpty())
                return usage(QStringLiteral("--output-folder is given twice"),
                             QStringLiteral("--output-folder が 2 回指定されています"));
            onto.outputFolder = value;
        } else if (name == QLatin1String("password-file")) {
            if (onto.passwordFile)
                return usage(QStringLiteral("--password-file is given twice"),
                             QStringLiteral("--password-file が 2 回指定されています"));
            onto.passwordFile = value;
        } else if (name == QLatin1String("odd")) {
            if (seal.odd)
                return twice(name);
            seal.odd = true;
        } else if (name == QLatin1String("page")) {
            slot = &seal.page;
        } else if (name == QLatin1String("at")) {
            slot = &seal.at;
        } else if (name == QLatin1String("across")) {
            slot = &seal.across;
        } else if (name == QLatin1String("offset")) {
            slot = &seal.offset;
        } else if (name == QLatin1String("first-share")) {
            slot = &seal.firstShare;
        }
        if (slot) {
            if (*slot)
                return twice(name);
            *slot = value;
        }
    }
    if (onto.outputFolder.isEmpty() && onto.inputs.size() > 1) {
        *problem = Localized(
            QStringLiteral("several --onto files need --output-folder DIR in place of OUT.pdf"),
            QStringLiteral("--onto を複数指定するときは、出力先の代わりに --output-folder を"
                           "指定してください"));
        return std::nullopt;
    }
    // The last positional argument is OUT.pdf unless --output-folder stands
    // for it; one before it is the first seal's settings.
    QStringList positional = parser.positionalArguments();
    if (onto.outputFolder.isEmpty()) {
        if (positional.isEmpty()) {
            *problem = Usage();
            return std::nullopt;
        }
        onto.output = positional.takeLast();
    }
    if (positional.size() > 1 || (positional.isEmpty() && seals.size() == 1)) {
        *problem = Usage();
        return std::nullopt;
    }
    if (positional.isEmpty()) {
        if (seals.front().any()) {
            *problem = Localized(
                QStringLiteral("the options before the first --seal belong to SETTINGS, which is "
                               "not given"),
                QStringLiteral("最初の --seal より前のオプションは設定ファイルの印のものですが、"
                               "設定ファイルが指定されていません"));
            return std::nullopt;
        }
        seals.erase(seals.begin());
    } else {
        seals.front().settings = positional.front();
    }
    for (const SealArguments& seal : seals) {
        if (seal.across && seal.at) {
            *problem = Localized(QStringLiteral("--at does not go with --across: give --offset"),
                                 QStringLiteral("--at は --across と一緒に使えません（--offset を"
                                                "指定してください）"));
            return std::nullopt;
        }
        if (!seal.across && (seal.odd || seal.offset || seal.firstShare)) {
            const QString name = seal.odd      ? QStringLiteral("odd")
                                 : seal.offset ? QStringLiteral("offset")
                                               : QStringLiteral("first-share");
            *problem = Localized(QStringLiteral("--%1 needs --across").arg(name),
                                 QStringLiteral("--%1 には --across が必要です").arg(name));
            return std::nullopt;
        }
    }
    onto.seals = std::move(seals);
    return onto;
}

QString BadValue(const QString& option, const QString& value, const QString& english,
                 const QString& japanese) {
    return Localized(QStringLiteral("--%1 must be %2, not '%3'").arg(option, english, Echo(value)),
                     QStringLiteral("--%1 には%2を指定してください（'%3' は使えません）")
                         .arg(option, japanese, Echo(value)));
}

// The seal's pages and place as the module takes them (its drawing comes
// later); nullopt after setting *problem, a usage error.
std::optional<pdf::OntoSeal> ReadSealChoices(const SealArguments& arguments, QString* problem) {
    pdf::OntoSeal seal;
    if (arguments.page) {
        const std::optional<pdf::PageList> pages = pdf::ParsePageList(*arguments.page);
        if (!pages) {
            *problem =
                BadValue(QStringLiteral("page"), *arguments.page,
                         QStringLiteral("a list of N, N-M, first, last or all such as 1,3-4,last"),
                         QStringLiteral(" 1,3-4,last のように N、N-M、first、last、all を"
                                        "コンマで区切ったもの"));
            return std::nullopt;
        }
        seal.pages = *pages;
    } else {
        // A 契印 joins the pages of the whole document unless told which.
        const char16_t* fallback = arguments.across ? u"all" : u"first";
        seal.pages = *pdf::ParsePageList(QStringView(fallback));
    }
    if (arguments.at) {
        const std::optional<pdf::SealPosition> position = pdf::ParseSealPosition(*arguments.at);
        if (!position) {
            *problem = BadValue(QStringLiteral("at"), *arguments.at,
                                QStringLiteral("X,Y in millimetres, such as -15,15"),
                                QStringLiteral(" -15,15 のように X,Y（ミリメートル）"));
            return std::nullopt;
        }
        seal.position = *position;
    }
    if (arguments.across) {
        pdf::AcrossPages across;
        const std::optional<pdf::AcrossEdge> edge = pdf::ParseAcrossEdge(*arguments.across);
        if (!edge) {
            *problem = BadValue(QStringLiteral("across"), *arguments.across,
                                QStringLiteral("right, left, top or bottom"),
                                QStringLiteral(" right、left、top、bottom のいずれか"));
            return std::nullopt;
        }
        across.edge = *edge;
        across.oddOnly = arguments.odd;
        if (arguments.offset) {
            const std::optional<double> offset = pdf::ParseAcrossOffset(*arguments.offset);
            if (!offset) {
                *problem = BadValue(QStringLiteral("offset"), *arguments.offset,
                                    QStringLiteral("a distance in millimetres, such as 30"),
                                    QStringLiteral(" 30 のようにミリメートルの距離"));
                return std::nullopt;
            }
            across.offsetMm = *offset;
        }
        if (arguments.firstShare) {
            const std::optional<double> share = pdf::ParseFirstShare(*arguments.firstShare);
            if (!share) {
                *problem = BadValue(QStringLiteral("first-share"), *arguments.firstShare,
                                    QStringLiteral("a part between 0 and 1, such as 0.5 or 1/3"),
                                    QStringLiteral(" 0.5 や 1/3 のように 0 と 1 の間の割合"));
                return std::nullopt;
            }
            across.firstShare = *share;
        }
        seal.across = across;
    }
    return seal;
}

// --- --onto: the files ---------------------------------------------------------------

// True when OUT.pdf's name may hold a PDF: --onto writes nothing else, and
// a name such as o.png would hide what the file is. Standard output under
// any name, and a pipe or stream that has no extension (/dev/fd/3), are fine.
bool TakesAPdf(const QString& output) {
    if (output == QLatin1String("-") ||
        output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) || IsOurStdout(output))
        return true;
    struct stat node {};
    return ::stat(NativeName(output).constData(), &node) == 0 && !S_ISREG(node.st_mode) &&
           !S_ISDIR(node.st_mode) && !output.sliced(output.lastIndexOf(u'/') + 1).contains(u'.');
}

// The stamped bytes of one file; the error line is said here. A password
// that is wrong as the file has it is tried once more without its trailing
// blanks, when it has any.
// Stamps request.inputPath and writes the result to `output`. A file is
// written by the module straight into the temporary that becomes it, so that
// a large document is never held whole in memory; standard output and
// streams get the bytes. Returns the bytes written when they were held
// (empty when they went straight to the file), or nullopt after the
// failure's message. A wrong password is tried once more as
// `otherPassword`.
std::optional<QByteArray> StampAndWrite(const pdf::OntoLibrary& library,
                                        pdf::OntoStampRequest& request,
                                        const std::optional<QByteArray>& otherPassword,
                                        const QString& output, OutputKind kind,
                                        std::optional<unsigned> newFileMode) {
    pdf::OntoStampResult stamped;
    bool understood = true;
    struct NotStamped {};
    const auto stamp = [&](int fd) {
        request.outputFd = fd;
        stamped = {};
        understood = library.stamp(&request, &stamped);
        // A wrong password fails before anything is written.
        if (understood && !stamped.done && stamped.wrongPassword && otherPassword) {
            const std::optional<QByteArray> asWritten =
                std::exchange(request.password, otherPassword);
            stamped = {};
            library.stamp(&request, &stamped);
            request.password = asWritten;
        }
        if (!understood || (!stamped.done && stamped.writeError == 0))
            throw NotStamped{};
        return stamped.writeError;
    };
    const auto notStamped = [&] {
        if (!understood)
            Say(OntoUnavailable({nullptr, false, false, library.path,
                                 QStringLiteral("it was built for another version")}));
        else
            Say(QStringLiteral("%1: %2").arg(Echo(request.inputPath), stamped.error));
        return std::nullopt;
    };
    const auto sayWarnings = [&] {
        for (const QString& warning : stamped.warnings)
            Say(QStringLiteral("%1: %2").arg(Echo(request.inputPath), warning));
    };
    if (kind == OutputKind::File) {
        int status = 0;
        try {
            status = SaveOutput(output,
                                [&] { ReplaceOutputAtomically(output, stamp, newFileMode); });
        } catch (const NotStamped&) {
            return notStamped();
        }
        sayWarnings();
        if (status != 0)
            return std::nullopt;
        return QByteArray();
    }
    try {
        stamp(-1);
    } catch (const NotStamped&) {
        return notStamped();
    }
    sayWarnings();
    if (WriteOutput(output, kind, stamped.bytes) != 0)
        return std::nullopt;
    return std::move(stamped.bytes);
}

// The permission bits of the PDF that a new output takes at most; nullopt
// when the PDF cannot be looked at (its stamp then fails on its own).
std::optional<unsigned> ModeOf(const QString& path) {
    struct stat node {};
    if (::stat(NativeName(path).constData(), &node) != 0)
        return std::nullopt;
    return unsigned(node.st_mode & 0777);
}

// sealora-render --onto: every seal read and drawn once, then each PDF
// stamped and written on its own, so that one file's failure stops none of
// the others.
int RunOnto(const QCommandLineParser& parser, const QDate& fixedDate) {
    QString problem;
    const std::optional<OntoArguments> arguments = ReadOntoArguments(parser, &problem);
    if (!arguments)
        return UsageError(problem);
    std::vector<pdf::OntoSeal> seals;
    for (const SealArguments& seal : arguments->seals) {
        std::optional<pdf::OntoSeal> choices = ReadSealChoices(seal, &problem);
        if (!choices)
            return UsageError(problem);
        seals.push_back(std::move(*choices));
    }
    const bool batch = !arguments->outputFolder.isEmpty();
    if (!batch && !TakesAPdf(arguments->output))
        return UsageError(Localized(QStringLiteral("%1: --onto writes a PDF: the name must end "
                                                   "in .pdf"),
                                    QStringLiteral("%1: --onto が書くのは PDF です: 名前の終わりを "
                                                   ".pdf にしてください"))
                              .arg(Echo(arguments->output)));

    // Nothing may replace a settings file or the PDF being stamped, whatever
    // the names say.
    const auto overwritesSettings = [&](const QString& output) {
        for (const SealArguments& seal : arguments->seals)
            if (SameFile(output, seal.settings))
                return true;
        return false;
    };
    OutputKind kind = OutputKind::File;
    if (batch) {
        struct stat node {};
        if (::stat(NativeName(arguments->outputFolder).constData(), &node) != 0 ||
            !S_ISDIR(node.st_mode))
            return Fail(Localized(QStringLiteral("%1: no such folder"),
                                  QStringLiteral("%1: フォルダがありません"))
                            .arg(Echo(arguments->outputFolder)));
    } else {
        const QString& output = arguments->output;
        if (output != QLatin1String("-") && SameFile(output, arguments->inputs.front()))
            return Fail(Localized(
                QStringLiteral("%1: the output would overwrite the PDF it stamps")
                    .arg(Echo(output)),
                QStringLiteral("%1: 出力先が押印元の PDF と同じファイルです").arg(Echo(output))));
        if (output != QLatin1String("-") && overwritesSettings(output))
            return Fail(OverwritesSettings(output));
        if (const int status = KindOfOutput(output, &kind))
            return status;
    }

    std::optional<QByteArray> password;
    std::optional<QByteArray> otherPassword;
    if (arguments->passwordFile) {
        const QString& file = *arguments->passwordFile;
        const pdf::PasswordRead read = pdf::ReadPasswordFile(file);
        if (!read.password) {
            const QString english = read.errorNumber != 0
                                        ? FileErrorReasonEnglish(read.errorNumber).toLower()
                                        : read.error;
            return Fail(Localized(
                QStringLiteral("%1: cannot read the password: %2").arg(Echo(file), english),
                QStringLiteral("%1: パスワードを読み込めません（%2）")
                    .arg(Echo(file),
                         read.errorNumber != 0 ? FileErrorReason(read.errorNumber) : read.error)));
        }
        password = read.password;
        otherPassword = read.withoutTrailingBlanks;
    }

    // Each seal drawn once, as its own one-page PDF, for every file.
    SealFileOptions drawing;
    drawing.format = SealFormat::Pdf;
    // Each settings file decides for itself whether its seal's uses go into
    // the ledger.
    std::vector<std::pair<IniDocument, SealKind>> ledgerSources;
    for (size_t i = 0; i < seals.size(); ++i) {
        const QString& settings = arguments->seals[i].settings;
        SealToDraw seal;
        std::optional<IniDocument> document;
        if (const int status = ReadSeal(settings, fixedDate, &seal, &document))
            return status;
        ledgerSources.emplace_back(std::move(*document), seal.kind);
        std::optional<QByteArray> bytes = RenderSealFile(seal, drawing, &problem);
        if (!bytes)
            return Fail(QStringLiteral("%1: %2").arg(
                Echo(settings),
                seal.kind == SealKind::Square ? RenderProblem(seal.square, drawing) : problem));
        const QSizeF size = SealPageSizeMm(seal);
        seals[i].sealPdf = std::move(*bytes);
        seals[i].sealWidthMm = size.width();
        seals[i].sealHeightMm = size.height();
    }

    const pdf::OntoLibrary library = pdf::LoadOntoLibrary(QCoreApplication::applicationDirPath());
    if (!library.stamp)
        return Fail(OntoUnavailable(library));
    pdf::OntoStampRequest request;
    request.japanese = JapaneseMessages();
    request.seals = std::move(seals);
    request.password = password;

    int status = 0;
    QStringList written;
    for (const QString& input : arguments->inputs) {
        const QString output =
            batch ? cli::StampedName(arguments->outputFolder, input) : arguments->output;
        if (batch) {
            const auto refuse = [&](const QString& english, const QString& japanese) {
                Say(Localized(english, japanese).arg(Echo(input), Echo(output)));
                status = 1;
            };
            bool overwritesInput = false;
            for (const QString& other : arguments->inputs)
                overwritesInput = overwritesInput || SameFile(output, other);
            if (overwritesInput) {
                refuse(QStringLiteral("%1: not stamped: the output %2 is one of the PDFs to stamp"),
                       QStringLiteral("%1: 押印しません: 出力先 %2 は押印する PDF の 1 つです"));
                continue;
            }
            if (overwritesSettings(output)) {
                refuse(QStringLiteral("%1: not stamped: the output %2 is a settings file"),
                       QStringLiteral("%1: 押印しません: 出力先 %2 は設定ファイルです"));
                continue;
            }
            if (written.contains(output)) {
                refuse(QStringLiteral("%1: not stamped: the output %2 is an earlier file's too"),
                       QStringLiteral("%1: 押印しません: 出力先 %2 は先に押印したファイルと同じ"
                                      "です"));
                continue;
            }
            written << output;
            if (KindOfOutput(output, &kind) != 0) {
                status = 1;
                continue;
            }
        }
        request.inputPath = input;
        const std::optional<QByteArray> bytes =
            StampAndWrite(library, request, otherPassword, output, kind, ModeOf(input));
        if (!bytes) {
            status = 1;
            continue;
        }
        for (const auto& [document, sealKind] : ledgerSources)
            cli::RecordDrawing(document, sealKind, input, output, *bytes,
                               parser.value(QStringLiteral("reason")));
    }
    return status;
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
    parser.addOptions(
        {formatOption, dpiOption, transparentOption, dateOption, helpOption, versionOption});
    parser.addOption(ontoOption);
    for (const QString& name : OntoOnlyOptions())
        parser.addOption(name == QLatin1String("odd")
                             ? QCommandLineOption(name)
                             : QCommandLineOption(name, QString(), QStringLiteral("value")));
    const QCommandLineOption ledgerOption(QStringLiteral("ledger"));
    const QCommandLineOption checkOption(QStringLiteral("check"));
    const QCommandLineOption reasonOption(QStringLiteral("reason"), QString(), QStringLiteral("text"));
    parser.addOptions({ledgerOption, checkOption, reasonOption});
    // The arguments as argv has them: QCoreApplication::arguments() would
    // turn a name's bytes that are not UTF-8 into U+FFFD.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << NameFromNative(argv[i]);
    const QByteArray help = QByteArray(JapaneseMessages() ? HelpJapanese : HelpEnglish) +
                            OntoHelp().toUtf8() + cli::LedgerHelp().toUtf8() +
                            cli::SignHelp().toUtf8();
    if (const std::optional<int> status = cli::RunSignCommand(commandLine, help))
        return *status;
    if (!parser.parse(commandLine))
        return UsageError(CommandLineProblem(parser, commandLine));
    if (parser.isSet(helpOption))
        return PrintToStdout(help);
    if (parser.isSet(versionOption))
        return PrintToStdout(QByteArray("sealora-render " SEALORA_VERSION "\n"));

    if (parser.isSet(ledgerOption) || parser.isSet(checkOption)) {
        if (!parser.isSet(ledgerOption))
            return UsageError(Localized(QStringLiteral("--check needs --ledger"),
                                        QStringLiteral("--check には --ledger が必要です")));
        if (!parser.positionalArguments().isEmpty() || parser.isSet(reasonOption))
            return UsageError(Localized(QStringLiteral("usage: sealora-render --ledger [--check]"),
                                        QStringLiteral("使い方: sealora-render --ledger [--check]")));
        return cli::RunLedgerCommand(parser.isSet(checkOption));
    }

    QDate fixedDate;
    if (parser.isSet(dateOption)) {
        const QString text = parser.value(dateOption);
        // Exactly YYYY-MM-DD: the parser alone would take "2026-1-5" too.
        const bool shaped = text.size() == 10 && text[4] == u'-' && text[7] == u'-';
        fixedDate = shaped ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
        if (!fixedDate.isValid())
            return UsageError(ParseDateProblem(text));
    }

    if (parser.isSet(ontoOption)) {
        for (const QCommandLineOption* imageOnly : {&formatOption, &dpiOption, &transparentOption})
            if (parser.isSet(*imageOnly))
                return UsageError(Localized(
                    QStringLiteral("--%1 does not go with --onto").arg(imageOnly->names().front()),
                    QStringLiteral("--%1 は --onto と一緒に使えません")
                        .arg(imageOnly->names().front())));
        return RunOnto(parser, fixedDate);
    }
    for (const QString& pdfOnly : OntoOnlyOptions())
        if (parser.isSet(pdfOnly))
            return UsageError(
                Localized(QStringLiteral("--%1 needs --onto").arg(pdfOnly),
                          QStringLiteral("--%1 には --onto が必要です").arg(pdfOnly)));

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        return UsageError(Usage());
    const QString& input = arguments[0];
    const QString& output = arguments[1];
    // OUTPUT may be our own standard output under another name: /dev/stdout
    // when the shell sent it to a file, or that file's own name.
    const bool toStdout = output == QLatin1String("-") || IsOurStdout(output);

    // Nothing may replace the settings file, whatever OUTPUT's name says.
    if (output != QLatin1String("-") && SameFile(output, input))
        return Fail(OverwritesSettings(output));

    SealFileOptions options;
    if (parser.isSet(formatOption)) {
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

    SealToDraw seal;
    std::optional<IniDocument> document;
    if (const int status = ReadSeal(input, fixedDate, &seal, &document))
        return status;
    OutputKind kind = OutputKind::File;
    if (const int status = KindOfOutput(output, &kind))
        return status;
    QString problem;
    const std::optional<QByteArray> bytes = RenderSealFile(seal, options, &problem);
    if (!bytes)
        return Fail(QStringLiteral("%1: %2").arg(
            Echo(input),
            seal.kind == SealKind::Square ? RenderProblem(seal.square, options) : problem));
    if (const int status = WriteOutput(output, kind, *bytes))
        return status;
    // The drawing is done once it is written; the ledger's line follows.
    cli::RecordDrawing(*document, seal.kind, QString(), output, *bytes,
                       parser.value(QStringLiteral("reason")));
    return 0;
}
