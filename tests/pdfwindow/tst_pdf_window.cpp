// The PDF window driven through the main window: its library is opened only
// when wanted, the seal is dragged and nudged on a PDF made here, and the
// saved file is checked with sealora-render --onto, qpdf and poppler's
// tools. The file dialogs and message boxes are faked; the password prompt
// is answered on screen.

#include "app_test_support.h"
#include "digest.h"
#include "ledger.h"
#include "seal_export.h"
#include "settings_keys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

class PdfWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { ResetProgramState(); }
    // First: nothing before it may have opened the library.
    void librariesMappedOnlyOnceTheWindowOpens();
    void dragNudgeAndSaveTheLastPage();
    void rememberedPositionAndPagesComeBack();
    void errorsShowOneMessageAndWriteNothing();
    void overwritingTheOriginalAsksFirst();
    void encryptedFileAsksForItsPassword();
    void passwordLeavesNoCopyInMemory_data();
    void passwordLeavesNoCopyInMemory();
    void hostilePdfsNeverStopTheProgram_data();
    void hostilePdfsNeverStopTheProgram();
    void droppedPdfOpensTheWindow();
    void previewIsDrawnInTheScreensPixels();
    void saveDialogOpensBesideThePdfOnlyWhereItCanWrite();
    void aSavedPdfGoesIntoTheLedgerWithItsReason();
    void textTheSealHidesIsToldWithTheSave();
    void cornersHoldOnPagesOfEverySize();
    void restrictedFileAsksForItsOwnerPassword_data();
    void restrictedFileAsksForItsOwnerPassword();
    void bigPagesFitTheScreenAndZoom();
    void annotationsAndSealsAlreadyThereAreShown();
    void severalSealsEachOnItsOwnPages();
    void acrossPagesPreviewedAsSlicesAndSaved();
    void severalFilesSteppedThroughAndSavedAll();
    void signedThroughTheWindowAndListedAsValid();
    void wrongKeyPasswordIsOneMessageAndWritesNothing();
    void tokenCertificateListedAndSignedWithItsPin();
};

namespace {

// The libraries the window brings, as /proc/self/maps names them.
QStringList MappedPdfLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The marker is neither an empty list nor the full one, so an unreadable map fails both kinds
    // of comparison instead of passing for "nothing loaded".
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    const QByteArray text = maps.readAll();
    QStringList found;
    // The result follows the order of this list, not that of the map, and the tests compare whole
    // lists, so a name added here must be added at the same place there. Names match as
    // substrings: a version number after ".so" does no harm, while libQt6PdfWidgets.so would not
    // count as libQt6Pdf.so.
    for (const char* name : {"libQt6Pdf.so", "libqpdf.so", "libsealora_pdfwindow.so"})
        if (text.contains(name))
            found << QString::fromLatin1(name);
    return found;
}

// An A4 invoice-like document of `pages` pages with text on each.
bool MakePdf(const QString& path, int pages,
             QPagedPaintDevice::PdfVersion version = QPagedPaintDevice::PdfVersion_1_4) {
    QPdfWriter writer(path);
    writer.setPdfVersion(version);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("IPAGothic"), 20));
        painter.drawText(QPointF(60, 80), QStringLiteral("Invoice page %1").arg(page));
        painter.drawRect(QRectF(60, 300, 470, 200));
    }
    return painter.end();
}

struct Run {
    // Stays -1 when the tool does not start, crashes or runs past the time limit, so a comparison
    // with 0 fails in those cases too.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Run run;
    // waitForFinished also gives false for a program that could not be started. Leaving early
    // drops whatever was printed; a process still running after 60 seconds is killed when the
    // QProcess is destroyed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The box of the seal's red ink on one page at `dpi`, in pixels; empty when
// the page has none.
QRect RedInk(const QString& pdf, int page, int dpi, const QString& scratch) {
    const QString prefix = scratch + QStringLiteral("/page");
    // With -singlefile the output is exactly the prefix plus ".png", without a page number, so the
    // name to load is known beforehand. Equal -f and -l limit the run to the one page.
    const Run run =
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdf, prefix});
    QImage image(prefix + QStringLiteral(".png"));
    // Removed before the result is looked at, so that a later failed run cannot load the picture
    // of an earlier page from the same scratch folder.
    QFile::remove(prefix + QStringLiteral(".png"));
    // A failed rendering gives a box of one pixel outside the image. It is not empty, so it cannot
    // pass for a page without ink.
    if (run.exitCode != 0 || image.isNull())
        return QRect(-1, -1, 1, 1);
    image = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White paper fails on green and blue, black text on red. A pixel half covered by pure
            // red on white is about (255, 128, 128) and fails as well, so the box leaves out the
            // faintest edge of the ink.
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

QString PdfText(const QString& pdf) {
    const Run run = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    return run.exitCode == 0 ? QString::fromUtf8(run.out) : QStringLiteral("<pdftotext failed>");
}

QWidget* FindPdfWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("PdfWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

// The window over `pdf`, opened through ﾌｧｲﾙ → PDFに押印...
QWidget* OpenThroughMenu(TForm1& form, ScopedFakeDialogs& fake, const QString& pdf) {
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(pdf);
    form.StampPdfAction->trigger();
    return FindPdfWindow();
}

struct Controls {
    QWidget* preview = nullptr;
    QComboBox* corner = nullptr;
    QDoubleSpinBox* x = nullptr;
    QDoubleSpinBox* y = nullptr;
    QComboBox* pages = nullptr;
    QPushButton* save = nullptr;
    bool complete() const { return preview && corner && x && y && pages && save; }
};

Controls ControlsOf(QWidget* window) {
    return {window->findChild<QWidget*>(QStringLiteral("PagePreview")),
            window->findChild<QComboBox*>(QStringLiteral("SealCorner")),
            window->findChild<QDoubleSpinBox*>(QStringLiteral("SealLeft")),
            window->findChild<QDoubleSpinBox*>(QStringLiteral("SealTop")),
            window->findChild<QComboBox*>(QStringLiteral("PageChoice")),
            window->findChild<QPushButton*>(QStringLiteral("Save"))};
}

QString LabelText(QWidget* window, const char* name) {
    const auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

bool LabelShown(QWidget* window, const char* name) {
    const auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible();
}

void CloseAll() {
    while (QWidget* window = FindPdfWindow()) {
        window->close();
        QApplication::processEvents();
    }
    // processEvents does not promise to carry out deleteLater, so the pending deletions are
    // delivered here, while the form and the fakes of the calling test are still alive.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers each password prompt (the document's, or with `name` the
// signing key's) with the next of `answers` (nullopt: ｷｬﾝｾﾙ) and records
// the prompts' texts.
class PasswordAnswers {
public:
    explicit PasswordAnswers(std::vector<std::optional<QString>> answers,
                             QString name = QStringLiteral("PdfPasswordDialog"))
        : answers_(std::move(answers)), name_(std::move(name)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* prompt = qobject_cast<QInputDialog*>(widget);
                if (!prompt || !prompt->isVisible() || prompt->objectName() != name_ ||
                    prompt == last_)
                    continue;
                last_ = prompt;
                labels << prompt->labelText();
                if (next_ >= answers_.size() || !answers_[next_]) {
                    ++next_;
                    prompt->reject();
                } else {
                    prompt->setTextValue(*answers_[next_++]);
                    prompt->accept();
                }
            }
        });
        timer_.start(5);
    }
    QStringList labels;

private:
    std::vector<std::optional<QString>> answers_;
    QString name_;
    size_t next_ = 0;
    QPointer<QInputDialog> last_;
    QTimer timer_;
};

// Fills the signing dialog once it is on screen, with `answer`.
class SignDialogAnswer {
public:
    explicit SignDialogAnswer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (!dialog || !dialog->isVisible() ||
                    dialog->objectName() != QLatin1String("SignDialog") || answered_)
                    continue;
                answered_ = true;
                answer_(dialog);
            }
        });
        timer_.start(5);
    }

private:
    std::function<void(QDialog*)> answer_;
    bool answered_ = false;
    QTimer timer_;
};

// The signing tests' PKI (tests/sign/make_pki.sh) and their timestamp
// authority and OCSP responder (sign_test_server), made and started once
// for the test program; the server ends with it. Empty when they could not
// be had.
struct TestPkiServer {
    QTemporaryDir dir;
    QProcess server;
    int port = 0;
    bool ready = false;

    TestPkiServer() {
        if (!dir.isValid())
            return;
        server.start(QStringLiteral(SIGN_TEST_SERVER), {dir.path()});
        if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000))
            return;
        port = server.readLine().trimmed().toInt();
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(MAKE_PKI_SCRIPT), dir.path(), QString::number(port)});
        ready = port > 0 && script.waitForFinished(120000) &&
                script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }
    ~TestPkiServer() {
        server.kill();
        server.waitForFinished(10000);
    }
};

TestPkiServer& Pki() {
    static TestPkiServer pki;
    return pki;
}

QString TestPki() {
    return Pki().ready ? Pki().dir.path() : QString();
}

QString TestTsaUrl() {
    return QStringLiteral("http://127.0.0.1:%1/tsa").arg(Pki().port);
}

// What poppler's pdfsig says of `pdf` with an NSS database that trusts the
// test root alone; it knows the issuing CA too, untrusted, for a signature
// from a token, which carries the signer's certificate alone.
QString PdfsigReport(const QString& pki, const QString& pdf) {
    const QString nss = pki + QStringLiteral("/nss");
    if (!QFileInfo::exists(nss)) {
        QDir().mkpath(nss);
        RunTool(QStringLiteral("certutil"),
                {QStringLiteral("-N"), QStringLiteral("--empty-password"), QStringLiteral("-d"),
                 QStringLiteral("sql:") + nss});
        RunTool(QStringLiteral("certutil"),
                {QStringLiteral("-A"), QStringLiteral("-n"), QStringLiteral("root"),
                 QStringLiteral("-t"), QStringLiteral("CT,C,C"), QStringLiteral("-i"),
                 pki + QStringLiteral("/root.pem"), QStringLiteral("-d"),
                 QStringLiteral("sql:") + nss});
        RunTool(QStringLiteral("certutil"),
                {QStringLiteral("-A"), QStringLiteral("-n"), QStringLiteral("ca"),
                 QStringLiteral("-t"), QStringLiteral(",,"), QStringLiteral("-i"),
                 pki + QStringLiteral("/ca.pem"), QStringLiteral("-d"),
                 QStringLiteral("sql:") + nss});
    }
    const Run run = RunTool(QStringLiteral("pdfsig"),
                            {QStringLiteral("-nssdir"), QStringLiteral("sql:") + nss, pdf});
    return QString::fromUtf8(run.out + run.err);
}

