#include "seal_onto_pdf.h"
#include "seal_form.h"

#include "claimed_standards.h"
#include "file_error.h"
#include "file_pipeline.h"
#include "incremental_update.h"
#include "message_language.h"
#include "native_name.h"
#include "seal_ink.h"
#include "seal_slices.h"
#include "sealed_pages.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {

// XMP packets are read only up to this size. qpdf's writer always stores
// metadata streams decompressed, so a larger one is refused rather than
// inflated in memory and on disk.
constexpr size_t MaxMetadataBytes = 16 * 1024 * 1024;

// A page's content is read to count its saves only up to this size
// decompressed; a larger one is taken as it is, as before the count.
constexpr size_t MaxCountedContentBytes = 64 * 1024 * 1024;

// The names the seal's resources prefer on every page; the same names keep
// the content that draws the seal the same, so pages share it.
constexpr char FormName[] = "/SealoraSeal";
constexpr char BlendName[] = "/SealoraMultiply";

using XRefTable = std::map<QPDFObjGen, QPDFXRefEntry>;

// Letter size, which viewers take for a page without a usable /MediaBox.
constexpr PdfBox DefaultMediaBox{0, 0, 612, 792};

[[noreturn]] void Refuse(const QString& english, const QString& japanese) {
    throw PdfStampError(Localized(english, japanese));
}

QString Quoted(const std::string& text) {
    return QuotedForMessage(QString::fromStdString(text), 120);
}

// Collects the writer's output into the bytes the caller stores, for a
// caller that gave no file to write to.
class ByteArrayPipeline : public Pipeline {
public:
    explicit ByteArrayPipeline(QByteArray& out) : Pipeline("sealora output", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t length) override {
        out_.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}

private:
    QByteArray& out_;
};

// Keeps at most a fixed number of bytes, then stops the stream: a
// compressed bomb in the metadata costs no more than that.
class CappedPipeline : public Pipeline {
public:
    struct Full {};
    explicit CappedPipeline(size_t limit = MaxMetadataBytes)
        : Pipeline("sealora capped", nullptr), limit_(limit) {}
    void write(unsigned char const* data, size_t length) override {
        if (bytes.size() + qsizetype(length) > qsizetype(limit_))
            throw Full{};
        bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}
    QByteArray bytes;

private:
    size_t limit_;
};

// --- Open ------------------------------------------------------------------

} // namespace

void CheckInputFile(const QString& path) {
    struct stat node {};
    if (::stat(NativeName(path).constData(), &node) != 0) {
        const int error = errno;
        if (error == ENOENT)
            Refuse(QStringLiteral("no such file"),
                   QStringLiteral("そのようなファイルはありません"));
        Refuse(QStringLiteral("cannot read: %1").arg(FileErrorReasonEnglish(error).toLower()),
               QStringLiteral("読み込めません（%1）").arg(FileErrorReason(error)));
    }
    if (!S_ISREG(node.st_mode))
        Refuse(QStringLiteral("not a regular file"),
               QStringLiteral("通常のファイルではありません"));
    if (node.st_size > MaxInputPdfSize)
        Refuse(QStringLiteral("cannot read: larger than %1 GB").arg(MaxInputPdfSize >> 30),
               QStringLiteral("読み込めません（%1 GB を超えています）").arg(MaxInputPdfSize >> 30));
}

namespace {

void OpenPdf(QPDF& pdf, const QString& path, const std::optional<QByteArray>& password) {
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(NativeName(path).constData(), password ? password->constData() : nullptr);
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) {
            if (!password)
                throw PdfPasswordError(
                    Localized(QStringLiteral("the file is encrypted: give its password with "
                                             "--password-file"),
                              QStringLiteral("ファイルは暗号化されています。--password-file "
                                             "でパスワードを渡してください")),
                    false);
            throw PdfPasswordError(Localized(QStringLiteral("the password is wrong"),
                                             QStringLiteral("パスワードが違います")),
                                   true);
        }
        Refuse(QStringLiteral("not a PDF file, or damaged beyond repair (%1)")
                   .arg(Quoted(error.getMessageDetail())),
               QStringLiteral("PDF ファイルではないか、修復できないほど壊れています（%1）")
                   .arg(Quoted(error.getMessageDetail())));
    }
}

// --- Check -----------------------------------------------------------------

// A signed file keeps its signatures only if its signed bytes stay as they
// are: such a file gets the seal as an annotation appended after them.
bool IsSigned(QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle perms = root.getKey("/Perms");
    if (perms.isDictionary() && (perms.hasKey("/DocMDP") || perms.hasKey("/UR3")))
        return true;
    QPDFObjectHandle acroForm = root.getKey("/AcroForm");
    if (!acroForm.isDictionary())
        return false;
    QPDFObjectHandle flags = acroForm.getKey("/SigFlags");
    if (flags.isInteger() && (flags.getIntValue() & 1) != 0)
        return true;
    QPDFAcroFormDocumentHelper form(pdf);
    for (QPDFFormFieldObjectHelper& field : form.getFormFields())
        if (field.getFieldType() == "/Sig" && !field.getValue().isNull())
            return true;
    return false;
}

} // namespace

