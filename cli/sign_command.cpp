/*
 * Signs PDFs and checks their signatures from the command line. The entry point scans the raw
 * arguments and declines the run unless signing or verifying is asked for. Otherwise it parses
 * them strictly and hands over to one of two runners. Both runners check their options, fill a
 * request, look up a function in a separately loaded module and call it. The signing runner also
 * gives the module two callbacks, one for the key's password and one for drawing the seal, then
 * writes the returned bytes. The verifying runner turns the result into text on standard output.
 * Messages go to standard error, and exit statuses are 0 for success, 1 for failure and 2 for
 * wrong usage.
 */
#include "sign_command.h"

#include "file_error.h"
#include "file_replace.h"
#include "ini_document.h"
#include "message_language.h"
#include "native_name.h"
#include "onto_loader.h"
#include "onto_options.h"
#include "seal_export.h"
#include "secret_text.h"
#include "settings_file.h"
#include "settings_host.h"
#include "sign_entry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sealora::cli {

namespace {

// Messages use standard error because standard output may be carrying the signed PDF itself, when
// OUT.pdf is given as "-".
void Say(const QString& message) {
    std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
}

// Prints the message and gives back exit status 1, so a caller can report and leave with a single
// return. Used when the command line was understood but a file, the key or the module failed.
int Fail(const QString& message) {
    Say(message);
    return 1;
}

// The same pattern as Fail with status 2, which lets a script tell a wrong command line from a
// failed run.
int UsageError(const QString& message) {
    Say(message);
    return 2;
}

// For single values set inside a message, such as paths, option values and the names read from a
// PDF. Whole messages that come from the module go through Shown instead, which passes a larger
// number.
QString Echo(const QString& value) {
    return QuotedForMessage(value, 160);
}

// The module's messages may quote a certificate's names, which come from
// outside: their control characters are shown, never sent to the terminal.
QString Shown(const QString& message) {
    return QuotedForMessage(message, 4096);
}

QString CannotRead(const QString& path) {
    return Localized(QStringLiteral("%1: cannot read"), QStringLiteral("%1: 読み込めません"))
        .arg(Echo(path));
}

// Compares the resolved paths, so a symbolic link or a relative spelling of the same file is
// recognised. A path that cannot be resolved gives false, which is what an output that does not
// exist yet needs: it cannot overwrite anything. The caller needs no check of its own before
// asking.
bool SameFile(const QString& a, const QString& b) {
    char* first = ::realpath(NativeName(a).constData(), nullptr);
    char* second = first ? ::realpath(NativeName(b).constData(), nullptr) : nullptr;
    // If either path failed to resolve, second is null and the comparison is skipped; free accepts
    // the null pointers below.
    const bool same = second && std::strcmp(first, second) == 0;
    std::free(second);
    std::free(first);
    return same;
}

// A small file from the command line (a PEM list), bounded in size.
std::optional<QByteArray> ReadSmallFile(const QString& path) {
    QFile file(path);
    // The limit is 4194304 bytes. Asking for one byte more tells a file of exactly that size,
    // which is accepted, from a longer one, without reading the longer one to its end.
    constexpr qint64 limit = 4 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    // read returns what it got before an error, so the error state is checked too; otherwise the
    // start of a file would pass for the whole.
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The terminal's echo is put back whatever ends the prompt.
struct termios savedTerminal {};
// Set only while ReadFromTerminal has the echo off, and -1 otherwise. It is global, like the saved
// settings, because a signal handler gets nothing but the signal's number.
int terminalFd = -1;

// Runs when the prompt is interrupted by one of the three signals ReadFromTerminal hooks. After
// the terminal is restored, the default action is put back and the signal raised again, so the
// process still ends by that signal and its parent sees the true cause.
void RestoreTerminal(int signal) {
    if (terminalFd >= 0)
        ::tcsetattr(terminalFd, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The password or PIN typed on the controlling terminal with no echo, never
// from the command line or the environment, where other users' ps or the
// shell's history would see it.
std::optional<QByteArray> ReadFromTerminal(const QString& prompt) {
    // Opening the terminal by name leaves standard input and output free to be redirected, for
    // example when the signed PDF goes to a pipe. It fails when the process has no controlling
    // terminal, and the caller then gets no password.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const bool quiet = ::tcgetattr(fd, &savedTerminal) == 0;
    using Handler = void (*)(int);
    Handler oldInt = SIG_DFL, oldTerm = SIG_DFL, oldHup = SIG_DFL;
    if (quiet) {
        // The settings are already saved and the descriptor is set before the handlers go in, so a
        // handler finds both ready. The echo is switched off only after that, which leaves no
        // moment when an interrupt would find it off and unhandled.
        terminalFd = fd;
        oldInt = std::signal(SIGINT, RestoreTerminal);
        oldTerm = std::signal(SIGTERM, RestoreTerminal);
        oldHup = std::signal(SIGHUP, RestoreTerminal);
        struct termios noEcho = savedTerminal;
        // ECHONL is cleared as well because it would echo the line break even with ECHO off.
        noEcho.c_lflag &= tcflag_t(~(ECHO | ECHONL));
        // Line mode lets the terminal handle the erase key itself, so the loop below receives the
        // finished line and not the corrections.
        noEcho.c_lflag |= ICANON;
        ::tcsetattr(fd, TCSAFLUSH, &noEcho);
    }
    // The prompt comes once echo is off: switching it off flushes what was
    // typed, so an answer typed as soon as the prompt shows would be lost.
    const QByteArray text = Shown(prompt).toUtf8();
    const bool prompted = ::write(fd, text.constData(), size_t(text.size())) >= 0;
    // A fixed buffer never moves while it fills, so there is one place to wipe. A growing array
    // could leave pieces of the password behind in memory it has given up.
    QByteArray answer(1024, '\0');
    qsizetype size = 0;
    bool ended = false;
    while (prompted && size < answer.size()) {
        char c = 0;
        // One byte at a time, so nothing after the line's end is taken from the terminal.
        const ssize_t got = ::read(fd, &c, 1);
        // A read interrupted by a signal has delivered no byte and is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Only a line end makes the answer count. End of input, a read error or a full buffer
        // leaves ended false, and the partial answer is dropped below. The longest accepted
        // password is thus 1023 bytes: after the 1024th the loop stops before it can see the line
        // end.
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        answer[size++] = c;
    }
    if (quiet) {
        ::tcsetattr(fd, TCSAFLUSH, &savedTerminal);
        // Reset before the old handlers return and before the descriptor is closed, so
        // RestoreTerminal cannot act on a number that no longer belongs to the terminal.
        terminalFd = -1;
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
        std::signal(SIGHUP, oldHup);
        // The user's Enter was not echoed, so the line break is written here to keep later
        // messages off the prompt's line.
        ssize_t ignored = ::write(fd, "\n", 1);
        (void)ignored;
    }
    ::close(fd);
    if (!ended) {
        WipeBytes(answer);
        return std::nullopt;
    }
    // first copies the bytes into an array of their own, so wiping the buffer leaves the result
    // intact. An empty line gives an empty password, which differs from no password at all. The
    // caller now owns the copy and has to wipe it.
    QByteArray password = answer.first(size);
    WipeBytes(answer);
    return password;
}

// Opens the terminal just as ReadFromTerminal does, so RunSign can learn before any signing
// whether a prompt would be possible.
bool HasTerminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Tells a library that is not there from one that is there but does not load: the first message
// gives the library's plain name, the second the path that was tried. The option is named because
// it is what the user typed.
QString ModuleUnavailable(const pdf::OntoLibrary& library, const QString& option) {
    if (library.missing)
        return Localized(QStringLiteral("%1 cannot be used: %2 is missing"),
                         QStringLiteral("%1 は使えません: %2 がありません"))
            .arg(option, QString::fromLatin1(pdf::OntoLibraryName));
    return Localized(QStringLiteral("%1 cannot be used: %2 cannot be loaded"),
                     QStringLiteral("%1 は使えません: %2 を読み込めません"))
        .arg(option, Echo(library.path));
}

// Gives the module's function, or null with the reason in problem, which is left alone on success.
// The cast cannot be checked by the compiler, so Function has to be the type that belongs to the
// symbol; callers pass the matching pair.
template <class Function>
Function ModuleEntry(const char* symbol, const QString& option, QString* problem) {
    // The symbol lookup below takes no library argument, so the load has to come first.
    const pdf::OntoLibrary library = pdf::LoadOntoLibrary(QCoreApplication::applicationDirPath());
    if (!library.stamp) {
        *problem = ModuleUnavailable(library, option);
        return nullptr;
    }
    auto entry = reinterpret_cast<Function>(pdf::OntoLibrarySymbol(symbol));
    if (!entry)
        *problem = ModuleUnavailable({nullptr, false, false, library.path, QString()}, option);
    return entry;
}

// The option names shared by parsing, by the checks in both runners and by their messages. The
// descriptions are empty because the help text is written by hand in SignHelp. A new option has to
// join signOnly or refused, or be added to the parser by hand as verify and trust are; otherwise
// the parser rejects it as unknown.
struct Options {
    QCommandLineOption sign{QStringLiteral("sign"), QString(), QStringLiteral("key")};
    QCommandLineOption keyPasswordFile{QStringLiteral("key-password-file"), QString(),
                                       QStringLiteral("file")};
    QCommandLineOption tsa{QStringLiteral("tsa"), QString(), QStringLiteral("url")};
    QCommandLineOption level{QStringLiteral("level"), QString(), QStringLiteral("level")};
    QCommandLineOption reason{QStringLiteral("reason"), QString(), QStringLiteral("text")};
    QCommandLineOption location{QStringLiteral("location"), QString(), QStringLiteral("text")};
    QCommandLineOption certify{QStringLiteral("certify")};
    QCommandLineOption chain{QStringLiteral("chain"), QString(), QStringLiteral("file")};
    QCommandLineOption verify{QStringLiteral("verify")};
    QCommandLineOption trust{QStringLiteral("trust"), QString(), QStringLiteral("file")};
    QCommandLineOption onto{QStringLiteral("onto"), QString(), QStringLiteral("pdf")};
    QCommandLineOption page{QStringLiteral("page"), QString(), QStringLiteral("page")};
    QCommandLineOption at{QStringLiteral("at"), QString(), QStringLiteral("x,y")};
    QCommandLineOption outputFolder{QStringLiteral("output-folder"), QString(),
                                    QStringLiteral("dir")};
    // The drawing's options, named only to be refused.
    QCommandLineOption format{QStringLiteral("format"), QString(), QStringLiteral("format")};
    QCommandLineOption dpi{QStringLiteral("dpi"), QString(), QStringLiteral("dpi")};
    QCommandLineOption transparent{QStringLiteral("transparent")};
    QCommandLineOption date{QStringLiteral("date"), QString(), QStringLiteral("date")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"), QString(),
                                    QStringLiteral("file")};

    // Does two jobs: it registers these options with the parser, and RunVerify refuses each of
    // them. The trust option is absent because RunVerify takes it and RunSign refuses it by name.
    // The pointers lead into this object, so it has to outlive the list.
    QList<const QCommandLineOption*> signOnly() const {
        return {&sign,    &keyPasswordFile, &tsa,  &level, &reason, &location,
                &certify, &chain,           &onto, &page,  &at,     &outputFolder};
    }
    // These are still registered with the parser, so that using one gives "does not go with" and
    // not "unknown option".
    QList<const QCommandLineOption*> refused() const {
        return {&format, &dpi, &transparent, &date, &passwordFile};
    }
};

QString Name(const QCommandLineOption* option) {
    return QStringLiteral("--") + option->names().front();
}

// The second argument is the mode's spelling as text, since it is a fixed choice and not always an
// option at hand.
QString DoesNotGoWith(const QCommandLineOption* option, const QString& with) {
    return Localized(QStringLiteral("%1 does not go with %2"),
                     QStringLiteral("%1 は %2 と一緒に使えません"))
        .arg(Name(option), with);
}

// Upper or lower case is accepted, so "b-lt" is read as B-LT. Other spellings, "BLT" included,
// give nothing, and the caller reports them.
std::optional<pdf::PadesLevel> LevelFromName(const QString& name) {
    const QString upper = name.toUpper();
    if (upper == QLatin1String("B-B"))
        return pdf::PadesLevel::B_B;
    if (upper == QLatin1String("B-T"))
        return pdf::PadesLevel::B_T;
    if (upper == QLatin1String("B-LT"))
        return pdf::PadesLevel::B_LT;
    if (upper == QLatin1String("B-LTA"))
        return pdf::PadesLevel::B_LTA;
    return std::nullopt;
}

// The seal of the settings file, to be drawn for any day.
struct LoadedSeal {
    // Usable only when problem is empty. After a failure it may be partly filled.
    SealToDraw seal;
    QString problem;
};

// Reads the settings file into a seal without opening a window. Failures come back as text in
// problem and are not printed here, which leaves the exit status to the caller.
LoadedSeal LoadSeal(const QString& path) {
    LoadedSeal loaded;
    struct stat node {};
    const bool found = ::stat(NativeName(path).constData(), &node) == 0;
    // The type and size are checked before opening: a folder, a device or a pipe is turned away,
    // so the run cannot hang waiting for a pipe's other end, and the size bound holds before
    // readAll takes in the whole file.
    if (!found || !S_ISREG(node.st_mode) || node.st_size > IniDocument::MaxFileSize) {
        // errno still belongs to the stat above only if that call failed, hence the test of found
        // first. A missing file gets its own message, while the other cases share the general one.
        loaded.problem = !found && errno == ENOENT
                             ? Localized(QStringLiteral("%1: no such settings file"),
                                         QStringLiteral("%1: 設定ファイルがありません"))
                                   .arg(Echo(path))
                             : CannotRead(path);
        return loaded;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.problem = CannotRead(path);
        return loaded;
    }
    const IniDocument document = IniDocument::FromBytes(file.readAll());
    // LoadSettings fills program options and wants a host along with the seal. Only the seal's
    // parts are kept; the options are dropped when this function returns.
    ProgramOptions options = DefaultOptions();
    NoWindowHost host;
    try {
        LoadSettings(document, loaded.seal.square, options, host);
        LoadSealKinds(document, loaded.seal.kinds);
    } catch (const std::exception&) {
        // Control goes on to the end after this, so the caller has to look at problem before it
        // uses the seal.
        loaded.problem = Localized(QStringLiteral("%1: the settings cannot be read"),
                                   QStringLiteral("%1: 設定を読み込めません"))
                             .arg(Echo(path));
    }
    loaded.seal.kind = loaded.seal.kinds.Kind;
    return loaded;
}

// Returns 0 or 1 and prints the reason itself, so callers only pass the status on.
int WriteOutput(const QString& output, const QByteArray& bytes) {
    if (output == QLatin1String("-")) {
        // A short write shows in the count, but bytes still in the stream's buffer can fail later,
        // for instance on a full disk. The flush brings that failure out while it can still be
        // reported.
        const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) ==
                            size_t(bytes.size()) &&
                        std::fflush(stdout) == 0;
        return ok ? 0
                  : Fail(Localized(QStringLiteral("standard output: cannot write"),
                                   QStringLiteral("標準出力に書き込めません")));
    }
    try {
        ReplaceFileAtomically(output, bytes, FileUse::Output);
    } catch (const SettingsError& error) {
        // A nonzero error code is turned into a reason in the language of the messages; with a
        // zero code the exception's own text is used.
        const QString reason = error.error() != 0
                                   ? (JapaneseMessages() ? FileErrorReason(error.error())
                                                         : FileErrorReasonEnglish(error.error()))
                                   : error.message();
        return Fail(Localized(QStringLiteral("%1: cannot write: %2"),
                              QStringLiteral("%1: 書き込めません（%2）"))
                        .arg(Echo(output), reason));
    }
    return 0;
}

// The checks run from cheap to costly. Wrong usage is found first, with status 2 and before any
// file is touched. Then come the folder and the overwrite checks, the chain, the password, the
// seal and the module, and only then the signing. An error found before the loop therefore leaves
// no output behind.
int RunSign(const QCommandLineParser& parser, const Options& o) {
    for (const QCommandLineOption* option : o.refused())
        if (parser.isSet(*option))
            return UsageError(DoesNotGoWith(option, QStringLiteral("--sign")));
    if (parser.isSet(o.trust))
        return UsageError(DoesNotGoWith(&o.trust, QStringLiteral("--sign")));
    if (!parser.isSet(o.onto))
        return UsageError(Localized(QStringLiteral("--sign needs --onto IN.pdf"),
                                    QStringLiteral("--sign には --onto IN.pdf が必要です")));
    const QStringList inputs = parser.values(o.onto);
    const bool batch = parser.isSet(o.outputFolder);
    // The parser hands out just the last value of a repeated option, so a second folder would
    // silently replace the first.
    if (parser.values(o.outputFolder).size() > 1)
        return UsageError(Localized(QStringLiteral("--output-folder is given twice"),
                                    QStringLiteral("--output-folder が 2 回指定されています")));
    if (!batch && inputs.size() > 1)
        return UsageError(Localized(
            QStringLiteral("several --onto files need --output-folder DIR in place of OUT.pdf"),
            QStringLiteral("--onto を複数指定するときは、出力先の代わりに --output-folder を"
                           "指定してください")));
    const QStringList positional = parser.positionalArguments();
    // A batch run has SETTINGS alone, because the folder option takes the place of OUT.pdf; a
    // single run has SETTINGS and OUT.pdf. The indexes 0 and 1 used below rest on this check.
    if (positional.size() != (batch ? 1 : 2))
        return UsageError(Localized(
            QStringLiteral("usage: sealora-render --onto IN.pdf --sign KEY [OPTIONS] SETTINGS "
                           "(OUT.pdf | --output-folder DIR)"),
            QStringLiteral("使い方: sealora-render --onto IN.pdf --sign 鍵 [オプション] "
                           "設定ファイル (出力先 | --output-folder フォルダー)")));
    // One request serves the whole run, and only its inputPath changes from file to file. Its
    // callbacks refer to local variables of this function, so it must not be used after the
    // return.
    pdf::OntoSignRequest request;
    request.japanese = JapaneseMessages();
    // An option that was not given yields an empty string here, so the texts need no isSet test.
    request.key = parser.value(o.sign);
    request.tsaUrl = parser.value(o.tsa);
    request.reason = parser.value(o.reason);
    request.location = parser.value(o.location);
    request.certify = parser.isSet(o.certify);
    const QString& settings = positional[0];
    const QString outputFolder = parser.value(o.outputFolder);

    if (parser.isSet(o.tsa)) {
        const QUrl url(request.tsaUrl, QUrl::StrictMode);
        // The host is tested separately because an address can be well formed without one. QUrl
        // turns the scheme into lower case, so HTTPS in capitals passes the comparison.
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return UsageError(Localized(QStringLiteral("--tsa must be an http or https address, "
                                                       "not '%1'"),
                                        QStringLiteral("--tsa には http か https のアドレスを"
                                                       "指定してください（'%1' は使えません）"))
                                  .arg(Echo(request.tsaUrl)));
    }
    // The default follows --tsa: B-T with it and B-B without. An explicit --level overrides this
    // in either direction, so B-B together with --tsa stays B-B.
    request.level = parser.isSet(o.tsa) ? pdf::PadesLevel::B_T : pdf::PadesLevel::B_B;
    if (parser.isSet(o.level)) {
        const std::optional<pdf::PadesLevel> level = LevelFromName(parser.value(o.level));
        if (!level)
            return UsageError(Localized(QStringLiteral("--level must be B-B, B-T, B-LT or B-LTA, "
                                                       "not '%1'"),
                                        QStringLiteral("--level には B-B、B-T、B-LT、B-LTA の"
                                                       "いずれかを指定してください（'%1' は使え"
                                                       "ません）"))
                                  .arg(Echo(parser.value(o.level))));
        request.level = *level;
    }
    // The levels above B-B contain a timestamp, so they need an authority to ask. Without --tsa
    // the default is B-B, so this can only be reached through an explicit --level that
    // LevelFromName has accepted. That is why its text goes into the message without Echo: "b-lt"
    // is shown as B-LT.
    if (request.level != pdf::PadesLevel::B_B && !parser.isSet(o.tsa))
        return UsageError(Localized(QStringLiteral("--level %1 needs --tsa URL"),
                                    QStringLiteral("--level %1 には --tsa URL が必要です"))
                              .arg(parser.value(o.level).toUpper()));
    if (parser.isSet(o.page)) {
        const auto page = pdf::ParsePageSelection(parser.value(o.page));
        // The signature's appearance sits on one page. A range from 2 to 2 counts as one, while 1
        // to 3 is refused, as is text that does not parse.
        const bool single =
            page && (page->kind == pdf::PageSelection::Kind::Last ||
                     (page->kind == pdf::PageSelection::Kind::Range && page->first == page->last));
        if (!single)
            return UsageError(Localized(QStringLiteral("--page with --sign must be one page: N, "
                                                       "first or last, not '%1'"),
                                        QStringLiteral("--sign の --page には 1 つのページ（N、"
                                                       "first、last）を指定してください（'%1' は"
                                                       "使えません）"))
                                  .arg(Echo(parser.value(o.page))));
        request.page = *page;
    }
    if (parser.isSet(o.at)) {
        const auto position = pdf::ParseSealPosition(parser.value(o.at));
        if (!position)
            return UsageError(
                Localized(QStringLiteral("--at must be X,Y in millimetres, such as -15,15, not "
                                         "'%1'"),
                          QStringLiteral("--at には -15,15 のように X,Y をミリメートルで指定して"
                                         "ください（'%1' は使えません）"))
                    .arg(Echo(parser.value(o.at))));
        request.position = *position;
    }
    if (batch) {
        struct stat node {};
        // The folder has to exist already, since it is not created here. stat follows links, so a
        // link to a folder will do.
        if (::stat(NativeName(outputFolder).constData(), &node) != 0 || !S_ISDIR(node.st_mode))
            return Fail(Localized(QStringLiteral("%1: no such folder"),
                                  QStringLiteral("%1: フォルダがありません"))
                            .arg(Echo(outputFolder)));
    } else {
        const QString& output = positional[1];
        // Comparing with the first input is enough, because several inputs without a folder were
        // refused above. The name "-" means standard output and is not a file to compare. Batch
        // outputs are checked one by one in the signing loop.
        if (output != QLatin1String("-") && SameFile(output, inputs.front()))
            return Fail(Localized(QStringLiteral("%1: the output would overwrite the PDF it signs"),
                                  QStringLiteral("%1: 出力先が署名する PDF と同じファイルです"))
                            .arg(Echo(output)));
        if (output != QLatin1String("-") && SameFile(output, settings))
            return Fail(
                Localized(QStringLiteral("%1: the output would overwrite the settings file"),
                          QStringLiteral("%1: 出力先が設定ファイルそのものです（上書きしません）"))
                    .arg(Echo(output)));
    }
    if (parser.isSet(o.chain)) {
        const std::optional<QByteArray> pem = ReadSmallFile(parser.value(o.chain));
        if (!pem)
            return Fail(CannotRead(parser.value(o.chain)));
        request.chainPem = *pem;
    }

    // The password is read from its file now, or typed when the first key
    // asks for it, and kept for the other files of the run; it is wiped once
    // the last file is signed.
    std::optional<QByteArray> password;
    // With a file, the password is known before the key is opened, and askPassword never reaches
    // the terminal.
    if (parser.isSet(o.keyPasswordFile)) {
        const QString file = parser.value(o.keyPasswordFile);
        pdf::PasswordRead read = pdf::ReadPasswordFile(file);
        if (!read.password)
            return Fail(Localized(QStringLiteral("%1: cannot read the password"),
                                  QStringLiteral("%1: パスワードを読み込めません"))
                            .arg(Echo(file)));
        password = std::move(read.password);
        // The reader may also offer a second form of the password. It is not used for signing, so
        // that copy is wiped at once and not left in memory.
        if (read.withoutTrailingBlanks)
            WipeBytes(*read.withoutTrailingBlanks);
    } else if (!HasTerminal()) {
        return Fail(Localized(QStringLiteral("there is no terminal to type the password on: "
                                             "give --key-password-file"),
                              QStringLiteral("パスワードを入力する端末がありません"
                                             "（--key-password-file で指定してください）")));
    }
    // A destructor does the wiping, so it happens on each of the returns below. It holds a
    // reference to the optional and not a copy, so it also covers a password that is typed later,
    // during the signing.
    struct Wiped {
        std::optional<QByteArray>& bytes;
        ~Wiped() {
            if (bytes)
                WipeBytes(*bytes);
        }
    } wipedAtTheEnd{password};
    // Called by the module when the key needs its password. The first typed answer is kept, so
    // later files are signed without another prompt. A cancelled prompt stores nothing, and the
    // next request asks again.
    request.askPassword = [&](const QString& prompt) -> std::optional<QByteArray> {
        if (!password)
            password = ReadFromTerminal(prompt);
        if (!password)
            return std::nullopt;
        // A plain copy would share its buffer with the kept password. This constructor allocates a
        // new one, so whatever the module does to its copy, the kept one still serves the next
        // file.
        return QByteArray(password->constData(), password->size());
    };

    LoadedSeal loaded = LoadSeal(settings);
    if (!loaded.problem.isEmpty())
        return Fail(loaded.problem);
    request.sealShowsDate =
        loaded.seal.kind == SealKind::Date && loaded.seal.kinds.Date.FixedDate != 1;
    // The seal is drawn once for each day it shows, whatever the number of
    // files.
    std::vector<std::pair<QDate, pdf::SealDrawing>> drawn;
    // Looks for a drawing of that day before rendering one. A run that passes midnight can
    // therefore hold two entries, and files signed on the same day share one. A drawing that fails
    // is not stored and gives the module nothing.
    request.drawSeal = [&loaded, &drawn](QDate day) -> std::optional<pdf::SealDrawing> {
        for (const auto& [when, drawing] : drawn)
            if (when == day)
                return drawing;
        // The loaded seal stays as it was read, and the day is set on a copy, so one drawing
        // cannot affect the next.
        SealToDraw seal = loaded.seal;
        seal.today = day;
        SealFileOptions options;
        options.format = SealFormat::Pdf;
        QString problem;
        std::optional<QByteArray> bytes = RenderSealFile(seal, options, &problem);
        if (!bytes)
            return std::nullopt;
        // The page size in millimetres goes along with the PDF bytes, taken from the same dated
        // copy that was rendered.
        const QSizeF size = SealPageSizeMm(seal);
        drawn.emplace_back(day, pdf::SealDrawing{*bytes, size.width(), size.height()});
        return drawn.back().second;
    };

    QString problem;
    const auto entry = ModuleEntry<SealoraSignPdfFunction>(SealoraSignPdfSymbol,
                                                           QStringLiteral("--sign"), &problem);
    if (!entry)
        return Fail(problem);
    // Turns to 1 at the first file that fails and never goes back to 0, so a batch reports failure
    // even when later files succeed.
    int status = 0;
    QStringList written;
    for (const QString& input : inputs) {
        const QString output = batch ? StampedName(outputFolder, input) : positional[1];
        if (batch) {
            // Skips one file of a batch: the message names both input and output, and the status
            // becomes 1. Each use is followed by continue, so the remaining files are still
            // signed.
            const auto refuse = [&](const QString& english, const QString& japanese) {
                Say(Localized(english, japanese).arg(Echo(input), Echo(output)));
                status = 1;
            };
            bool overwritesInput = false;
            // Compared with every input and not only its own. With a.pdf and a_押印.pdf both to be
            // signed, and the second lying in the output folder, the output for a.pdf would
            // replace the second before its turn came.
            for (const QString& other : inputs)
                overwritesInput = overwritesInput || SameFile(output, other);
            if (overwritesInput) {
                refuse(QStringLiteral("%1: not signed: the output %2 is one of the PDFs to sign"),
                       QStringLiteral("%1: 署名しません: 出力先 %2 は署名する PDF の 1 つです"));
                continue;
            }
            if (SameFile(output, settings)) {
                refuse(QStringLiteral("%1: not signed: the output %2 is the settings file"),
                       QStringLiteral("%1: 署名しません: 出力先 %2 は設定ファイルです"));
                continue;
            }
            // Inputs from different folders can share a name: x/a.pdf and y/a.pdf both lead to
            // a_押印.pdf, and the second is refused so that it does not replace the first. Comparing
            // strings is enough, since each output starts with the same folder text.
            if (written.contains(output)) {
                refuse(QStringLiteral("%1: not signed: the output %2 is an earlier file's too"),
                       QStringLiteral("%1: 署名しません: 出力先 %2 は先に署名したファイルと同じ"
                                      "です"));
                continue;
            }
            // The name is taken before the signing, so it stays taken even when this file then
            // fails.
            written << output;
        }
        request.inputPath = input;
        pdf::OntoSignResult result;
        // A false return means that the call itself was not carried out, which would be no
        // different for the next file, so the whole run ends. A file that merely could not be
        // signed returns true with done unset.
        if (!entry(&request, &result))
            return Fail(ModuleUnavailable({nullptr, false, false, QString(), QString()},
                                          QStringLiteral("--sign")));
        // Warnings are printed before done is looked at, so they also appear for a file that then
        // fails.
        for (const QString& warning : result.warnings)
            Say(QStringLiteral("%1: %2").arg(Echo(input), Shown(warning)));
        if (!result.done) {
            status = Fail(QStringLiteral("%1: %2").arg(Echo(input), Shown(result.error)));
            // The same key would fail every other file, and a token would
            // count each try of a wrong PIN.
            const qsizetype left = inputs.size() - 1 - inputs.indexOf(input);
            // For five different files with the key refused on the second, left is 5 - 1 - 1 = 3.
            // On the last file it is 0, and the error already printed says enough.
            if (result.keyRefused && left > 0)
                return Fail(Localized(QStringLiteral("%1 other files not signed: the key cannot "
                                                     "be used"),
                                      QStringLiteral("ほかの %1 個のファイルは署名していません"
                                                     "（鍵を使えません）"))
                                .arg(left));
            continue;
        }
        // WriteOutput has already printed its reason; the loop goes on to the next file.
        if (WriteOutput(output, result.bytes) != 0)
            status = 1;
    }
    return status;
}

// Converted to the user's local time, with the zone printed after it so that the text stays
// unambiguous.
QString TimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
}

// Picks one of four texts, by the answer and then by the message language, so each call keeps both
// languages side by side.
QString YesNo(bool yes, const char16_t* englishYes, const char16_t* englishNo,
              const char16_t* japaneseYes, const char16_t* japaneseNo) {
    return yes ? Localized(QString::fromUtf16(englishYes), QString::fromUtf16(japaneseYes))
               : Localized(QString::fromUtf16(englishNo), QString::fromUtf16(japaneseNo));
}

// Describes how much of the file the signature covers and, when it is not all of it, what kinds of
// things later revisions added.
QString Coverage(const pdf::VerifiedSignature& v) {
    const pdf::LaterChanges& later = v.field.laterChanges;
    if (v.field.coversWholeFile)
        return Localized(QStringLiteral("the whole file"), QStringLiteral("文書全体"));
    QStringList parts;
    if (later.signatures)
        parts << Localized(QStringLiteral("signatures"), QStringLiteral("署名"));
    if (later.dss)
        parts << Localized(QStringLiteral("validation data (DSS)"),
                           QStringLiteral("検証情報（DSS）"));
    if (later.annotations)
        parts << Localized(QStringLiteral("annotations"), QStringLiteral("注釈"));
    if (later.other) {
        QString other = Localized(QStringLiteral("page content or other parts"),
                                  QStringLiteral("ページの内容などその他の部分"));
        if (!later.otherObjects.isEmpty())
            other += QStringLiteral(" (%1)").arg(later.otherObjects.join(QStringLiteral(", ")));
        parts << other;
    }
    // "only" reassures the reader that nothing but the listed kinds was added, so it is left out
    // when other parts changed. With signatures and validation data the text ends in "added
    // signatures, validation data (DSS) only".
    const QString only =
        later.other ? QString() : Localized(QStringLiteral(" only"), QStringLiteral("のみ"));
    return Localized(QStringLiteral("its revision; later revisions added %1%2"),
                     QStringLiteral("署名した版まで。後の版で追加されたもの: %1%2"))
        .arg(parts.join(Localized(QStringLiteral(", "), QStringLiteral("、"))), only);
}

// Builds the printed entry for one signature or document timestamp: a heading, then indented
// lines. Names and texts from the file pass through Echo or Shown, because whoever made the PDF
// chose them.
QString Block(int number, const pdf::VerifiedSignature& v) {
    QString text;
    const auto line = [&text](const QString& label, const QString& value) {
        text += QStringLiteral("  %1: %2\n").arg(label, value);
    };
    // A document timestamp gets no page, and neither does a signature whose page number is not
    // above zero.
    const QString where =
        v.field.page > 0 && !v.field.documentTimestamp
            ? Localized(QStringLiteral(" (page %1)"), QStringLiteral("（%1 ページ）"))
                  .arg(v.field.page)
            : QString();
    // The number is filled in first, then the name and the page in a single call. Qt replaces the
    // arguments of one such call together, so a field name containing "%3" is printed as it is.
    if (v.field.documentTimestamp)
        text += Localized(QStringLiteral("Document timestamp %1: %2%3\n"),
                          QStringLiteral("文書タイムスタンプ %1: %2%3\n"))
                    .arg(number)
                    .arg(Echo(v.field.fieldName), where);
    else
        text += Localized(QStringLiteral("Signature %1: %2%3\n"), QStringLiteral("署名 %1: %2%3\n"))
                    .arg(number)
                    .arg(Echo(v.field.fieldName), where);
    // Only the parts that the certificate holds are listed. When all three are empty, the line
    // says "unknown".
    QStringList who;
    if (!v.organization.isEmpty())
        who << QStringLiteral("O=") + Echo(v.organization);
    if (!v.commonName.isEmpty())
        who << QStringLiteral("CN=") + Echo(v.commonName);
    if (!v.organizationIdentifier.isEmpty())
        who << QStringLiteral("organizationIdentifier=") + Echo(v.organizationIdentifier);
    line(v.field.documentTimestamp
             ? Localized(QStringLiteral("Timestamp authority"), QStringLiteral("タイムスタンプ局"))
             : Localized(QStringLiteral("Signer"), QStringLiteral("署名者")),
         who.isEmpty() ? Localized(QStringLiteral("unknown"), QStringLiteral("不明"))
                       : who.join(QStringLiteral(", ")));
    if (!v.field.documentTimestamp) {
        if (!v.field.reason.isEmpty())
            line(Localized(QStringLiteral("Reason"), QStringLiteral("署名理由")),
                 Echo(v.field.reason));
        if (!v.field.location.isEmpty())
            line(Localized(QStringLiteral("Location"), QStringLiteral("場所")),
                 Echo(v.field.location));
        // This time is the signer's own statement, hence the label; the timestamp line that
        // follows is where a timestamp authority's time appears.
        line(Localized(QStringLiteral("Claimed time"), QStringLiteral("署名日時（署名者の申告）")),
             v.field.claimedTime.isValid()
                 ? TimeText(v.field.claimedTime)
                 : Localized(QStringLiteral("none"), QStringLiteral("なし")));
        // If the timestamp's time cannot be read, the line still gives the verdict on it, without
        // a time.
        if (v.hasTimestamp)
            line(Localized(QStringLiteral("Timestamp"), QStringLiteral("タイムスタンプ")),
                 (v.timestampTime.isValid() ? TimeText(v.timestampTime) : QString()) +
                     YesNo(v.timestampValid, u" (valid)", u" (not valid or not trusted)",
                           u"（有効）", u"（無効または信頼できません）"));
        else
            line(Localized(QStringLiteral("Timestamp"), QStringLiteral("タイムスタンプ")),
                 Localized(QStringLiteral("none"), QStringLiteral("なし")));
    } else {
        // A document timestamp has no claimed time, so the time of the timestamp itself is the one
        // shown.
        line(Localized(QStringLiteral("Time"), QStringLiteral("日時")),
             v.timestampTime.isValid()
                 ? TimeText(v.timestampTime)
                 : Localized(QStringLiteral("unknown"), QStringLiteral("不明")));
    }
    // Zero means that the signature does not certify the document, and the line is left out. 1 and
    // 2 have their own texts, and other values take the last one.
    if (v.field.certifyPermissions != 0)
        line(Localized(QStringLiteral("Certifies"), QStringLiteral("文書の認証")),
             v.field.certifyPermissions == 1 ? Localized(QStringLiteral("no changes allowed"),
                                                         QStringLiteral("変更を許可しない"))
             : v.field.certifyPermissions == 2
                 ? Localized(QStringLiteral("only form filling and signatures allowed"),
                             QStringLiteral("フォーム入力と署名だけを許可"))
                 : Localized(QStringLiteral("form filling, signatures and annotations allowed"),
                             QStringLiteral("フォーム入力、署名、注釈を許可")));
    // Validity and trust get a line each because they are separate findings: a signature can match
    // the document while its certificate leads to nobody the system trusts.
    line(Localized(QStringLiteral("Signature"), QStringLiteral("署名")),
         YesNo(v.valid, u"valid", u"NOT valid", u"有効", u"無効"));
    line(Localized(QStringLiteral("Certificate"), QStringLiteral("証明書")),
         YesNo(v.trusted, u"trusted", u"NOT trusted", u"信頼できる", u"信頼できない"));
    line(Localized(QStringLiteral("Covers"), QStringLiteral("署名の範囲")), Coverage(v));
    if (!v.field.documentTimestamp)
        line(Localized(QStringLiteral("PAdES level"), QStringLiteral("PAdES レベル")),
             v.level.isEmpty() ? Localized(QStringLiteral("none"), QStringLiteral("なし"))
                               : v.level);
    if (!v.problem.isEmpty())
        line(Localized(QStringLiteral("Problem"), QStringLiteral("問題")), Shown(v.problem));
    return text;
}

// Checks one PDF and prints an entry for each signature found. Nothing goes to standard output
// until the module has finished, so a failure before that leaves only a message on standard error.
int RunVerify(const QCommandLineParser& parser, const Options& o) {
    for (const QCommandLineOption* option : o.signOnly())
        if (parser.isSet(*option))
            return UsageError(DoesNotGoWith(option, QStringLiteral("--verify")));
    for (const QCommandLineOption* option : o.refused())
        if (parser.isSet(*option))
            return UsageError(DoesNotGoWith(option, QStringLiteral("--verify")));
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return UsageError(Localized(QStringLiteral("usage: sealora-render --verify FILE.pdf "
                                                   "[--trust CERTS.pem]"),
                                    QStringLiteral("使い方: sealora-render --verify ファイル.pdf "
                                                   "[--trust 証明書.pem]")));
    pdf::OntoVerifyRequest request;
    request.japanese = JapaneseMessages();
    request.path = positional[0];
    if (parser.isSet(o.trust)) {
        const std::optional<QByteArray> pem = ReadSmallFile(parser.value(o.trust));
        // The marker test turns away a file that holds no certificate in PEM form, a binary one
        // for example, with a message that names the file. The bytes are then passed on whole.
        if (!pem || !pem->contains("-----BEGIN CERTIFICATE-----"))
            return Fail(Localized(QStringLiteral("%1: cannot read the certificates"),
                                  QStringLiteral("%1: 証明書を読み込めません"))
                            .arg(Echo(parser.value(o.trust))));
        request.trustedPem << *pem;
    }
    QString problem;
    const auto entry = ModuleEntry<SealoraVerifyPdfFunction>(SealoraVerifyPdfSymbol,
                                                             QStringLiteral("--verify"), &problem);
    if (!entry)
        return Fail(problem);
    pdf::OntoVerifyResult result;
    if (!entry(&request, &result))
        return Fail(ModuleUnavailable({nullptr, false, false, QString(), QString()},
                                      QStringLiteral("--verify")));
    if (!result.done)
        return Fail(QStringLiteral("%1: %2").arg(Echo(request.path), Shown(result.error)));
    // An unsigned file counts as a failure, so status 0 cannot be mistaken for a verified
    // document.
    if (result.signatures.empty())
        return Fail(Localized(QStringLiteral("%1: the file has no signatures"),
                              QStringLiteral("%1: 電子署名がありません"))
                        .arg(Echo(request.path)));
    QString text;
    bool allGood = true;
    int number = 0;
    for (const pdf::VerifiedSignature& v : result.signatures) {
        if (number > 0)
            text += u'\n';
        // The number is raised before use, so entries count from 1, while the test above still
        // sees 0 for the first and puts no blank line before it.
        text += Block(++number, v);
        // Status 0 also requires that no later revision touched page content or other parts.
        // Signatures, validation data and annotations added later do not change the status, though
        // Block does show them.
        allGood = allGood && v.valid && v.trusted && !v.field.laterChanges.other;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return allGood ? 0 : 1;
}

} // namespace

// The name is cut as a string, not through QFileInfo, so that bytes which
// are no UTF-8 stay the escapes NameFromNative made of them.
QString StampedName(const QString& folder, const QString& input) {
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name; for
    // "in/report.PDF" it starts at 3.
    QString name = input.sliced(input.lastIndexOf(u'/') + 1);
    // The ending is dropped in either case of letters, so report.PDF becomes report_押印.pdf. A file
    // called just ".pdf" keeps its name, since nothing would be left of it.
    if (name.size() > 4 && name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    return folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name +
           QStringLiteral("_押印.pdf");
}

// The defaults and rules described here, such as the level chosen with and without --tsa, are put
// into effect in RunSign and RunVerify. A change there has to be carried into both languages here.
QString SignHelp() {
    return Localized(
        QStringLiteral(
            "\n"
            "usage: sealora-render --onto IN.pdf --sign KEY [--key-password-file F]\n"
            "                      [--tsa URL] [--level B-B|B-T|B-LT|B-LTA] [--reason TEXT]\n"
            "                      [--location TEXT] [--certify] [--chain CERTS.pem]\n"
            "                      [--page P] [--at X,Y] SETTINGS\n"
            "                      (OUT.pdf | --output-folder DIR)\n"
            "       sealora-render --verify FILE.pdf [--trust CERTS.pem]\n"
            "\n"
            "--sign signs IN.pdf electronically (PAdES) with the seal as the signature's\n"
            "appearance, where --onto would put it; a date seal shows the signing day.\n"
            "  --sign KEY            a PKCS#12 file (.p12, .pfx) or a token's pkcs11: URI\n"
            "  --key-password-file F the key's password or PIN is the first line of F;\n"
            "                        without it the password is asked on the terminal\n"
            "  --tsa URL             the timestamp authority (RFC 3161), http or https\n"
            "  --level L             B-B the signature alone (default without --tsa), B-T\n"
            "                        with a timestamp (default with --tsa), B-LT with the\n"
            "                        validation data, B-LTA with a document timestamp too\n"
            "  --reason TEXT         the signature's reason, such as approval\n"
            "  --location TEXT       where it was signed\n"
            "  --certify             certify the document: afterwards only signatures may\n"
            "                        be added\n"
            "  --chain CERTS.pem     the certificates above the key's, for a token that\n"
            "                        holds its own certificate alone\n"
            "  --page P              the page of the seal: N, first or last (default first)\n"
            "  --output-folder DIR   in place of OUT.pdf: every --onto file is signed into\n"
            "                        DIR as NAME_押印.pdf, with the password asked once\n"
            "--verify prints each signature and document timestamp of FILE.pdf: signer,\n"
            "times, validity, trust, what changed after it and the PAdES level; exit\n"
            "status 0 only when every signature is valid and trusted.\n"
            "  --trust CERTS.pem     certificates trusted besides the system's\n"),
        QStringLiteral(
            "\n"
            "使い方: sealora-render --onto IN.pdf --sign 鍵 [--key-password-file F]\n"
            "                       [--tsa URL] [--level B-B|B-T|B-LT|B-LTA]\n"
            "                       [--reason 理由] [--location 場所] [--certify]\n"
            "                       [--chain 証明書.pem] [--page P] [--at X,Y]\n"
            "                       設定ファイル (出力先 | --output-folder フォルダー)\n"
            "        sealora-render --verify ファイル.pdf [--trust 証明書.pem]\n"
            "\n"
            "--sign は IN.pdf に電子署名（PAdES）をします。署名の外観は --onto で押す\n"
            "位置の印影です。日付印には署名した日の日付が入ります。\n"
            "  --sign 鍵             PKCS#12 ファイル（.p12、.pfx）またはトークンの\n"
            "                        pkcs11: URI\n"
            "  --key-password-file F F の 1 行目を鍵のパスワード（PIN）とします。\n"
            "                        指定しなければ端末で尋ねます\n"
            "  --tsa URL             タイムスタンプ局（RFC 3161）の http か https のアドレス\n"
            "  --level L             B-B 署名のみ（--tsa がないときの既定）、B-T タイム\n"
            "                        スタンプ付き（--tsa があるときの既定）、B-LT 検証情報\n"
            "                        付き、B-LTA さらに文書タイムスタンプ付き\n"
            "  --reason 理由         署名理由（承認など）\n"
            "  --location 場所       署名した場所\n"
            "  --certify             文書を認証します（この後は署名だけを許可）\n"
            "  --chain 証明書.pem    鍵の証明書の上位の証明書（トークンが自分の証明書\n"
            "                        しか持たないとき）\n"
            "  --page P              印影を置くページ: N、first、last（既定は first）\n"
            "  --output-folder フォルダー\n"
            "                        出力先の代わりに指定すると、--onto の各ファイルに署名して\n"
            "                        フォルダーに「名前_押印.pdf」で書き出します（パスワードは\n"
            "                        1 回だけ尋ねます）\n"
            "--verify は ファイル.pdf の署名と文書タイムスタンプを 1 つずつ表示します\n"
            "（署名者、日時、有効か、信頼できるか、署名の後の変更、PAdES レベル）。\n"
            "すべての署名が有効で信頼できるときだけ終了ステータスは 0 です。\n"
            "  --trust 証明書.pem    システムのほかに信頼する証明書\n"));
}

// Returns nothing when the command line asks for neither signing nor verifying, and the caller can
// then treat it as another kind of run. Otherwise it returns the exit status. The help text comes
// from the caller.
std::optional<int> RunSignCommand(const QStringList& commandLine, const QByteArray& help) {
    bool ours = false;
    bool helpAsked = false;
    bool versionAsked = false;
    // The raw arguments are scanned before any parser is set up, because the parser below knows
    // only these options and would report others as errors. The program's name is skipped, and
    // what follows "--" is not an option.
    for (const QString& argument : commandLine.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        helpAsked =
            helpAsked || argument == QLatin1String("--help") || argument == QLatin1String("-help");
        versionAsked = versionAsked || argument == QLatin1String("--version") ||
                       argument == QLatin1String("-version");
        // The part before "=" is compared, so "--sign=KEY" is recognised, while a longer word such
        // as "--signature" is not. The forms with one dash match the parser's mode set below.
        const QString name = argument.section(u'=', 0, 0);
        if (name == QLatin1String("--sign") || name == QLatin1String("--verify") ||
            name == QLatin1String("-sign") || name == QLatin1String("-verify"))
            ours = true;
    }
    if (!ours)
        return std::nullopt;
    const auto print = [](const QByteArray& text) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    };
    // Answered before parsing, so help is printed even when the rest of the command line is
    // incomplete or wrong. It also wins over the version when both are given.
    if (helpAsked)
        return print(help);
    if (versionAsked)
        return print(QByteArray("sealora-render " SEALORA_VERSION "\n"));
    const Options o;
    QCommandLineParser parser;
    // Without this mode "-sign" would be read as the four separate options s, i, g and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* option : o.signOnly())
        parser.addOption(*option);
    for (const QCommandLineOption* option : o.refused())
        parser.addOption(*option);
    parser.addOption(o.verify);
    parser.addOption(o.trust);
    // parse only reports failure, whereas process would print its own message and end the program.
    // This keeps the messages and status 2 in the hands of UsageError.
    if (!parser.parse(commandLine)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = Echo(parser.unknownOptionNames().constFirst());
            return UsageError(
                Localized(QStringLiteral("unknown option '%1'").arg(name),
                          QStringLiteral("'%1' というオプションはありません").arg(name)));
        }
        // The English text is Qt's own description of the error; Japanese gets one general
        // sentence in its place.
        return UsageError(
            Localized(parser.errorText(), QStringLiteral("コマンドラインを読み取れません")));
    }
    // Each runner assumes that its own mode is the only one, so the two are refused together here,
    // before either starts.
    if (parser.isSet(o.sign) && parser.isSet(o.verify))
        return UsageError(DoesNotGoWith(&o.verify, QStringLiteral("--sign")));
    return parser.isSet(o.verify) ? RunVerify(parser, o) : RunSign(parser, o);
}

} // namespace sealora::cli