// The signing dialog's key: the PKCS#12 file, and the reason and place.
void ChooseKeyFile(QDialog* dialog, const QString& file, const QString& reason) {
    dialog->findChild<QRadioButton*>(QStringLiteral("SignKeyIsFile"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("SignKeyFile"))->setText(file);
    dialog->findChild<QComboBox*>(QStringLiteral("SignReason"))->setEditText(reason);
    dialog->findChild<QLineEdit*>(QStringLiteral("SignLocation"))->setText(QStringLiteral("東京"));
    dialog->accept();
}

// The outlines the preview draws over signatures: each rectangle and
// whether its signature is valid.
std::vector<std::pair<QRectF, bool>> SignedAreas(QWidget* window) {
    const QVariantList shown = ControlsOf(window).preview->property("signedAreas").toList();
    std::vector<std::pair<QRectF, bool>> areas;
    for (qsizetype i = 0; i + 1 < shown.size(); i += 2)
        areas.emplace_back(shown[i].toRectF(), shown[i + 1].toBool());
    return areas;
}

// What the preview came to: the page drawn (some dark ink of the page in it),
// or the window's message that it cannot be shown.
enum class Preview { Pending, Drawn, NotShown };

Preview PreviewOf(QWidget* window) {
    auto* status = window->findChild<QLabel*>(QStringLiteral("PreviewStatus"));
    if (status && status->isVisible())
        return status->text().startsWith(QStringLiteral("このページは表示できません"))
                   ? Preview::NotShown
                   : Preview::Pending;
    const QImage shown =
        window->findChild<QWidget*>(QStringLiteral("PagePreview"))->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                return Preview::Drawn;
        }
    return Preview::Pending;
}

// Waits for the preview while the event loop runs, and measures the longest
// the loop went without serving a timer of 20 ms.
struct PreviewWait {
    Preview result = Preview::Pending;
    qint64 longestStallMs = 0;
    qint64 elapsedMs = 0;
};

PreviewWait WaitForPreview(QWidget* window, int timeoutMs) {
    PreviewWait wait;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        wait.longestStallMs = std::max(wait.longestStallMs, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(20);
    const bool ended = QTest::qWaitFor(
        [&] {
            wait.result = PreviewOf(window);
            return wait.result != Preview::Pending;
        },
        timeoutMs);
    Q_UNUSED(ended); // the result says it

    wait.elapsedMs = clock.elapsed();
    return wait;
}

// The peak of this process's resident memory, in MiB.
qint64 PeakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
    return -1;
}

// How often the text whose bytes are `masked` (each XORed with Mask, so that
// the test's own copy is not what is found) lies anywhere in this process's
// writable memory, as UTF-8 or as UTF-16. The memory is compared as it is
// read, never unmasked into a buffer of its own.
constexpr unsigned char Mask = 0x5a;

bool Matches(const char* at, const char* end, const QByteArray& masked, int step) {
    if (end - at < masked.size() * step)
        return false;
    for (qsizetype i = 0; i < masked.size(); ++i) {
        if ((uchar(at[i * step]) ^ Mask) != uchar(masked[i]))
            return false;
        for (int zero = 1; zero < step; ++zero)
            if (at[i * step + zero] != 0)
                return false;
    }
    return true;
}

// (-1: the memory cannot be read).
int InOwnMemory(const QByteArray& masked) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    QFile mem(QStringLiteral("/proc/self/mem"));
    if (!maps.open(QIODevice::ReadOnly) || !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const uchar first = uchar(masked[0]) ^ Mask;
    constexpr qulonglong Chunk = 1 << 20;
    QByteArray chunk(qsizetype(Chunk + 128), '\0');
    int found = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const qulonglong from = range.value(0).toULongLong(nullptr, 16);
        const qulonglong to = range.value(1).toULongLong(nullptr, 16);
        for (qulonglong at = from; at < to; at += Chunk) {
            if (!mem.seek(qint64(at)))
                break;
            const qint64 got =
                mem.read(chunk.data(), qint64(std::min<qulonglong>(to - at, Chunk + 128)));
            if (got <= 0)
                break;
            const char* end = chunk.constData() + got;
            for (const char* p = chunk.constData(); p < end; ++p)
                if (uchar(*p) == first &&
                    (Matches(p, end, masked, 1) || Matches(p, end, masked, 2)))
                    ++found;
        }
    }
    return found;
}

// A document of one page per size, each with text and a box on it.
bool MakeSizedPdf(const QString& path, const QList<QPageLayout>& pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(pages.front());
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(pages[i]);
            writer.newPage();
        }
        painter.setFont(QFont(QStringLiteral("IPAGothic"), 20));
        painter.drawText(QPointF(60, 80), QStringLiteral("Page %1").arg(i + 1));
        painter.drawRect(QRectF(60, 300, 300, 150));
    }
    return painter.end();
}

QPageLayout Layout(QPageSize::PageSizeId size, QPageLayout::Orientation orientation) {
    return QPageLayout(QPageSize(size), orientation, QMarginsF(0, 0, 0, 0));
}

// A blank A4 page whose one annotation, a square, draws black from
// (100, 500) to (300, 700) in points.
QByteArray AnnotatedPdf() {
    const QByteArray drawing = "0 0 0 rg 0 0 200 200 re f";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 500 300 700] /F 4 /AP << /N 5 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length " +
            QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The box of red ink in an image (the seal), in its pixels.
QRect RedInkOf(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Ctrl+wheel over the preview's frame, `notches` at once.
void CtrlWheel(QWidget* window, int notches) {
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("PreviewArea"));
    QVERIFY(area);
    QWidget* viewport = area->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// Runs the event loop until `done` holds, without qWaitFor's sleeps between
// rounds, which would starve a worker writing a large page.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(100);
    loop.exec();
    return done();
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

void PdfWindowTest::librariesMappedOnlyOnceTheWindowOpens() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QCOMPARE(MappedPdfLibraries(), QStringList());

    // A cancelled open dialog loads nothing either.
    fake.fake.fileAnswers.push_back(std::nullopt);
    form.StampPdfAction->trigger();
    QCOMPARE(MappedPdfLibraries(), QStringList());

    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    const QStringList open = fake.fake.texts(Kind::OpenFile);
    QCOMPARE(open, QStringList{QStringLiteral("押印するPDFを開く")});
    QCOMPARE(fake.fake.shown.front().request.filter, QStringLiteral("PDFファイル (*.pdf)"));
    // Neither Qt PDF nor qpdf comes into the program: only the window's
    // worker reads a PDF.
    QCOMPARE(MappedPdfLibraries(), QStringList{QStringLiteral("libsealora_pdfwindow.so")});
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("PDFに押印")));
    CloseAll();
}