// The changes a certifying signature allows: 1 none, 2 form filling and
// signing, 3 those and annotations; 0 when the file is not certified.
int CertifiedPermissions(QPDF& pdf) {
    // Looked up step by step: qpdf warns about a key asked of a non-dictionary,
    // and a warning here means a damaged file.
    QPDFObjectHandle perms = pdf.getRoot().getKey("/Perms");
    if (!perms.isDictionary() || !perms.hasKey("/DocMDP"))
        return 0;
    QPDFObjectHandle docMdp = perms.getKey("/DocMDP");
    const int permissions = docMdp.isDictionary() ? DocMdpPermissions(docMdp) : 0;
    // Certified all the same: what is unreadable counts as the default.
    return permissions != 0 ? permissions : 2;
}

int DocMdpPermissions(QPDFObjectHandle signature) {
    QPDFObjectHandle references = signature.getKey("/Reference");
    if (!references.isArray())
        return 0;
    for (QPDFObjectHandle& reference : references.getArrayAsVector())
        if (reference.isDictionary() &&
            reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP")) {
            QPDFObjectHandle params = reference.getKey("/TransformParams");
            QPDFObjectHandle p =
                params.isDictionary() ? params.getKey("/P") : QPDFObjectHandle::newNull();
            // The default, and what anything unreadable counts as.
            return p.isInteger() && p.getIntValue() >= 1 && p.getIntValue() <= 3
                       ? int(p.getIntValue())
                       : 2;
        }
    return 0;
}

namespace {

void RefuseUnstampableSigned(QPDF& pdf) {
    if (pdf.isEncrypted())
        Refuse(QStringLiteral("the file is signed and encrypted: a seal cannot be added to it "
                              "without breaking its signature, so it is left alone"),
               QStringLiteral("ファイルには電子署名があり暗号化されています。署名を壊さずに押印"
                              "できないため、変更しません"));
    const int permissions = CertifiedPermissions(pdf);
    if (permissions == 1 || permissions == 2)
        Refuse(QStringLiteral("the file is signed with a certification that allows no "
                              "annotations, so it is left alone"),
               QStringLiteral("ファイルの証明署名が注釈の追加を許していないため、変更しません"));
}

void RefuseLocked(QPDF& pdf) {
    if (pdf.isEncrypted() && !pdf.ownerPasswordMatched() && !pdf.allowModifyOther())
        throw PdfLockedError(Localized(
            QStringLiteral("the file's permissions forbid changes: give its owner password "
                           "with --password-file"),
            QStringLiteral("ファイルの権限で変更が禁止されています。--password-file "
                           "で所有者パスワードを渡してください")));
}

// The decompressed packet, or nullopt when it cannot be decoded.
std::optional<QByteArray> MetadataPacket(QPDFObjectHandle stream) {
    CappedPipeline packet;
    try {
        if (!stream.pipeStreamData(&packet, 0, qpdf_dl_generalized, true))
            return std::nullopt;
    } catch (const CappedPipeline::Full&) {
        Refuse(
            QStringLiteral("a metadata stream is larger than %1 MB decompressed")
                .arg(MaxMetadataBytes >> 20),
            QStringLiteral("メタデータが展開すると %1 MB を超えます").arg(MaxMetadataBytes >> 20));
    }
    return packet.bytes;
}

// Every stream that qpdf's writer would decompress, checked for its size.
void RefuseInflatingMetadata(QPDF& pdf) {
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Type").isNameAndEquals("/Metadata") &&
            object.getDict().hasKey("/Filter"))
            MetadataPacket(object);
}

} // namespace

ClaimedStandards Claims(QPDF& pdf) {
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    return ReadClaimedStandards(pdf, metadata.isStream() ? MetadataPacket(metadata)
                                                         : std::optional<QByteArray>());
}

// --- Make the form XObject ---------------------------------------------------

// The seal's form, and in `ink` the box its ink covers in the form's space.
QPDFObjectHandle MakeSealForm(QPDF& pdf, QPDF& sealPdf, const SealDrawing& seal,
                              DeviceColours colours, PdfBox& ink) {
    sealPdf.setSuppressWarnings(true);
    sealPdf.processMemoryFile("seal", seal.pdf.constData(), size_t(seal.pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(sealPdf).getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the seal's drawing has no page"),
               QStringLiteral("印影の図面にページがありません"));
    QPDFObjectHandle form = pdf.copyForeignObject(pages.front().getFormXObjectForPage());
    // The form's content comes out of qpdf decoded; the writer compresses
    // no stream, so the seal is compressed here, once for every page.
    const std::shared_ptr<Buffer> decoded = form.getStreamData(qpdf_dl_all);
    // Drawn in the colours of the device the file is made for.
    const std::string drawing = ConvertSealColours(
        std::string(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize()),
        form.getDict().getKey("/Resources"), colours);
    Pl_Buffer compressed("seal form");
    Pl_Flate deflate("seal form", &compressed, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(drawing.data()), drawing.size());
    deflate.finish();
    form.replaceStreamData(compressed.getBufferSharedPointer(),
                           QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    // The seal's page is within half a point of its drawing, which is to
    // scale from the top-left corner; the box must not cut its far edges.
    QPDFObjectHandle dict = form.getDict();
    const QPDFObjectHandle::Rectangle box = dict.getKey("/BBox").getArrayAsRectangle();
    const double width = seal.widthMm * PointsPerMm;
    const double height = seal.heightMm * PointsPerMm;
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                 box.llx, std::min(box.lly, box.ury - height),
                                 std::max(box.urx, box.llx + width), box.ury)));
    const QByteArray content = QByteArray::fromStdString(drawing);
    const PdfBox whole{box.llx, box.ury - height, box.llx + width, box.ury};
    const std::optional<PdfBox> painted = InkBoxOfContent(content);
    ink = painted ? Intersection(*painted, whole) : whole;
    if (ink.empty())
        ink = whole;
    return form;
}