void PdfWindowTest::dragNudgeAndSaveTheLastPage() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 2));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    QVERIFY(c.complete());
    // Never used: the seal starts where the command line puts it, 15 mm
    // from the right edge and the top.
    QCOMPARE(c.corner->currentText(), QStringLiteral("右上"));
    QCOMPARE(LabelText(window, "SealXLabel"), QStringLiteral("右端から："));
    QCOMPARE(LabelText(window, "SealYLabel"), QStringLiteral("上端から："));
    QCOMPARE(c.x->value(), 15.0);
    QCOMPARE(c.y->value(), 15.0);
    // From the top-left corner the seal stays where it is, in numbers from
    // that corner; then 15, 15 from there.
    const double pageMm = 595 / (72 / 25.4);
    const double sealMm = SealPageSizeMm(program::CurrentSeal).width();
    c.corner->setCurrentIndex(1);
    QCOMPARE(LabelText(window, "SealXLabel"), QStringLiteral("左端から："));
    QVERIFY2(qAbs(c.x->value() - (pageMm - 15 - sealMm)) < 0.06,
             qPrintable(QString::number(c.x->value())));
    QCOMPARE(c.y->value(), 15.0);
    c.x->setValue(15);

    // The preview shows the A4 page whole (595 x 842 points): its zoom in
    // pixels a millimetre, and the pixel the preview's rounding may cost.
    const double zoom = c.preview->width() / (595 / (72 / 25.4));
    QVERIFY2(qAbs(c.preview->height() / (842 / (72 / 25.4)) - zoom) < 0.01,
             qPrintable(QString::number(zoom)));
    const double pixel = 1 / zoom + 0.06;
    const QPoint grab(qRound(15 * zoom) + 6, qRound(15 * zoom) + 6);
    const QPoint travel(qRound(100 * zoom), qRound(150 * zoom));
    QTest::mousePress(c.preview, Qt::LeftButton, {}, grab);
    QTest::mouseMove(c.preview, grab + travel / 2);
    QTest::mouseMove(c.preview, grab + travel);
    QTest::mouseRelease(c.preview, Qt::LeftButton, {}, grab + travel);
    const double draggedX = 15 + travel.x() / zoom;
    const double draggedY = 15 + travel.y() / zoom;
    QVERIFY2(qAbs(c.x->value() - draggedX) < pixel, qPrintable(QString::number(c.x->value())));
    QVERIFY2(qAbs(c.y->value() - draggedY) < pixel, qPrintable(QString::number(c.y->value())));

    // A press beside the seal does not move it.
    QTest::mousePress(c.preview, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseMove(c.preview, QPoint(60, 60));
    QTest::mouseRelease(c.preview, Qt::LeftButton, {}, QPoint(60, 60));
    QVERIFY(qAbs(c.x->value() - draggedX) < pixel);

    // Arrow keys: 0.5 mm, 5 mm with Shift (the boxes round to a tenth).
    const double beforeX = c.x->value();
    const double beforeY = c.y->value();
    c.preview->setFocus();
    QTest::keyClick(c.preview, Qt::Key_Right);
    QTest::keyClick(c.preview, Qt::Key_Right);
    QTest::keyClick(c.preview, Qt::Key_Up, Qt::ShiftModifier);
    const double keyedX = c.x->value();
    const double keyedY = c.y->value();
    QVERIFY2(qAbs(keyedX - beforeX - 1) < 0.11, qPrintable(QString::number(keyedX - beforeX)));
    QVERIFY2(qAbs(keyedY - beforeY + 5) < 0.11, qPrintable(QString::number(keyedY - beforeY)));
    // A drag far off the page stops at its edge.
    const QPoint at(qRound(c.x->value() * zoom) + 6, qRound(c.y->value() * zoom) + 6);
    QTest::mousePress(c.preview, Qt::LeftButton, {}, at);
    QTest::mouseMove(c.preview, at + QPoint(2000, 0));
    QTest::mouseRelease(c.preview, Qt::LeftButton, {}, at + QPoint(2000, 0));
    const QSizeF seal = SealPageSizeMm(program::CurrentSeal);
    // (QPdfWriter's A4 is 595 points, a hair under 210 mm.)
    QVERIFY2(qAbs(c.x->value() + seal.width() - 595 / (72 / 25.4)) < 0.06,
             qPrintable(QStringLiteral("%1 + %2").arg(c.x->value()).arg(seal.width())));
    // And the number box moves it back.
    c.x->setValue(150);
    const double x = 150;
    const double y = c.y->value();

    c.pages->setCurrentIndex(2); // 最後のページ
    const QString output = folder.file(QStringLiteral("out.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("out")));
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    const Dialogs::FileRequest asked = fake.fake.shown.front().request;
    QCOMPARE(asked.caption, QStringLiteral("押印したPDFを保存"));
    QCOMPARE(asked.folder, folder.path());
    QCOMPARE(asked.fileName, QStringLiteral("請求書_押印.pdf"));
    QCOMPARE(fake.fake.texts(Kind::Message).size(), 1);
    QVERIFY(QFileInfo::exists(output));

    QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), output}).exitCode, 0);
    QCOMPARE(PdfText(output), PdfText(pdf));
    QVERIFY(PdfText(pdf).contains(QStringLiteral("Invoice page 2")));
    // Only the last page carries the seal, where the window showed it: the
    // same pixels as sealora-render --onto puts there at that position.
    QVERIFY(RedInk(output, 1, 100, folder.path()).isEmpty());
    const QRect ink = RedInk(output, 2, 100, folder.path());
    QVERIFY(!ink.isEmpty());
    const QString expected = folder.file(QStringLiteral("expected.pdf"));
    const Run render =
        RunTool(QStringLiteral(SEALORA_RENDER_EXE),
                {QStringLiteral("--onto"), pdf, QStringLiteral("--page"), QStringLiteral("last"),
                 QStringLiteral("--at"), QStringLiteral("%1,%2").arg(x).arg(y, 0, 'f', 4),
                 folder.stampIni(), expected});
    QVERIFY2(render.exitCode == 0, render.err.constData());
    const QRect reference = RedInk(expected, 2, 100, folder.path());
    QVERIFY(!reference.isEmpty());
    QVERIFY2(qAbs(ink.left() - reference.left()) <= 1 && qAbs(ink.top() - reference.top()) <= 1 &&
                 qAbs(ink.width() - reference.width()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4 vs %5,%6 %7x%8")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(reference.x())
                            .arg(reference.y())
                            .arg(reference.width())
                            .arg(reference.height())));
    // 150 mm from the left edge at 100 dpi, within the seal's own margin.
    QVERIFY2(qAbs(ink.left() - 150 / 25.4 * 100) < 8, qPrintable(QString::number(ink.left())));

    // The choice is remembered, the last folder too.
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyPdfSealPages),
             QStringLiteral("last"));
    QVERIFY(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyPdfSealPosition)
                .startsWith(QStringLiteral("150,")));
    CloseAll();
}

void PdfWindowTest::rememberedPositionAndPagesComeBack() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QByteArray untouched = FileBytes(folder.stampIni());
    const QString pdf = folder.file(QStringLiteral("a.pdf"));
    QVERIFY(MakePdf(pdf, 3));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    Controls c = ControlsOf(window);
    QVERIFY(c.complete());
    c.x->setValue(42.5);
    c.y->setValue(60);
    c.pages->setCurrentIndex(3); // すべてのページ
    // Closed without saving: the settings file has the open dialog's folder
    // and nothing else new.
    CloseAll();
    // Comparing the bytes also catches a rewrite that changes only order or spacing. The position
    // and page choice set above must not be in the file.
    QCOMPARE(FileBytes(folder.stampIni()), WithRememberedFolder(untouched, folder.path()));

    window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    c = ControlsOf(window);
    c.x->setValue(42.5);
    c.y->setValue(60);
    c.pages->setCurrentIndex(3);
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("b.pdf")));
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    // 50 dpi is enough here, since only the presence of ink matters and not its place.
    for (int page = 1; page <= 3; ++page)
        QVERIFY(!RedInk(folder.file(QStringLiteral("b.pdf")), page, 50, folder.path()).isEmpty());
    CloseAll();

    window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    c = ControlsOf(window);
    QCOMPARE(c.x->value(), 42.5);
    QCOMPARE(c.y->value(), 60.0);
    QCOMPARE(c.pages->currentIndex(), 3);
    CloseAll();
}

void PdfWindowTest::errorsShowOneMessageAndWriteNothing() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));

    // Not a PDF, and a damaged one: one message naming the file, no window.
    const QString text = folder.file(QStringLiteral("memo.pdf"));
    QFile memo(text);
    QVERIFY(memo.open(QIODevice::WriteOnly));
    memo.write("just some words\n");
    memo.close();
    const QString good = folder.file(QStringLiteral("good.pdf"));
    QVERIFY(MakePdf(good, 1));
    const QString damaged = folder.file(QStringLiteral("damaged.pdf"));
    QFile::copy(good, damaged);
    // The first 300 bytes keep the PDF header but lose the cross-reference table and trailer at
    // the end, so a look at the header alone would accept this file.
    QVERIFY(QFile::resize(damaged, 300));
    for (const QString& bad : {text, damaged}) {
        QVERIFY(!OpenThroughMenu(form, fake, bad));
        const QStringList errors = fake.fake.texts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(
            errors.front().startsWith(QFileInfo(bad).fileName() + QStringLiteral(" を開けません")),
            qPrintable(errors.front()));
    }

    // An output that cannot be written: one message, nothing left behind.
    QWidget* window = OpenThroughMenu(form, fake, good);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    fake.fake.clear();
    // The folder "gone" is never created, so the output cannot be made there.
    const QString nowhere = folder.file(QStringLiteral("gone/out.pdf"));
    fake.fake.fileAnswers.push_back(nowhere);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error).size(), 1);
    QVERIFY2(fake.fake.texts(Kind::Error).front().contains(QStringLiteral("書き込めません")),
             qPrintable(fake.fake.texts(Kind::Error).front()));
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList());
    QVERIFY(!QFileInfo::exists(nowhere));

    // A seal that does not fit the page the pdf layer refuses: one message.
    const QString tiny = folder.file(QStringLiteral("tiny.pdf"));
    {
        QPdfWriter writer(tiny);
        writer.setPageSize(QPageSize(QSizeF(10, 10), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The painter is destroyed before the writer when the block ends, which completes the file
        // before the window opens it.
        QPainter painter(&writer);
        painter.drawLine(0, 0, 10, 10);
    }
    CloseAll();
    window = OpenThroughMenu(form, fake, tiny);
    // Opening the small page succeeds; the refusal comes only when saving.
    QVERIFY(window);
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("tiny_out.pdf")));
    ControlsOf(window).save->click();
    QCOMPARE(fake.fake.texts(Kind::Error).size(), 1);
    QVERIFY2(fake.fake.texts(Kind::Error)
                 .front()
                 .startsWith(QStringLiteral("tiny.pdf に押印できません")),
             qPrintable(fake.fake.texts(Kind::Error).front()));
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("tiny_out.pdf"))));
    // Nothing half-written anywhere in the folder.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
             QStringList());
    CloseAll();
}

void PdfWindowTest::overwritingTheOriginalAsksFirst() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("original.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    const QByteArray before = FileBytes(pdf);
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);

    fake.fake.clear();
    fake.fake.fileAnswers.push_back(pdf);
    fake.fake.confirmAnswers.push_back(false);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Confirm).size(), 1);
    QVERIFY(fake.fake.texts(Kind::Confirm)
                .front()
                .startsWith(QStringLiteral("元のPDFに上書きしますか？")));
    QCOMPARE(FileBytes(pdf), before);

    fake.fake.clear();
    fake.fake.fileAnswers.push_back(pdf);
    fake.fake.confirmAnswers.push_back(true);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QVERIFY(FileBytes(pdf) != before);
    // Changed bytes alone could also mean a ruined file; the ink shows that the original was
    // replaced by a sealed PDF that still renders.
    QVERIFY(!RedInk(pdf, 1, 50, folder.path()).isEmpty());
    CloseAll();
}

void PdfWindowTest::encryptedFileAsksForItsPassword() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString plain = folder.file(QStringLiteral("plain.pdf"));
    QVERIFY(MakePdf(plain, 1));
    const QString locked = folder.file(QStringLiteral("locked.pdf"));
    QCOMPARE(
        RunTool(QStringLiteral("qpdf"),
                {QStringLiteral("--encrypt"), QStringLiteral("himitsu"), QStringLiteral("owner"),
                 QStringLiteral("256"), QStringLiteral("--"), plain, locked})
            .exitCode,
        0);
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));

    {
        // A wrong password is asked again; ｷｬﾝｾﾙ opens nothing, quietly.
        PasswordAnswers answers({QStringLiteral("wrong"), std::nullopt});
        QVERIFY(!OpenThroughMenu(form, fake, locked));
        QCOMPARE(answers.labels.size(), 2);
        // Each prompt names the file; the first says which password lets
        // the seal in when changes are restricted.
        QVERIFY2(answers.labels[0].startsWith(
                     QStringLiteral("locked.pdf はパスワードで保護されています。")),
                 qPrintable(answers.labels[0]));
        QVERIFY(answers.labels[0].contains(QStringLiteral("権限パスワード")));
        QVERIFY2(
            answers.labels[1].startsWith(QStringLiteral("locked.pdf のパスワードが違います。")),
            qPrintable(answers.labels[1]));
        QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    }
    PasswordAnswers answers({QStringLiteral("himitsu")});
    QWidget* window = OpenThroughMenu(form, fake, locked);
    QVERIFY(window);
    fake.fake.clear();
    const QString output = folder.file(QStringLiteral("locked_押印.pdf"));
    fake.fake.fileAnswers.push_back(output);
    ControlsOf(window).save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    // Still locked with the same password, and sealed.
    QCOMPARE(
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), output}).exitCode,
        0);
    QCOMPARE(RunTool(QStringLiteral("qpdf"),
                     {QStringLiteral("--password=himitsu"), QStringLiteral("--check"), output})
                 .exitCode,
             0);
    const QString opened = folder.file(QStringLiteral("opened.pdf"));
    QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--password=himitsu"),
                                              QStringLiteral("--decrypt"), output, opened})
                 .exitCode,
             0);
    QVERIFY(!RedInk(opened, 1, 50, folder.path()).isEmpty());
    CloseAll();
}

void PdfWindowTest::passwordLeavesNoCopyInMemory_data() {
    // A short password is kept inside the objects that hold it, which
    // outlive their freeing mostly whole; a long one in buffers of its own,
    // which the heap's reuse spares only when they are large.
    QTest::addColumn<int>("length");
    // The owner password of a file whose permissions forbid changes, typed
    // at 保存 (the file opens without a password).
    QTest::addColumn<bool>("owner");
    QTest::newRow("short") << 14 << false;
    QTest::newRow("long") << 96 << false;
    QTest::newRow("owner password") << 30 << true;
}

void PdfWindowTest::passwordLeavesNoCopyInMemory() {
    QFETCH(int, length);
    QFETCH(bool, owner);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap and shadow are terabytes of reserved memory, which
    // no scan reads in time; its quarantine keeps every freed block besides.
    QSKIP("this process's memory is the address sanitizer's");
#endif
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString plain = folder.file(QStringLiteral("plain.pdf"));
    QVERIFY(MakePdf(plain, 1));
    const QString locked = folder.file(QStringLiteral("locked.pdf"));
    // A password made now, kept masked: only the child that encrypts the
    // file and the keys typed into the prompt ever see it plain.
    QByteArray masked;
    for (int i = 0; i < length; ++i)
        masked += char(QRandomGenerator::global()->bounded('a', 'z' + 1) ^ Mask);
    const QByteArray plainPath = QFile::encodeName(plain);
    const QByteArray lockedPath = QFile::encodeName(locked);
    const pid_t child = fork();
    if (child == 0) {
        char password[128] = {};
        for (qsizetype i = 0; i < masked.size(); ++i)
            password[i] = char(masked[i] ^ Mask);
        if (owner)
            execlp("qpdf", "qpdf", "--encrypt", "", password, "256", "--modify=none", "--",
                   plainPath.constData(), lockedPath.constData(), static_cast<char*>(nullptr));
        else
            execlp("qpdf", "qpdf", "--encrypt", password, "owner-of-it", "256", "--",
                   plainPath.constData(), lockedPath.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    QVERIFY(child > 0 && waitpid(child, &status, 0) == child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    bool typed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<QInputDialog*>(widget);
                prompt && prompt->isVisible() && !typed) {
                typed = true;
                QLineEdit* line = prompt->findChild<QLineEdit*>();
                for (char c : masked)
                    QTest::keyClick(line, char(c ^ Mask));
                QTest::keyClick(line, Qt::Key_Return);
            }
    });
    answer.start(5);
    QWidget* window = OpenThroughMenu(form, fake, locked);
    QCOMPARE(typed, !owner);
    QVERIFY(window);
    // The page drawn by the worker, which had the password too, and saved.
    QCOMPARE(WaitForPreview(window, 20000).result, Preview::Drawn);
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("out.pdf")));
    ControlsOf(window).save->click();
    answer.stop();
    QVERIFY(typed);
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("out.pdf"))));
    // While the window is open the password is there, for the next page and
    // the next save; the scan finds it.
    QVERIFY(InOwnMemory(masked) > 0);
    CloseAll();
    QCOMPARE(InOwnMemory(masked), 0);
}

void PdfWindowTest::hostilePdfsNeverStopTheProgram_data() {
    // The kinds of tests/pdf/make_hostile_pdf.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected"); // a Preview; Pending: refused on opening
    QTest::newRow("metadata inflating to 1 GiB") << "metadata-bomb" << int(Preview::Pending);
    QTest::newRow("content inflating to 2 GiB") << "content-bomb" << int(Preview::NotShown);
    QTest::newRow("page tree 1,100 deep") << "deep-tree" << int(Preview::NotShown);
    QTest::newRow("page tree looping") << "looping-tree" << int(Preview::Pending);
    QTest::newRow("page of 1 x 1 pt") << "tiny-page" << int(Preview::Drawn);
}

void PdfWindowTest::hostilePdfsNeverStopTheProgram() {
    QFETCH(QString, kind);
    QFETCH(int, expected);
#if defined(__SANITIZE_ADDRESS__)
    // Without its address-space limit (which the sanitizer cannot have) the
    // worker may well get through the content.
    if (kind == QLatin1String("content-bomb"))
        QSKIP("the worker has no memory limit under the address sanitizer");
#endif
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QByteArray untouched = FileBytes(folder.stampIni());
    const QString pdf = folder.file(QStringLiteral("hostile.pdf"));
    QCOMPARE(RunTool(QStringLiteral(MAKE_HOSTILE_PDF_EXE), {kind, pdf}).exitCode, 0);
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const qint64 peakBefore = PeakResidentMiB();

    QElapsedTimer opening;
    opening.start();
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    const qint64 openMs = opening.elapsed();
    QVERIFY2(openMs < 3000, qPrintable(QString::number(openMs)));
    if (Preview(expected) == Preview::Pending) {
        QVERIFY(!window);
        const QStringList errors = fake.fake.texts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().startsWith(QStringLiteral("hostile.pdf を開けません")),
                 qPrintable(errors.front()));
        QCOMPARE(FileBytes(folder.stampIni()), WithRememberedFolder(untouched, folder.path()));
    } else {
        QVERIFY(window);
        QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
        const PreviewWait wait = WaitForPreview(window, 30000);
        QCOMPARE(int(wait.result), expected);
        // The program went on serving its events all the while.
        QVERIFY2(wait.longestStallMs < 500, qPrintable(QString::number(wait.longestStallMs)));
        qInfo("opened in %lld ms, preview after %lld ms, longest stall %lld ms", openMs,
              wait.elapsedMs, wait.longestStallMs);
        // The settings are as the opening left them, whatever the worker did.
        QCOMPARE(FileBytes(folder.stampIni()), WithRememberedFolder(untouched, folder.path()));
        // Neither the page nor the seal is drawn larger than the bounds.
        QVERIFY(window->width() < 2000 && window->height() < 2000);
        // The window stays usable: the number boxes move the seal, and 保存
        // ends in one message of its own.
        const Controls c = ControlsOf(window);
        c.x->setValue(1);
        fake.fake.clear();
        fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("out.pdf")));
        c.save->click();
        QCOMPARE(fake.fake.texts(Kind::Error).size() + fake.fake.texts(Kind::Message).size(), 1);
        CloseAll();
    }
    const qint64 grown = PeakResidentMiB() - peakBefore;
    qInfo("peak resident memory of the program grew by %lld MiB", grown);
#if !defined(__SANITIZE_ADDRESS__)
    // (The sanitizer's quarantine holds up to 256 MB of freed memory.)
    QVERIFY2(grown < 200, qPrintable(QString::number(grown)));
#endif
    QVERIFY(form.isVisible());
}

void PdfWindowTest::droppedPdfOpensTheWindow() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("dropped.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QVERIFY(form.acceptDrops());

    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(folder.stampIni())});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &refused);
    // The settings file is a local file too, so it is the kind of file that decides and not the
    // mere presence of a URL.
    QVERIFY(!refused.isAccepted());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pdf)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);
    // The window need not be up when sendEvent returns, so the event loop is kept running until it
    // appears, for at most 5 seconds.
    QVERIFY(QTest::qWaitFor([] { return FindPdfWindow() != nullptr; }, 5000));
    QVERIFY(FindPdfWindow()->windowTitle().endsWith(QStringLiteral("dropped.pdf")));
    QCOMPARE(fake.fake.texts(Kind::OpenFile), QStringList());
    CloseAll();
}

namespace {

// How many 2 x 2 blocks of device pixels in `area` (logical pixels) of
// `shown` are not of one colour: none when a picture drawn at the logical
// size was scaled up to the screen.
int MixedBlocks(const QImage& shown, const QRect& area) {
    const qreal ratio = shown.devicePixelRatio();
    const QRect device(qRound(area.x() * ratio), qRound(area.y() * ratio),
                       qRound(area.width() * ratio), qRound(area.height() * ratio));
    int mixed = 0;
    for (int y = device.top() & ~1; y + 1 <= device.bottom(); y += 2)
        for (int x = device.left() & ~1; x + 1 <= device.right(); x += 2) {
            const QRgb p = shown.pixel(x, y);
            if (shown.pixel(x + 1, y) != p || shown.pixel(x, y + 1) != p ||
                shown.pixel(x + 1, y + 1) != p)
                ++mixed;
        }
    return mixed;
}

} // namespace

// At 200 % (QT_SCALE_FACTOR=2) the page and the seal are drawn in device
// pixels, not drawn at the logical size and doubled.
void PdfWindowTest::previewIsDrawnInTheScreensPixels() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    if (window->devicePixelRatioF() != 2)
        QSKIP("runs at QT_SCALE_FACTOR=2 (pdfwindow.tst_pdf_window.scaled)");
    QCOMPARE(WaitForPreview(window, 60000).result, Preview::Drawn);
    QWidget* preview = ControlsOf(window).preview;
    QVERIFY(preview);
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.size(), preview->size() * 2);

    // The seal's red ink, in logical pixels.
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                ink |= QRect(x / 2, y / 2, 1, 1);
        }
    QVERIFY(!ink.isEmpty());
    QVERIFY2(MixedBlocks(shown, ink) > 20, qPrintable(QString::number(MixedBlocks(shown, ink))));
    // The page's box outline, well below the seal and its frame.
    const QRect page(0, preview->height() * 2 / 5, preview->width(), preview->height() / 5);
    QVERIFY(ink.bottom() + 10 < page.top());
    QVERIFY2(MixedBlocks(shown, page) > 20, qPrintable(QString::number(MixedBlocks(shown, page))));
    CloseAll();
}