namespace {

// --- Place it on a page -------------------------------------------------------

PdfBox BoxOf(QPDFObjectHandle rect) {
    if (!rect.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
    if (!std::isfinite(r.llx) || !std::isfinite(r.lly) || !std::isfinite(r.urx) ||
        !std::isfinite(r.ury))
        return {};
    return NormalizedBox(r.llx, r.lly, r.urx, r.ury);
}

PageView ReadPageView(QPDFPageObjectHelper& page) {
    PageView view;
    PdfBox media = BoxOf(page.getAttribute("/MediaBox", false));
    if (media.empty())
        media = DefaultMediaBox;
    const PdfBox crop = BoxOf(page.getAttribute("/CropBox", false));
    view.visible = crop.empty() ? media : Intersection(crop, media);
    if (view.visible.empty())
        view.visible = media;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    view.rotation = rotate.isInteger() ? NormalizedRotation(rotate.getIntValue()) : 0;
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    view.userUnit = unit.isNumber() ? SaneUserUnit(unit.getNumericValue()) : 1.0;
    return view;
}

// One seal, or one slice of it, on a page: its form, the matrix that puts
// the form on the page, and the part of the form that shows (in the form's
// own space), when not all of it does.
struct SealDraw {
    QPDFObjectHandle form;
    Affine matrix;
    std::optional<PdfBox> clip;
};

// The operators that draw one seal in a content stream whose resources name
// the form `formName` (and the blend `blendName`, when not empty).
std::string DrawOperators(const SealDraw& draw, const std::string& formName,
                          const std::string& blendName);

// What every stamped page shares: the blend, the q that opens the page's
// own content and the streams that close it and draw the seals.
struct Placement {
    QPDFObjectHandle blend; // uninitialized: drawn in the Normal blend mode
    bool artifact = false;  // marked so, for a tagged file
    QPDFObjectHandle open;
    std::map<std::string, QPDFObjectHandle> closers;
};

// The resource dictionary the page's content uses, the inherited one
// included: names added there serve every page that shares it.
QPDFObjectHandle PageResources(QPDFPageObjectHelper& page) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    return resources;
}

// The name under which `object` is in the `category` of `resources`: the
// preferred one unless something else holds it.
std::string ResourceName(QPDFObjectHandle resources, const char* category, const char* preferred,
                         QPDFObjectHandle object) {
    QPDFObjectHandle entries = resources.getKey(category);
    if (!entries.isDictionary()) {
        entries = QPDFObjectHandle::newDictionary();
        resources.replaceKey(category, entries);
    }
    QPDFObjectHandle held = entries.getKey(preferred);
    if (held.isIndirect() && held.getObjGen() == object.getObjGen())
        return preferred;
    std::string name = preferred;
    if (!held.isNull()) {
        int suffix = 1;
        name = resources.getUniqueResourceName(preferred, suffix);
    }
    entries.replaceKey(name, object);
    return name;
}

std::string Number(double value) {
    if (std::abs(value) < 5e-7)
        return "0";
    QByteArray text = QByteArray::number(value, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text.toStdString();
}

void RefuseDamagedPage(QPDFPageObjectHelper& page, int pageNumber) {
    if (!page.getObjectHandle().isDictionary())
        Refuse(QStringLiteral("page %1 is damaged beyond repair").arg(pageNumber),
               QStringLiteral("%1 ページ目が修復できないほど壊れています").arg(pageNumber));
}

} // namespace

// Where the seal's form goes on the page: the matrix from its space to the
// page's default user space. Refuses a seal that does not fit.
Affine SealPlacement(QPDFPageObjectHelper& page, int pageNumber, const SealDrawing& seal,
                     const SealPosition& position, QPDFObjectHandle form) {
    RefuseDamagedPage(page, pageNumber);
    const PageView view = ReadPageView(page);
    const SeenPoint topLeft =
        SealTopLeftSeen(view, position.x, position.y, seal.widthMm, seal.heightMm);
    if (!FitsOnPage(view, topLeft, seal.widthMm, seal.heightMm)) {
        const QString size = QStringLiteral("%1 x %2 mm")
                                 .arg(ViewWidthMm(view), 0, 'f', 1)
                                 .arg(ViewHeightMm(view), 0, 'f', 1);
        Refuse(QStringLiteral("the seal does not fit on page %1 (%2) at that place")
                   .arg(pageNumber)
                   .arg(size),
               QStringLiteral("その位置では印影が %1 ページ目（%2）に収まりません")
                   .arg(pageNumber)
                   .arg(size));
    }
    const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
    return SealMatrix(view, topLeft, box.llx, box.ury);
}

namespace {

// The q and Q of a page's own content: the Q it has beyond its q, which
// pop saves made before it, and the q it leaves open at its end.
struct SaveBalance {
    long long unopened = 0;
    long long unclosed = 0;
};

// Follows one content stream's q and Q into `balance`.
void ScanSaves(const std::shared_ptr<InputSource>& input, SaveBalance& balance) {
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "page content", true);
        if (token.getType() == QPDFTokenizer::tt_eof)
            return;
        if (token.isWord("q")) {
            ++balance.unclosed;
        } else if (token.isWord("Q")) {
            if (balance.unclosed > 0)
                --balance.unclosed;
            else
                ++balance.unopened;
        } else if (token.isWord("ID")) {
            // The image's data starts after the one white-space character
            // that follows ID; without its EI it runs to the end.
            char space = 0;
            input->read(&space, 1);
            tokenizer.expectInlineImage(input);
            if (tokenizer.readToken(input, "page content", true).getType() !=
                QPDFTokenizer::tt_inline_image)
                return;
        }
    }
}

// The page's own content read with qpdf's tokenizer (strings and inline
// images hold no operators). Each stream is tokenized by itself, as qpdf
// and viewers end a token at a stream's end. Content that does not decode
// or tokenize, or is too large to hold, counts as balanced.
SaveBalance PageSaveBalance(QPDFPageObjectHelper& page) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle& item : contents.getArrayAsVector())
            if (item.isStream())
                streams.push_back(item);
    SaveBalance balance;
    size_t left = MaxCountedContentBytes;
    for (QPDFObjectHandle& stream : streams) {
        CappedPipeline data(left);
        try {
            if (!stream.pipeStreamData(&data, 0, qpdf_dl_generalized, true))
                return {};
        } catch (const CappedPipeline::Full&) {
            return {};
        }
        left -= size_t(data.bytes.size());
        // Read in place, not copied.
        Buffer held(reinterpret_cast<unsigned char*>(data.bytes.data()), size_t(data.bytes.size()));
        try {
            ScanSaves(std::make_shared<BufferInputSource>("page content", &held), balance);
        } catch (const QPDFExc&) {
            return {};
        }
    }
    return balance;
}

// The q before the page's content, with one more for each Q the page has
// beyond its q, so that none of them pops the state the seal is drawn in.
QPDFObjectHandle Opener(QPDF& pdf, const SaveBalance& balance, const Placement& placement) {
    if (balance.unopened == 0)
        return placement.open;
    std::string open;
    for (long long n = 0; n <= balance.unopened; ++n)
        open += "q\n";
    return pdf.newStream(open);
}

std::string DrawOperators(const SealDraw& draw, const std::string& formName,
                          const std::string& blendName) {
    const Affine& m = draw.matrix;
    std::string operators = "q\n";
    if (!blendName.empty())
        operators += blendName + " gs\n";
    operators += Number(m.a) + ' ' + Number(m.b) + ' ' + Number(m.c) + ' ' + Number(m.d) + ' ' +
                 Number(m.e) + ' ' + Number(m.f) + " cm\n";
    if (draw.clip)
        operators += Number(draw.clip->left) + ' ' + Number(draw.clip->bottom) + ' ' +
                     Number(draw.clip->width()) + ' ' + Number(draw.clip->height()) + " re W n\n";
    return operators + formName + " Do\nQ\n";
}

void PlaceSeals(QPDF& pdf, QPDFPageObjectHelper& page, const std::vector<SealDraw>& draws,
                Placement& placement) {
    QPDFObjectHandle resources = PageResources(page);
    // The q the page leaves open are closed first, so that the next Q
    // restores the state before the page's content.
    const SaveBalance balance = PageSaveBalance(page);
    std::string draw = "\n";
    for (long long n = 0; n < balance.unclosed; ++n)
        draw += "Q\n";
    draw += "Q\n";
    // A tagged file's readers skip what is no part of its text.
    if (placement.artifact)
        draw += "/Artifact BMC\n";
    for (const SealDraw& seal : draws)
        draw +=
            DrawOperators(seal, ResourceName(resources, "/XObject", FormName, seal.form),
                          placement.blend.isInitialized()
                              ? ResourceName(resources, "/ExtGState", BlendName, placement.blend)
                              : std::string());
    if (placement.artifact)
        draw += "EMC\n";

    QPDFObjectHandle& closer = placement.closers[draw];
    if (!closer.isInitialized())
        closer = pdf.newStream(draw);
    page.addPageContents(Opener(pdf, balance, placement), true);
    page.addPageContents(closer, false);
}

// --- Or as an annotation, on a signed page -------------------------------------

// What every stamped page of a signed file shares: the blend, and the
// appearances that hold the seals' forms, one for each seal and way of
// turning and scaling it (pages of one size and rotation share one).
struct Annotating {
    QPDFObjectHandle blend; // uninitialized: drawn in the Normal blend mode
    std::map<std::pair<QPDFObjGen, std::string>, QPDFObjectHandle> appearances;
    std::vector<QPDFObjectHandle> changed;
    std::set<QPDFObjGen> changedIds;
};