// The save dialog opens beside the PDF, unless the user cannot write there
// (a shipped example): then in the documents folder. Root writes
// everywhere: as root this runs in pdfwindow.tst_pdf_window.as_a_user,
// which becomes nobody first.
// A PDF/A-1 file forbids the Multiply blend, so the seal 15 mm from the
// top-left corner, over the invoice's heading, hides
// the text there; the message of the save says so, that of a plain file
// does not.
void PdfWindowTest::textTheSealHidesIsToldWithTheSave() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString warning = QStringLiteral(
        "警告: 1 ページ目では印影の下の文字が隠れます（このファイルの規格は透過を許しません）");
    for (const bool pdfA : {true, false}) {
        const QString pdf =
            folder.file(pdfA ? QStringLiteral("a1.pdf") : QStringLiteral("plain.pdf"));
        QVERIFY(MakePdf(
            pdf, 1, pdfA ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4));
        ScopedFakeDialogs fake;
        TForm1 form;
        QVERIFY(StartForm(form));
        QWidget* window = OpenThroughMenu(form, fake, pdf);
        QVERIFY(window);
        const Controls c = ControlsOf(window);
        // Over the heading, 15 mm from the top-left corner.
        c.corner->setCurrentIndex(1);
        c.x->setValue(15);
        c.y->setValue(15);
        fake.fake.clear();
        fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("out.pdf")));
        fake.fake.confirmAnswers.push_back(true);
        c.save->click();
        QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
        const QStringList messages = fake.fake.texts(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.front().contains(warning), pdfA);
        CloseAll();
    }
}

void PdfWindowTest::saveDialogOpensBesideThePdfOnlyWhereItCanWrite() {
    if (geteuid() == 0) {
        if (!qEnvironmentVariableIsSet("SEALORA_TEST_AS_A_USER"))
            QSKIP("as root this runs in pdfwindow.tst_pdf_window.as_a_user");
        constexpr uid_t Nobody = 65534;
        QVERIFY(setgroups(0, nullptr) == 0 && setresgid(Nobody, Nobody, Nobody) == 0 &&
                setresuid(Nobody, Nobody, Nobody) == 0);
        // The window's module and worker, and the fixtures, lie in the build
        // and source trees, which a clone in a private home keeps from
        // nobody.
        if (access(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), R_OK) !=
                0 ||
            access(APP_FIXTURES, R_OK | X_OK) != 0)
            QSKIP("nobody cannot reach the build or source tree (a clone in a private home)");
    }
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("Documents"), true);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString open = folder.file(QStringLiteral("open"));
    const QString locked = folder.file(QStringLiteral("locked"));
    for (const QString& place : {open, locked}) {
        QVERIFY(QDir().mkdir(place));
        QVERIFY(MakePdf(place + QStringLiteral("/請求書.pdf"), 1));
    }
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    for (const auto& [place, expected] : {std::pair{open, open}, std::pair{locked, documents}}) {
        QWidget* window = OpenThroughMenu(form, fake, place + QStringLiteral("/請求書.pdf"));
        QVERIFY(window);
        fake.fake.clear();
        fake.fake.fileAnswers.push_back(std::nullopt);
        ControlsOf(window).save->click();
        QCOMPARE(fake.fake.shown.size(), size_t(1));
        QCOMPARE(fake.fake.shown.front().kind, Kind::SaveFile);
        QCOMPARE(fake.fake.shown.front().request.folder, expected);
        CloseAll();
    }
}

void PdfWindowTest::aSavedPdfGoesIntoTheLedgerWithItsReason() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeySealLedger, QStringLiteral("1"));
    const QString pdf = folder.file(QStringLiteral("見積書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    form.ReasonEdit->setText(QStringLiteral("見積 No.3"));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const QString output = folder.file(QStringLiteral("見積書_押印.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    ControlsOf(window).save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    CloseAll();
    const ledger::Contents read = ledger::Read(ledger::DefaultLedgerPath());
    QVERIFY(!read.broken);
    QCOMPARE(int(read.entries.size()), 1);
    const ledger::Entry& entry = read.entries[0].second;
    QCOMPARE(entry.action, ledger::Action::Pdf);
    QCOMPARE(entry.kind, QStringLiteral("角印"));
    QCOMPARE(entry.file, output);
    QCOMPARE(entry.reason, QStringLiteral("見積 No.3"));
    QCOMPARE(entry.input, ledger::Sha256Hex(FileBytes(pdf)));
    QCOMPARE(entry.output, ledger::Sha256Hex(FileBytes(output)));
    CloseAll();
}

// Pages of two shapes: the seal keeps its distances from the corner chosen
// on each, the numbers stay as typed from page to page, and a page the seal
// does not fit says so. A new output is no more open than its input.
void PdfWindowTest::cornersHoldOnPagesOfEverySize() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("mixed.pdf"));
    QVERIFY(MakeSizedPdf(pdf, {Layout(QPageSize::A4, QPageLayout::Portrait),
                               Layout(QPageSize::A4, QPageLayout::Landscape)}));
    QVERIFY(QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    QVERIFY(c.complete());
    auto* next = window->findChild<QPushButton*>(QStringLiteral("NextPage"));
    auto* previous = window->findChild<QPushButton*>(QStringLiteral("PreviousPage"));
    QVERIFY(next && previous);

    // The preview marks the seal 15 mm from the right edge of the page shown.
    QCOMPARE(WaitForPreview(window, 60000).result, Preview::Drawn);
    const double zoom = c.preview->width() / (595 / (72 / 25.4));
    const QRect shown = RedInkOf(c.preview->grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.right() < c.preview->width() - 15 * zoom + 2 &&
                 shown.right() > c.preview->width() - 20 * zoom,
             qPrintable(QStringLiteral("%1 of %2").arg(shown.right()).arg(c.preview->width())));
    QVERIFY(!LabelShown(window, "PlaceStatus"));

    // 250 mm from the right edge: off the portrait page, on the landscape one.
    c.x->setValue(250);
    QVERIFY(LabelShown(window, "PlaceStatus"));
    QCOMPARE(LabelText(window, "PlaceStatus"),
             QStringLiteral("この位置では印影がこのページに収まりません。"));
    next->click();
    QCOMPARE(c.x->value(), 250.0);
    QVERIFY(!LabelShown(window, "PlaceStatus"));
    previous->click();
    QCOMPARE(c.x->value(), 250.0);
    QVERIFY(LabelShown(window, "PlaceStatus"));

    // Back to 15 mm, on both pages.
    c.x->setValue(15);
    QVERIFY(!LabelShown(window, "PlaceStatus"));
    c.pages->setCurrentIndex(3); // すべてのページ
    fake.fake.clear();
    const QString output = folder.file(QStringLiteral("mixed_押印.pdf"));
    fake.fake.fileAnswers.push_back(output);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    struct stat made {};
    QCOMPARE(::stat(QFile::encodeName(output).constData(), &made), 0);
    QCOMPARE(made.st_mode & 0777, mode_t(0640 & ~CurrentUmask()));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyPdfSealPosition),
             QStringLiteral("-15,15"));

    // Where the command line's own default puts it, page by page.
    const QString expected = folder.file(QStringLiteral("expected.pdf"));
    const Run render = RunTool(QStringLiteral(SEALORA_RENDER_EXE),
                               {QStringLiteral("--onto"), pdf, QStringLiteral("--page"),
                                QStringLiteral("all"), folder.stampIni(), expected});
    QVERIFY2(render.exitCode == 0, render.err.constData());
    for (int page = 1; page <= 2; ++page) {
        const QRect ink = RedInk(output, page, 50, folder.path());
        const QRect reference = RedInk(expected, page, 50, folder.path());
        QVERIFY(!ink.isEmpty());
        QVERIFY2(qAbs(ink.left() - reference.left()) <= 1 && qAbs(ink.top() - reference.top()) <= 1,
                 qPrintable(QStringLiteral("page %1: %2,%3 vs %4,%5")
                                .arg(page)
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(reference.x())
                                .arg(reference.y())));
        // At 50 dpi: 15 mm and the seal's own margin from the right edge.
        const int widthPx = qRound((page == 1 ? 210 : 297) / 25.4 * 50);
        QVERIFY2(qAbs(widthPx - ink.right() - 15 / 25.4 * 50) < 5,
                 qPrintable(
                     QStringLiteral("page %1: %2 of %3").arg(page).arg(ink.right()).arg(widthPx)));
    }
    CloseAll();
}

void PdfWindowTest::restrictedFileAsksForItsOwnerPassword_data() {
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<QList<QString>>("answers"); // empty: キャンセル
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("saved");
    const QString owner =
        QStringLiteral("restricted.pdf は権限パスワードで変更が制限されています。");
    const QString wrong = QStringLiteral("restricted.pdf の権限パスワードが違います。");
    const QString open = QStringLiteral("restricted.pdf はパスワードで保護されています。");
    QTest::newRow("owner password only")
        << QString() << QList<QString>{QStringLiteral("wrong"), QStringLiteral("kengen")}
        << QStringList{owner, wrong} << true;
    QTest::newRow("owner password only, given up")
        << QString() << QList<QString>{QString()} << QStringList{owner} << false;
    QTest::newRow("both passwords")
        << QStringLiteral("himitsu")
        << QList<QString>{QStringLiteral("himitsu"), QStringLiteral("kengen")}
        << QStringList{open, owner} << true;
}