// The appearance draws the form the way the page content would, turned and
// scaled by its /Matrix (a slice clipped in the form's space); the viewer
// moves it into the annotation's /Rect.
QPDFObjectHandle Appearance(QPDF& pdf, const SealDraw& draw, Annotating& annotating) {
    const Affine& m = draw.matrix;
    const std::string linear =
        Number(m.a) + ' ' + Number(m.b) + ' ' + Number(m.c) + ' ' + Number(m.d);
    std::string clip;
    if (draw.clip)
        clip = Number(draw.clip->left) + ' ' + Number(draw.clip->bottom) + ' ' +
               Number(draw.clip->width()) + ' ' + Number(draw.clip->height()) + " re W n\n";
    QPDFObjectHandle& appearance = annotating.appearances[{draw.form.getObjGen(), linear + clip}];
    if (appearance.isInitialized())
        return appearance;
    std::string content;
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (annotating.blend.isInitialized()) {
        content += std::string(BlendName) + " gs\n";
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary());
        resources.getKey("/ExtGState").replaceKey(BlendName, annotating.blend);
    }
    content += clip + std::string(FormName) + " Do\n";
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    resources.getKey("/XObject").replaceKey(FormName, draw.form);
    appearance = pdf.newStream(content);
    QPDFObjectHandle dict = appearance.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox",
                    draw.clip
                        ? QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                              draw.clip->left, draw.clip->bottom, draw.clip->right, draw.clip->top))
                        : QPDFObjectHandle(draw.form).getDict().getKey("/BBox").shallowCopy());
    dict.replaceKey("/Matrix", QPDFObjectHandle::parse("[" + linear + " 0 0]"));
    dict.replaceKey("/Resources", resources);
    return appearance;
}

void MarkChanged(QPDFObjectHandle object, Annotating& annotating) {
    if (annotating.changedIds.insert(object.getObjGen()).second)
        annotating.changed.push_back(object);
}

void AnnotateSeal(QPDF& pdf, QPDFPageObjectHelper& page, const SealDraw& draw,
                  Annotating& annotating) {
    const Affine& m = draw.matrix;
    QPDFObjectHandle::Rectangle box =
        QPDFObjectHandle(draw.form).getDict().getKey("/BBox").getArrayAsRectangle();
    if (draw.clip)
        box = {draw.clip->left, draw.clip->bottom, draw.clip->right, draw.clip->top};
    const double xs[] = {m.mapX(box.llx, box.lly), m.mapX(box.urx, box.lly),
                         m.mapX(box.llx, box.ury), m.mapX(box.urx, box.ury)};
    const double ys[] = {m.mapY(box.llx, box.lly), m.mapY(box.urx, box.lly),
                         m.mapY(box.llx, box.ury), m.mapY(box.urx, box.ury)};
    const std::string rect = "[" + Number(*std::min_element(xs, xs + 4)) + ' ' +
                             Number(*std::min_element(ys, ys + 4)) + ' ' +
                             Number(*std::max_element(xs, xs + 4)) + ' ' +
                             Number(*std::max_element(ys, ys + 4)) + "]";
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle annotation = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Stamp /Name /SealoraSeal /F 4 /Rect " + rect + " >>"));
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    annotation.getKey("/AP").replaceKey("/N", Appearance(pdf, draw, annotating));
    annotation.replaceKey("/P", pageObject);

    // An /Annots array of its own is rewritten by itself; otherwise the
    // page is, with the array in it.
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    if (annots.isArray() && annots.isIndirect()) {
        annots.appendItem(annotation);
        MarkChanged(annots, annotating);
        return;
    }
    if (annots.isArray())
        annots.appendItem(annotation);
    else
        pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));
    MarkChanged(pageObject, annotating);
}

// --- Write -------------------------------------------------------------------

// Written in the input's own layout: a linearized file stays linearized,
// object streams stay where they were and none is made for a file that had
// none, and the header keeps its version unless `minimumVersion` asks more.
void WritePdf(QPDF& pdf, Pipeline& out, const std::string& minimumVersion) {
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&out);
    writer.setLinearization(pdf.isLinearized());
    if (!minimumVersion.empty())
        writer.setMinimumPDFVersion(minimumVersion);
    // Streams pass through as they are (decrypted and encrypted again when
    // the file is encrypted): nothing of the input is decoded, and an
    // uncompressed stream is not compressed, which would change its bytes
    // and, for the short ones, make the file larger. Object streams are
    // compressed all the same.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
}

// The document to the caller's file, or into `result`'s bytes.
void Deliver(QPDF& pdf, const StampOptions& options, StampedPdf& result,
             const std::string& minimumVersion = {}) {
    if (options.outputFd < 0) {
        ByteArrayPipeline out(result.bytes);
        WritePdf(pdf, out, minimumVersion);
        return;
    }
    FilePipeline out(options.outputFd);
    WritePdf(pdf, out, minimumVersion);
    out.finish();
    out.check();
}

bool SameLayout(const XRefTable& a, const XRefTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.getType() == y.second.getType() &&
               (x.second.getType() == 1
                    ? x.second.getOffset() == y.second.getOffset()
                    : x.second.getObjStreamNumber() == y.second.getObjStreamNumber() &&
                          x.second.getObjStreamIndex() == y.second.getObjStreamIndex());
    });
}

// The forms of the seals, one for each use in the order given, the same for
// uses of the same drawing; the seals' own documents stay open as long as
// the forms copied from them are written.
struct SealForms {
    std::vector<std::unique_ptr<QPDF>> drawings;
    std::vector<QPDFObjectHandle> forms;
    std::vector<PdfBox> inks;
};

SealForms MakeSealForms(QPDF& pdf, const StampOptions& options, DeviceColours colours) {
    SealForms made;
    for (size_t i = 0; i < options.seals.size(); ++i) {
        const SealUse& use = options.seals[i];
        const auto same = std::find_if(
            options.seals.begin(), options.seals.begin() + qsizetype(i), [&](const SealUse& other) {
                return other.seal.pdf == use.seal.pdf && other.seal.widthMm == use.seal.widthMm &&
                       other.seal.heightMm == use.seal.heightMm;
            });
        if (same != options.seals.begin() + qsizetype(i)) {
            const size_t earlier = size_t(same - options.seals.begin());
            made.forms.push_back(made.forms[earlier]);
            made.inks.push_back(made.inks[earlier]);
            continue;
        }
        made.drawings.push_back(std::make_unique<QPDF>());
        PdfBox ink;
        made.forms.push_back(MakeSealForm(pdf, *made.drawings.back(), use.seal, colours, ink));
        made.inks.push_back(ink);
    }
    return made;
}

// Every seal's pages, checked against the document.
std::vector<std::vector<int>> ResolveSealPages(const StampOptions& options, int pageCount) {
    std::vector<std::vector<int>> resolved;
    for (const SealUse& use : options.seals) {
        long long asked = 0;
        std::optional<std::vector<int>> pages = ResolvePageList(use.pages, pageCount, &asked);
        if (!pages)
            Refuse(QStringLiteral("there is no page %1: the file has %2").arg(asked).arg(pageCount),
                   QStringLiteral("%1 ページ目はありません（全 %2 ページ）")
                       .arg(asked)
                       .arg(pageCount));
        resolved.push_back(std::move(*pages));
    }
    return resolved;
}

// What each page (by its number from 1) gets, in the order the seals are
// drawn.
using PageDraws = std::map<int, std::vector<SealDraw>>;

// The slices of a seal across pages, each with the part of the form that
// shows on its page.
void PlanAcross(std::vector<QPDFPageObjectHelper>& pages, const SealUse& use, QPDFObjectHandle form,
                const PdfBox& ink, const std::vector<int>& chosen, PageDraws& draws) {
    const std::vector<int> joined = JoinedPages(chosen, use.across->oddOnly);
    std::vector<PageView> views;
    for (int number : joined) {
        RefuseDamagedPage(pages[size_t(number - 1)], number);
        views.push_back(ReadPageView(pages[size_t(number - 1)]));
    }
    const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
    // The form's space in points, the slices' in millimetres from the
    // drawing's top-left corner, y downwards.
    const DrawingRect inkMm{(ink.left - box.llx) / PointsPerMm, (box.ury - ink.top) / PointsPerMm,
                            (ink.right - box.llx) / PointsPerMm,
                            (box.ury - ink.bottom) / PointsPerMm};
    SliceProblem problem;
    const std::optional<std::vector<SealSlice>> slices = SliceAcross(
        joined, views, *use.across, use.seal.widthMm, use.seal.heightMm, inkMm, &problem);
    if (!slices) {
        switch (problem.kind) {
        case SliceProblem::Kind::Share:
            Refuse(QStringLiteral("the share of a seal across pages on the first page must be "
                                  "more than 0 and less than 1"),
                   QStringLiteral("契印の前のページに掛かる割合は 0 より大きく 1 "
                                  "より小さくしてください"));
        case SliceProblem::Kind::TooFewPages:
            Refuse(QStringLiteral("a seal across pages needs at least two pages"),
                   QStringLiteral("契印には 2 ページ以上が必要です"));
        case SliceProblem::Kind::OffPage:
            Refuse(
                QStringLiteral("at that offset the seal across pages runs off page %1")
                    .arg(problem.page),
                QStringLiteral("その位置では契印が %1 ページ目からはみ出します").arg(problem.page));
        }
    }
    for (const SealSlice& slice : *slices) {
        const PageView& view =
            views[size_t(std::find(joined.begin(), joined.end(), slice.page) - joined.begin())];
        const PdfBox shown{
            box.llx + slice.shown.left * PointsPerMm, box.ury - slice.shown.bottom * PointsPerMm,
            box.llx + slice.shown.right * PointsPerMm, box.ury - slice.shown.top * PointsPerMm};
        draws[slice.page].push_back(
            {form, SealMatrix(view, slice.topLeft, box.llx, box.ury), shown});
    }
}