// A file whose permissions forbid changes opens as it is and asks for its
// 権限パスワード at 保存, each prompt naming the file.
void PdfWindowTest::restrictedFileAsksForItsOwnerPassword() {
    QFETCH(QString, userPassword);
    QFETCH(QList<QString>, answers);
    QFETCH(QStringList, labels);
    QFETCH(bool, saved);
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString plain = folder.file(QStringLiteral("plain.pdf"));
    QVERIFY(MakePdf(plain, 1));
    const QString restricted = folder.file(QStringLiteral("restricted.pdf"));
    QCOMPARE(RunTool(QStringLiteral("qpdf"),
                     {QStringLiteral("--encrypt"), userPassword, QStringLiteral("kengen"),
                      QStringLiteral("256"), QStringLiteral("--modify=none"), QStringLiteral("--"),
                      plain, restricted})
                 .exitCode,
             0);
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    std::vector<std::optional<QString>> given;
    for (const QString& answer : answers)
        given.push_back(answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
    PasswordAnswers prompts(given);
    QWidget* window = OpenThroughMenu(form, fake, restricted);
    QVERIFY(window);
    fake.fake.clear();
    const QString output = folder.file(QStringLiteral("restricted_押印.pdf"));
    fake.fake.fileAnswers.push_back(output);
    ControlsOf(window).save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QCOMPARE(prompts.labels.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        QVERIFY2(prompts.labels[i].startsWith(labels[i]), qPrintable(prompts.labels[i]));
    QCOMPARE(QFileInfo::exists(output), saved);
    if (saved) {
        QCOMPARE(fake.fake.texts(Kind::Message).size(), 1);
        // Still encrypted, with the same owner password, and sealed.
        QCOMPARE(
            RunTool(QStringLiteral("qpdf"), {QStringLiteral("--is-encrypted"), output}).exitCode,
            0);
        const QString opened = folder.file(QStringLiteral("opened.pdf"));
        QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--password=kengen"),
                                                  QStringLiteral("--decrypt"), output, opened})
                     .exitCode,
                 0);
        QVERIFY(!RedInk(opened, 1, 50, folder.path()).isEmpty());
    }
    CloseAll();
}

// An A0 page leaves the number boxes, the page choice and 保存 on the
// screen, whatever the screen; Ctrl+wheel zooms up to the caps and back.
void PdfWindowTest::bigPagesFitTheScreenAndZoom() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    struct Case {
        QPageSize::PageSizeId size;
        double heightMm;
        int mostPixels; // the zoom's cap: 8 px/mm, or 5000 px a side
    };
    for (const Case& page : {Case{QPageSize::A0, 1189, 5000}, Case{QPageSize::A4, 297, 2376}}) {
        const QString pdf = folder.file(QStringLiteral("page%1.pdf").arg(int(page.size)));
        QVERIFY(MakeSizedPdf(pdf, {Layout(page.size, QPageLayout::Portrait)}));
        QWidget* window = OpenThroughMenu(form, fake, pdf);
        QVERIFY(window);
        const Controls c = ControlsOf(window);
        QVERIFY(c.complete());
        const QRect free = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1x%2+%3+%4 on %5x%6")
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(free.width())
                                                      .arg(free.height())));
        for (QWidget* control :
             std::initializer_list<QWidget*>{c.corner, c.x, c.y, c.pages, c.save})
            QVERIFY(free.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
        const int fitted = c.preview->height();
        QVERIFY(fitted <= page.mostPixels);
        // The whole page, in its own shape.
        QVERIFY2(qAbs(double(c.preview->width()) / fitted - 210.0 / 297) < 0.01,
                 qPrintable(QStringLiteral("%1x%2").arg(c.preview->width()).arg(fitted)));

        CtrlWheel(window, 1);
        QVERIFY2(qAbs(c.preview->height() - std::min(page.mostPixels, qRound(fitted * 1.25))) <= 1,
                 qPrintable(QString::number(c.preview->height())));
        CtrlWheel(window, 40);
        QVERIFY2(qAbs(c.preview->height() - page.mostPixels) <= 1,
                 qPrintable(QString::number(c.preview->height())));
        // The window stays as it was: the page scrolls in it.
        QCOMPARE(window->frameGeometry(), frame);
        // The page drawn anew at that zoom: at the caps, whatever the
        // screen's scale, no more pixels than the preview's own.
        const QSize zoomed = c.preview->size();
        QVERIFY(WaitUntil(
            [&] {
                return LabelShown(window, "PreviewStatus") ||
                       c.preview->property("pageImageSize").toSize() == zoomed;
            },
            60000));
        QVERIFY(!LabelShown(window, "PreviewStatus"));
        CtrlWheel(window, -80);
        QCOMPARE(c.preview->height(), fitted);
        CloseAll();
    }
}

// The preview draws a page's annotations, and the window says which of the
// chosen pages already carry a seal of this program, also right after the
// original was overwritten.
void PdfWindowTest::annotationsAndSealsAlreadyThereAreShown() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));

    // The page itself is blank: any dark ink is the annotation's.
    const QString annotated = folder.file(QStringLiteral("annotated.pdf"));
    {
        QFile file(annotated);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(AnnotatedPdf()) > 0);
    }
    QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), annotated}).exitCode, 0);
    QWidget* window = OpenThroughMenu(form, fake, annotated);
    QVERIFY(window);
    QCOMPARE(WaitForPreview(window, 60000).result, Preview::Drawn);
    QVERIFY(!LabelShown(window, "SealedWarning"));
    CloseAll();

    const QString pdf = folder.file(QStringLiteral("original.pdf"));
    QVERIFY(MakePdf(pdf, 2));
    window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    QVERIFY(!LabelShown(window, "SealedWarning"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(pdf);
    fake.fake.confirmAnswers.push_back(true);
    c.save->click(); // このページ: the first
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QVERIFY(window->isVisible());
    QVERIFY(LabelShown(window, "SealedWarning"));
    // A second seal on the page says so when it is saved, too.
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(folder.file(QStringLiteral("twice.pdf")));
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Message).size(), 1);
    QVERIFY2(fake.fake.texts(Kind::Message)
                 .front()
                 .endsWith(QStringLiteral("\n警告: 1 ページ目にはすでに印影があります")),
             qPrintable(fake.fake.texts(Kind::Message).front()));
    QCOMPARE(LabelText(window, "SealedWarning"),
             QStringLiteral("このPDFの 1 ページ目にはすでに印影があります。"));
    window->findChild<QPushButton*>(QStringLiteral("NextPage"))->click();
    QVERIFY(!LabelShown(window, "SealedWarning"));
    c.pages->setCurrentIndex(3); // すべてのページ
    QVERIFY(LabelShown(window, "SealedWarning"));
    QVERIFY(LabelText(window, "SealedWarning").contains(QStringLiteral(" 1 ページ目")));
    CloseAll();
}

namespace {

// Picks an item of 印を追加's menu, or of its 契印 submenu.
bool AddSealItem(QWidget* window, const QString& item, bool across = false) {
    auto* menu = window->findChild<QMenu*>(QStringLiteral("AddSealMenu"));
    if (!menu)
        return false;
    QList<QAction*> actions = menu->actions();
    if (across) {
        QMenu* sub = nullptr;
        for (QAction* action : actions)
            if (action->menu() && action->text() == QStringLiteral("契印（ページの継ぎ目）"))
                sub = action->menu();
        if (!sub)
            return false;
        actions = sub->actions();
    }
    for (QAction* action : actions)
        if (action->text() == item) {
            action->trigger();
            return true;
        }
    return false;
}

void ChooseSealNumber(QWidget* window, int seal) {
    auto* choice = window->findChild<QComboBox*>(QStringLiteral("SealChoice"));
    choice->setCurrentIndex(seal);
    emit choice->activated(seal);
}

// How many pixels of the seals' red the preview shows in `area`.
int RedPixels(QWidget* preview, const QRect& area) {
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    int red = 0;
    const QRect device(qRound(area.x() * ratio), qRound(area.y() * ratio),
                       qRound(area.width() * ratio), qRound(area.height() * ratio));
    for (int y = std::max(0, device.top()); y <= std::min(shown.height() - 1, device.bottom()); ++y)
        for (int x = std::max(0, device.left()); x <= std::min(shown.width() - 1, device.right());
             ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                ++red;
        }
    return red;
}

// A page in mm as the preview shows it.
QRect PreviewMm(QWidget* preview, double xMm, double yMm, double wMm, double hMm) {
    const double zoom = preview->width() / (595 / (72 / 25.4));
    return QRect(qRound(xMm * zoom), qRound(yMm * zoom), qRound(wMm * zoom), qRound(hMm * zoom));
}

} // namespace

// The 角印 on the first page and the 日付印 on the last, each placed on its
// own, in one save; a seal is added and taken off, and a saved copy guarded
// by its start-up password is refused.
void PdfWindowTest::severalSealsEachOnItsOwnPages() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("契約書.pdf"));
    QVERIFY(MakePdf(pdf, 3));
    const QString guarded = folder.file(QStringLiteral("代表者印.STP"));
    {
        // The fixture with its start-up password check on (起動時PAS確認 in
        // code page 932).
        QFile in(folder.stampIni());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        const QByteArray key = "\x8b\x4e\x93\xae\x8e\x9e\x50\x41\x53\x8a\x6d\x94\x46=";
        QVERIFY(bytes.contains(key + '0'));
        bytes.replace(key + '0', key + '1');
        QFile out(guarded);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    QVERIFY(c.complete());
    auto* corner = window->findChild<QComboBox*>(QStringLiteral("SealCorner"));
    auto* choice = window->findChild<QComboBox*>(QStringLiteral("SealChoice"));
    auto* remove = window->findChild<QPushButton*>(QStringLiteral("RemoveSeal"));
    auto* add = window->findChild<QPushButton*>(QStringLiteral("AddSeal"));
    QVERIFY(corner && choice && remove && add);
    // One seal: the window shows nothing of several but 印を追加.
    QVERIFY(add->isVisible());
    QVERIFY(!choice->isVisible());

    corner->setCurrentIndex(1); // 左上
    c.x->setValue(20);
    c.y->setValue(20);
    c.pages->setCurrentIndex(1); // 最初のページ
    QVERIFY(AddSealItem(window, QStringLiteral("日付印（今の設定）")));
    QVERIFY(choice->isVisible());
    QCOMPARE(choice->count(), 2);
    QCOMPARE(choice->currentText(), QStringLiteral("2. 日付印"));
    corner->setCurrentIndex(1);
    c.x->setValue(120);
    c.y->setValue(200);
    c.pages->setCurrentIndex(2); // 最後のページ

    fake.fake.clear();
    fake.fake.fileAnswers.push_back(guarded);
    QVERIFY(AddSealItem(window, QStringLiteral("保存した印（.STP）...")));
    QCOMPARE(fake.fake.texts(Kind::Error).size(), 1);
    QVERIFY(fake.fake.texts(Kind::Error).front().contains(QStringLiteral("起動時のパスワード")));
    QCOMPARE(choice->count(), 2);
    QVERIFY(AddSealItem(window, QStringLiteral("丸印（今の設定）")));
    QCOMPARE(choice->count(), 3);
    remove->click();
    QCOMPARE(choice->count(), 2);

    // Each seal brings back its own numbers and pages.
    ChooseSealNumber(window, 0);
    QCOMPARE(c.x->value(), 20.0);
    QCOMPARE(c.pages->currentIndex(), 1);
    // The 日付印 shows on the last page only, the seal being placed wherever.
    const QRect dateSeal = PreviewMm(c.preview, 120, 200, 12, 12);
    QCOMPARE(RedPixels(c.preview, dateSeal), 0);
    auto* next = window->findChild<QPushButton*>(QStringLiteral("NextPage"));
    next->click();
    QCOMPARE(RedPixels(c.preview, dateSeal), 0);
    next->click();
    QVERIFY(RedPixels(c.preview, dateSeal) > 10);

    const QString output = folder.file(QStringLiteral("out.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QVERIFY(QFileInfo::exists(output));
    QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), output}).exitCode, 0);
    const QRect first = RedInk(output, 1, 100, folder.path());
    const QRect last = RedInk(output, 3, 100, folder.path());
    QVERIFY(RedInk(output, 2, 100, folder.path()).isEmpty());
    QVERIFY2(qAbs(first.left() - 20 / 25.4 * 100) < 10 && qAbs(first.top() - 20 / 25.4 * 100) < 10,
             qPrintable(QStringLiteral("%1,%2").arg(first.left()).arg(first.top())));
    QVERIFY2(qAbs(last.left() - 120 / 25.4 * 100) < 10 && qAbs(last.top() - 200 / 25.4 * 100) < 10,
             qPrintable(QStringLiteral("%1,%2").arg(last.left()).arg(last.top())));
    CloseAll();
}