PageDraws PlanDraws(std::vector<QPDFPageObjectHelper>& pages, const StampOptions& options,
                    const SealForms& made, const std::vector<std::vector<int>>& resolved) {
    PageDraws draws;
    for (size_t i = 0; i < options.seals.size(); ++i) {
        const SealUse& use = options.seals[i];
        if (use.across) {
            PlanAcross(pages, use, made.forms[i], made.inks[i], resolved[i], draws);
            continue;
        }
        for (int number : resolved[i])
            draws[number].push_back({made.forms[i],
                                     SealPlacement(pages[size_t(number - 1)], number, use.seal,
                                                   use.position, made.forms[i]),
                                     std::nullopt});
    }
    return draws;
}

// One line for each page to be stamped that already carries a seal of ours.
QStringList SealedWarnings(std::vector<QPDFPageObjectHelper>& pages, const PageDraws& planned) {
    QStringList warnings;
    for (const auto& [number, draws] : planned)
        if (CarriesOurSeal(pages[size_t(number - 1)]))
            warnings << Localized(
                QStringLiteral("warning: page %1 already carries a seal").arg(number),
                QStringLiteral("警告: %1 ページ目にはすでに印影があります").arg(number));
    return warnings;
}

// `normal`: the file allows no blend mode, and the seal covers what lies
// under it.
QPDFObjectHandle MakeBlend(QPDF& pdf, bool normal) {
    if (normal)
        return {};
    return pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /BM /Multiply >>"));
}

// Where the seal is drawn in the Normal blend mode it hides the page's text
// under it; the user is told which pages that happens on.
void WarnOfHiddenText(QPDFPageObjectHelper& page, int number, const std::vector<SealDraw>& draws,
                      StampedPdf& result) {
    std::vector<PdfBox> boxes;
    for (const SealDraw& draw : draws) {
        const QPDFObjectHandle::Rectangle r =
            draw.clip ? QPDFObjectHandle::Rectangle(draw.clip->left, draw.clip->bottom,
                                                    draw.clip->right, draw.clip->top)
                      : QPDFObjectHandle(draw.form).getDict().getKey("/BBox").getArrayAsRectangle();
        const Affine& m = draw.matrix;
        const double xs[] = {m.mapX(r.llx, r.lly), m.mapX(r.urx, r.lly), m.mapX(r.llx, r.ury),
                             m.mapX(r.urx, r.ury)};
        const double ys[] = {m.mapY(r.llx, r.lly), m.mapY(r.urx, r.lly), m.mapY(r.llx, r.ury),
                             m.mapY(r.urx, r.ury)};
        boxes.push_back({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                         *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
    }
    if (TextStartsInside(page, boxes, MaxCountedContentBytes))
        result.warnings << Localized(
            QStringLiteral("warning: on page %1 the seal hides the text under it (the file's "
                           "standard does not allow transparency)")
                .arg(number),
            QStringLiteral("警告: %1 ページ目では印影の下の文字が隠れます（このファイルの規格は"
                           "透過を許しません）")
                .arg(number));
}

// `openWarnings`: how many warnings qpdf gave while opening the file, and
// `layout` its cross-reference table then.
StampedPdf StampSigned(QPDF& pdf, const QString& inputPath, const StampOptions& options,
                       std::vector<QPDFPageObjectHelper>& pages,
                       const std::vector<std::vector<int>>& resolved, size_t openWarnings,
                       const XRefTable& layout) {
    RefuseUnstampableSigned(pdf);
    const ClaimedStandards claims = Claims(pdf);
    const SealForms made = MakeSealForms(pdf, options, claims.colours);
    Annotating annotating;
    // An update cannot raise the signed header, so an older file keeps it
    // and gets no blend mode.
    const bool normal = claims.forbidsTransparency() || claims.before14;
    annotating.blend = MakeBlend(pdf, normal);
    const PageDraws planned = PlanDraws(pages, options, made, resolved);
    StampedPdf result;
    result.warnings = SealedWarnings(pages, planned);
    for (auto& [number, draws] : planned) {
        if (normal)
            WarnOfHiddenText(pages[size_t(number - 1)], number, draws, result);
        for (const SealDraw& draw : draws)
            AnnotateSeal(pdf, pages[size_t(number - 1)], draw, annotating);
    }
    const OriginalFile original(inputPath);
    // An update is only good on top of the file as it is, not on one that
    // qpdf had to repair, on opening or later on. Its other warnings (such
    // as about the form's structure) are no damage to the file's layout.
    const auto refuseDamaged = [](const std::string& detail) {
        Refuse(QStringLiteral("the file is signed and damaged (%1): a seal would break its "
                              "signature, so it is left alone")
                   .arg(Quoted(detail)),
               QStringLiteral("ファイルには電子署名があり、壊れています（%1）。押印すると署名が"
                              "無効になるため、変更しません")
                   .arg(Quoted(detail)));
    };
    const auto refuseRepaired = [&] {
        const std::vector<QPDFExc> warnings = pdf.getWarnings();
        if (openWarnings > 0)
            refuseDamaged(warnings.front().getMessageDetail());
        if (!SameLayout(pdf.getXRefTable(), layout))
            refuseDamaged(warnings.empty() ? std::string("cross-reference table rebuilt")
                                           : warnings.back().getMessageDetail());
    };
    refuseRepaired();
    QByteArray update;
    try {
        update = IncrementalUpdate(
            pdf, original.size(),
            [&](qint64 offset, qint64 length) { return original.read(offset, length); },
            annotating.changed);
    } catch (const std::runtime_error& error) {
        refuseDamaged(error.what());
    }
    refuseRepaired();
    if (options.outputFd >= 0) {
        original.copyTo(options.outputFd);
        WriteAllTo(options.outputFd, update);
    } else {
        result.bytes = original.readAll() + update;
    }
    return result;
}

StampedPdf Stamp(const QString& inputPath, const StampOptions& options) {
    CheckInputFile(inputPath);
    QPDF pdf;
    OpenPdf(pdf, inputPath, options.password);
    const size_t openWarnings = pdf.numWarnings();
    const XRefTable layout = pdf.getXRefTable();
    const bool signedFile = IsSigned(pdf);
    if (!signedFile) {
        RefuseLocked(pdf);
        RefuseInflatingMetadata(pdf);
    }

    QPDFPageDocumentHelper document(pdf);
    std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the file has no pages"),
               QStringLiteral("ファイルにページがありません"));
    if (options.seals.empty())
        Refuse(QStringLiteral("no seal is given"), QStringLiteral("印影が指定されていません"));
    const std::vector<std::vector<int>> resolved = ResolveSealPages(options, int(pages.size()));
    if (signedFile)
        return StampSigned(pdf, inputPath, options, pages, resolved, openWarnings, layout);

    const ClaimedStandards claims = Claims(pdf);
    const SealForms made = MakeSealForms(pdf, options, claims.colours);
    Placement placement;
    // A file below PDF 1.4 that claims no standard is raised to 1.4, the
    // first version with blend modes, so that the seal keeps the look of
    // ink on paper; a standard that forbids transparency also pins the
    // version, so such a file keeps its header and the Normal blend.
    const bool normal = claims.forbidsTransparency();
    placement.blend = MakeBlend(pdf, normal);
    placement.artifact = claims.tagged;
    placement.open = pdf.newStream("q\n");
    const PageDraws planned = PlanDraws(pages, options, made, resolved);
    StampedPdf result;
    result.warnings = SealedWarnings(pages, planned);
    for (auto& [number, draws] : planned) {
        if (normal)
            WarnOfHiddenText(pages[size_t(number - 1)], number, draws, result);
        PlaceSeals(pdf, pages[size_t(number - 1)], draws, placement);
    }

    Deliver(pdf, options, result, !normal && claims.before14 ? "1.4" : "");
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    if (!warnings.empty())
        result.warnings << Localized(
            QStringLiteral("warning: the file is damaged (%1); it was repaired and written out "
                           "whole")
                .arg(Quoted(warnings.front().getMessageDetail())),
            QStringLiteral("警告: ファイルが壊れていたため（%1）、修復して全体を書き直しました")
                .arg(Quoted(warnings.front().getMessageDetail())));
    return result;
}

// Any failure of `work` as one PdfStampError.
template <typename Work> auto Bounded(Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const PdfStampError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Refuse(QStringLiteral("not enough memory"), QStringLiteral("メモリが足りません"));
    } catch (const QPDFExc& error) {
        Refuse(QStringLiteral("damaged beyond repair (%1)").arg(Quoted(error.getMessageDetail())),
               QStringLiteral("修復できないほど壊れています（%1）")
                   .arg(Quoted(error.getMessageDetail())));
    } catch (const std::exception& error) {
        Refuse(QStringLiteral("damaged beyond repair (%1)").arg(Quoted(error.what())),
               QStringLiteral("修復できないほど壊れています（%1）").arg(Quoted(error.what())));
    }
}

PdfOutline Outline(const QString& inputPath, const std::optional<QByteArray>& password) {
    CheckInputFile(inputPath);
    QPDF pdf;
    OpenPdf(pdf, inputPath, password);
    // A viewer inflates the metadata whether the file is signed or not.
    RefuseInflatingMetadata(pdf);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the file has no pages"),
               QStringLiteral("ファイルにページがありません"));
    PdfOutline outline;
    outline.pages.reserve(pages.size());
    for (QPDFPageObjectHelper& page : pages) {
        if (!page.getObjectHandle().isDictionary())
            Refuse(QStringLiteral("page %1 is damaged beyond repair").arg(outline.pages.size() + 1),
                   QStringLiteral("%1 ページ目が修復できないほど壊れています")
                       .arg(outline.pages.size() + 1));
        outline.pages.push_back(ReadPageView(page));
    }
    outline.sealedPages = SealedPages(pages);
    return outline;
}

} // namespace

bool ClaimsPdfA1(const QByteArray& xmp) {
    // As an attribute (pdfaid:part="1") or as an element (<pdfaid:part>1<).
    static const QRegularExpression part(
        QStringLiteral(R"(pdfaid:part\s*(=\s*["']\s*1\s*["']|>\s*1\s*<))"));
    return part.match(QString::fromUtf8(xmp)).hasMatch();
}

StampedPdf StampSealOntoPdf(const QString& inputPath, const StampOptions& options) {
    return Bounded([&] { return Stamp(inputPath, options); });
}

PdfOutline ReadPdfOutline(const QString& inputPath, const std::optional<QByteArray>& password) {
    return Bounded([&] { return Outline(inputPath, password); });
}

} // namespace sealora::pdf