// A 契印 over the joins of three pages: the middle page shows a slice at
// each edge, and the saved pages carry the slices at those edges.
void PdfWindowTest::acrossPagesPreviewedAsSlicesAndSaved() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("contract.pdf"));
    QVERIFY(MakePdf(pdf, 3));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const Controls c = ControlsOf(window);
    QVERIFY(c.complete());
    QVERIFY(AddSealItem(window, QStringLiteral("角印（今の設定）"), true));
    auto* across = window->findChild<QWidget*>(QStringLiteral("AcrossSettings"));
    QVERIFY(across && across->isVisible());
    QVERIFY(!c.x->isEnabled());
    QCOMPARE(c.pages->currentIndex(), 3); // すべてのページ
    // The 契印 alone.
    ChooseSealNumber(window, 0);
    QVERIFY(!across->isVisible());
    window->findChild<QPushButton*>(QStringLiteral("RemoveSeal"))->click();
    QVERIFY(across->isVisible());
    QVERIFY(!window->findChild<QComboBox*>(QStringLiteral("SealChoice"))->isVisible());
    auto* share = window->findChild<QDoubleSpinBox*>(QStringLiteral("AcrossShare"));
    QCOMPARE(share->value(), 33.0);
    share->setValue(50);
    // A 契印 that cannot go on says why, before anything is saved.
    auto* problem = window->findChild<QLabel*>(QStringLiteral("AcrossProblem"));
    auto* offset = window->findChild<QDoubleSpinBox*>(QStringLiteral("AcrossOffset"));
    QVERIFY(problem && offset && !problem->isVisible());
    const double centred = offset->value();
    offset->setValue(290);
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), QStringLiteral("その位置では契印が 1 ページ目からはみ出します"));
    offset->setValue(centred);
    c.pages->setCurrentIndex(0); // このページ
    QCOMPARE(problem->text(), QStringLiteral("契印には 2 ページ以上が必要です"));
    c.pages->setCurrentIndex(3);
    QVERIFY(!problem->isVisible());

    window->findChild<QPushButton*>(QStringLiteral("NextPage"))->click();
    const int w = c.preview->width();
    const int h = c.preview->height();
    QVERIFY(RedPixels(c.preview, QRect(0, 0, 4, h)) > 0);
    QVERIFY(RedPixels(c.preview, QRect(w - 4, 0, 4, h)) > 0);
    QCOMPARE(RedPixels(c.preview, QRect(w / 4, 0, w / 2, h)), 0);

    const QString output = folder.file(QStringLiteral("sealed.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    c.save->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    const int width = qRound(595 / 72.0 * 100); // the page at 100 dpi
    const QRect first = RedInk(output, 1, 100, folder.path());
    const QRect middle = RedInk(output, 2, 100, folder.path());
    const QRect last = RedInk(output, 3, 100, folder.path());
    QVERIFY2(!first.isEmpty() && qAbs(first.right() - width) <= 2 && first.left() > width / 2,
             qPrintable(QStringLiteral("%1-%2").arg(first.left()).arg(first.right())));
    QVERIFY2(!last.isEmpty() && last.left() <= 1 && last.right() < width / 2,
             qPrintable(QStringLiteral("%1-%2").arg(last.left()).arg(last.right())));
    QVERIFY(middle.left() <= 1 && qAbs(middle.right() - width) <= 2);
    // Half the seal on each side of a join: the two slices are as wide.
    QVERIFY2(qAbs(first.width() - last.width()) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(first.width()).arg(last.width())));
    CloseAll();
}

// Three PDFs dropped at once: the one that is no PDF is named and left out,
// the others are stepped through with the same place or one of their own,
// and すべて保存 saves each it can, beside it or in a folder, with a line for
// every file.
void PdfWindowTest::severalFilesSteppedThroughAndSavedAll() {
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString a = folder.file(QStringLiteral("a.pdf"));
    const QString b = folder.file(QStringLiteral("b.pdf"));
    const QString bad = folder.file(QStringLiteral("bad.pdf"));
    QVERIFY(MakePdf(a, 2));
    QVERIFY(MakePdf(b, 1));
    {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a PDF\n");
    }
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);
    QVERIFY(QTest::qWaitFor([] { return FindPdfWindow() != nullptr; }, 5000));
    QWidget* window = FindPdfWindow();
    QVERIFY(QTest::qWaitFor([&] { return !fake.fake.texts(Kind::Error).isEmpty(); }, 10000));
    QVERIFY(fake.fake.texts(Kind::Error).front().contains(QStringLiteral("bad.pdf")));
    const Controls c = ControlsOf(window);
    auto* label = window->findChild<QLabel*>(QStringLiteral("FileLabel"));
    auto* next = window->findChild<QPushButton*>(QStringLiteral("NextFile"));
    auto* previous = window->findChild<QPushButton*>(QStringLiteral("PreviousFile"));
    auto* own = window->findChild<QCheckBox*>(QStringLiteral("OwnPlaces"));
    auto* saveAll = window->findChild<QPushButton*>(QStringLiteral("SaveAll"));
    QVERIFY(label && next && previous && own && saveAll && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("1 / 2 ファイル：a.pdf"));

    window->findChild<QComboBox*>(QStringLiteral("SealCorner"))->setCurrentIndex(1);
    c.x->setValue(30);
    c.pages->setCurrentIndex(4); // 範囲指定 2-2: b.pdf has no page 2
    window->findChild<QSpinBox*>(QStringLiteral("RangeLast"))->setValue(2);
    window->findChild<QSpinBox*>(QStringLiteral("RangeFirst"))->setValue(2);
    next->click();
    QCOMPARE(label->text(), QStringLiteral("2 / 2 ファイル：b.pdf"));
    QVERIFY(window->windowTitle().endsWith(QStringLiteral("b.pdf")));
    QCOMPARE(c.x->value(), 30.0);
    own->setChecked(true);
    c.x->setValue(60);
    previous->click();
    QCOMPARE(c.x->value(), 30.0);
    QVERIFY(!own->isChecked());
    next->click();
    QCOMPARE(c.x->value(), 60.0);

    fake.fake.clear();
    saveAll->click();
    QCOMPARE(fake.fake.texts(Kind::Confirm), QStringList());
    const QStringList reports = fake.fake.texts(Kind::Message);
    QCOMPARE(reports.size(), 1);
    const QStringList lines = reports.front().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("押印したPDFの保存結果："));
    QVERIFY2(lines[1].startsWith(QStringLiteral("bad.pdf: 保存できませんでした（")),
             qPrintable(lines[1]));
    QCOMPARE(
        lines[2],
        QStringLiteral("a.pdf: %1 に保存しました").arg(folder.file(QStringLiteral("a_押印.pdf"))));
    QVERIFY2(lines[3].startsWith(QStringLiteral("b.pdf: 保存できませんでした（")),
             qPrintable(lines[3]));
    QVERIFY(RedInk(folder.file(QStringLiteral("a_押印.pdf")), 1, 100, folder.path()).isEmpty());
    QVERIFY(!RedInk(folder.file(QStringLiteral("a_押印.pdf")), 2, 100, folder.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("b_押印.pdf"))));

    // Into a folder of the user's choice; there a.pdf's copy is new.
    const QString out = folder.file(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    c.pages->setCurrentIndex(1); // b.pdf's own: its first page
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(out);
    auto* where = window->findChild<QComboBox*>(QStringLiteral("OutputFolder"));
    where->setCurrentIndex(1);
    emit where->activated(1);
    QCOMPARE(where->currentText(), QDir::toNativeSeparators(out));
    saveAll->click();
    QCOMPARE(fake.fake.texts(Kind::Confirm), QStringList());
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/a_押印.pdf")));
    const QRect ink = RedInk(out + QStringLiteral("/b_押印.pdf"), 1, 100, folder.path());
    QVERIFY2(qAbs(ink.left() - 60 / 25.4 * 100) < 10, qPrintable(QString::number(ink.left())));
    CloseAll();
}

// 電子署名して保存...: a cancelled dialog writes nothing; a PKCS#12 key
// signs the seal where 保存 would put it, with a timestamp from the test
// authority; poppler's pdfsig finds the
// signature valid and trusted by the test root, and the settings keep the
// key, the reason and the level (never the password) only from then on.
// The signed file shows its signature in the list and outlined on the
// page; a copy changed after signing shows it 無効.
void PdfWindowTest::signedThroughTheWindowAndListedAsValid() {
    const QString pki = TestPki();
    QVERIFY(!pki.isEmpty());
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    // As the program and the window left it.
    const QByteArray iniBefore = FileBytes(folder.stampIni());
    QVERIFY(!window->findChild<QWidget*>(QStringLiteral("SignaturesBox"))->isVisible());
    auto* sign = window->findChild<QPushButton*>(QStringLiteral("SignAndSave"));
    QVERIFY(sign);
    QCOMPARE(sign->text(), QStringLiteral("電子署名して保存..."));
    {
        SignDialogAnswer cancel([](QDialog* dialog) { dialog->reject(); });
        fake.fake.clear();
        sign->click();
    }
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QCOMPARE(FileBytes(folder.stampIni()), iniBefore);

    const QString output = folder.file(QStringLiteral("請求書_署名.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    {
        SignDialogAnswer answer([&](QDialog* dialog) {
            dialog->findChild<QComboBox*>(QStringLiteral("SignLevel"))->setCurrentIndex(1);
            dialog->findChild<QLineEdit*>(QStringLiteral("SignTimestampUrl"))
                ->setText(TestTsaUrl());
            ChooseKeyFile(dialog, pki + QStringLiteral("/seal.p12"), QStringLiteral("請求書発行"));
        });
        PasswordAnswers prompts({QStringLiteral("fixture-pass")},
                                QStringLiteral("SignPasswordDialog"));
        sign->click();
        QCOMPARE(prompts.labels, QStringList{QStringLiteral(
                                     "鍵のファイル「seal.p12」のパスワードを入力してください。")});
    }
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    const QStringList messages = fake.fake.texts(Kind::Message);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.front().startsWith(QStringLiteral("電子署名した PDF を保存しました。")),
             qPrintable(messages.front()));
    const QString report = PdfsigReport(pki, output);
    QVERIFY2(report.contains(QLatin1String("Signature is Valid")) &&
                 report.contains(QLatin1String("Certificate is Trusted")),
             qPrintable(report));
    QCOMPARE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), output}).exitCode, 0);
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionSignature, keys::KeySignKey),
             pki + QStringLiteral("/seal.p12"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionSignature, keys::KeySignReason),
             QStringLiteral("請求書発行"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionSignature, keys::KeySignLevel),
             QStringLiteral("1"));
    QCOMPARE(ReadKey(folder.stampIni(), keys::SectionSignature, keys::KeySignTimestampUrl),
             TestTsaUrl());
    QVERIFY(!FileBytes(folder.stampIni()).contains("fixture-pass"));
    CloseAll();

    // The next sealer sees it: listed, and outlined where the seal went
    // (15 mm from the top and right edges).
    window = OpenThroughMenu(form, fake, output);
    QVERIFY(window);
    auto* list = window->findChild<QTreeWidget*>(QStringLiteral("Signatures"));
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(list->topLevelItem(0)->text(0).contains(QStringLiteral("電子社印")));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("有効"));
    QVERIFY(list->topLevelItem(0)->text(1).endsWith(QStringLiteral("（タイムスタンプ）")));
    const auto areas = SignedAreas(window);
    QCOMPARE(int(areas.size()), 1);
    QVERIFY(areas[0].second);
    const double zoom = ControlsOf(window).preview->width() / 210.0;
    QVERIFY2(qAbs(areas[0].first.right() - (ControlsOf(window).preview->width() - 15 * zoom)) < 2 &&
                 qAbs(areas[0].first.top() - 15 * zoom) < 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(areas[0].first.x())
                            .arg(areas[0].first.y())
                            .arg(areas[0].first.width())
                            .arg(areas[0].first.height())));
    // The signature's seal itself shows inside its outline, with the seal
    // being placed moved away from it.
    // (The window is small here, with the list beside the page choice:
    // the page's text is too thin for WaitForPreview's dark ink.)
    QVERIFY(QTest::qWaitFor(
        [&] {
            return ControlsOf(window).preview->property("pageImageSize").toSize() ==
                   ControlsOf(window).preview->size();
        },
        60000));
    QVERIFY(!LabelShown(window, "PreviewStatus"));
    ControlsOf(window).x->setValue(100);
    const QImage shown =
        ControlsOf(window).preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!RedInkOf(shown.copy(areas[0].first.toRect().adjusted(3, 3, -3, -3))).isEmpty());
    CloseAll();

    // One byte of the signed revision changed (the producer's name, which
    // no reader minds).
    QByteArray bytes = FileBytes(output);
    const qsizetype producer = bytes.indexOf("/Producer (");
    QVERIFY(producer > 0);
    bytes[producer + 11] = bytes[producer + 11] == 'X' ? 'Y' : 'X';
    const QString tampered = folder.file(QStringLiteral("tampered.pdf"));
    {
        QFile file(tampered);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    window = OpenThroughMenu(form, fake, tampered);
    QVERIFY(window);
    list = window->findChild<QTreeWidget*>(QStringLiteral("Signatures"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("無効"));
    QVERIFY(!list->topLevelItem(0)->text(3).isEmpty());
    QCOMPARE(int(SignedAreas(window).size()), 1);
    QVERIFY(!SignedAreas(window)[0].second);
    CloseAll();
}

// A wrong password of the key is one message naming the file; neither the
// output nor the settings file is written.
void PdfWindowTest::wrongKeyPasswordIsOneMessageAndWritesNothing() {
    const QString pki = TestPki();
    QVERIFY(!pki.isEmpty());
    PrivateHome home;
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    // As the program and the window left it.
    const QByteArray iniBefore = FileBytes(folder.stampIni());
    const QString output = folder.file(QStringLiteral("請求書_署名.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    SignDialogAnswer answer([&](QDialog* dialog) {
        ChooseKeyFile(dialog, pki + QStringLiteral("/seal.p12"), QStringLiteral("承認"));
    });
    PasswordAnswers prompts({QStringLiteral("wrong")}, QStringLiteral("SignPasswordDialog"));
    window->findChild<QPushButton*>(QStringLiteral("SignAndSave"))->click();
    const QStringList errors = fake.fake.texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().startsWith(QStringLiteral("請求書.pdf に電子署名できません。")),
             qPrintable(errors.front()));
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList());
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(FileBytes(folder.stampIni()), iniBefore);
    CloseAll();
}

// A certificate on a token (SoftHSM, the one module p11-kit is told of
// besides the system's) is listed with its name, organisation and expiry;
// its PIN is asked naming it, and the signature is valid. The settings keep
// the token's URI, never the PIN.
void PdfWindowTest::tokenCertificateListedAndSignedWithItsPin() {
    const QString pki = TestPki();
    QVERIFY(!pki.isEmpty());
    PrivateHome home;
    WorkFolder folder;
    const QString softhsm = folder.file(QStringLiteral("softhsm"));
    QVERIFY(QDir().mkpath(softhsm + QStringLiteral("/tokens")));
    {
        QFile conf(softhsm + QStringLiteral("/softhsm2.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("directories.tokendir = " + QFile::encodeName(softhsm) +
                   "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    }
    qputenv("SOFTHSM2_CONF", QFile::encodeName(softhsm + QStringLiteral("/softhsm2.conf")));
    const auto forget = qScopeGuard([] { qunsetenv("SOFTHSM2_CONF"); });
    const QString modules =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/pkcs11/modules");
    QVERIFY(QDir().mkpath(modules));
    {
        QFile module(modules + QStringLiteral("/softhsm2.module"));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("module: " SOFTHSM_MODULE "\n");
    }
    const QString label = QStringLiteral("Sealora Window Token");
    const QString pin = QStringLiteral("271828");
    QCOMPARE(RunTool(QStringLiteral("softhsm2-util"),
                     {QStringLiteral("--init-token"), QStringLiteral("--free"),
                      QStringLiteral("--label"), label, QStringLiteral("--so-pin"),
                      QStringLiteral("16180339"), QStringLiteral("--pin"), pin})
                 .exitCode,
             0);
    QCOMPARE(RunTool(QStringLiteral("softhsm2-util"),
                     {QStringLiteral("--import"), pki + QStringLiteral("/seal.p8"),
                      QStringLiteral("--token"), label, QStringLiteral("--label"),
                      QStringLiteral("seal"), QStringLiteral("--id"), QStringLiteral("01"),
                      QStringLiteral("--pin"), pin})
                 .exitCode,
             0);
    QCOMPARE(
        RunTool(QStringLiteral(PUT_TOKEN_CERTIFICATE_EXE),
                {QStringLiteral(SOFTHSM_MODULE), label, pin, pki + QStringLiteral("/seal.der")})
            .exitCode,
        0);

    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString pdf = folder.file(QStringLiteral("請求書.pdf"));
    QVERIFY(MakePdf(pdf, 1));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    QWidget* window = OpenThroughMenu(form, fake, pdf);
    QVERIFY(window);
    const QString output = folder.file(QStringLiteral("請求書_署名.pdf"));
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(output);
    QStringList listed;
    SignDialogAnswer answer([&](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("SignKeyIsToken"))->setChecked(true);
        auto* tokens = dialog->findChild<QTreeWidget*>(QStringLiteral("SignTokens"));
        for (int i = 0; i < tokens->topLevelItemCount(); ++i)
            for (int column = 0; column < 3; ++column)
                listed << tokens->topLevelItem(i)->text(column);
        dialog->accept();
    });
    PasswordAnswers prompts({pin}, QStringLiteral("SignPasswordDialog"));
    window->findChild<QPushButton*>(QStringLiteral("SignAndSave"))->click();
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0], QStringLiteral("見本商事株式会社 電子社印"));
    QCOMPARE(listed[1], QStringLiteral("見本商事株式会社"));
    QVERIFY(QDate::fromString(listed[2], QStringLiteral("yyyy/MM/dd")) > QDate::currentDate());
    QCOMPARE(
        prompts.labels,
        QStringList{QStringLiteral(
            "「見本商事株式会社 電子社印」（トークン・IC カード）の PIN を入力してください。")});
    const QString report = PdfsigReport(pki, output);
    QVERIFY2(report.contains(QLatin1String("Signature is Valid")) &&
                 report.contains(QLatin1String("Certificate is Trusted")),
             qPrintable(report));
    QVERIFY(ReadKey(folder.stampIni(), keys::SectionSignature, keys::KeySignKey)
                .startsWith(QLatin1String("pkcs11:")));
    QVERIFY(!FileBytes(folder.stampIni()).contains(pin.toLatin1()));
    CloseAll();
}

QTEST_MAIN(PdfWindowTest)
#include "tst_pdf_window.moc"
