#include "seal_onto_pdf.h"
#include "seal_form.h"

#include "file_error.h"
#include "incremental_update.h"
#include "message_language.h"
#include "native_name.h"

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

// Collects the writer's output straight into the bytes the caller stores,
// with no second copy of the whole file.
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
    QPDFObjectHandle references =
        docMdp.isDictionary() ? docMdp.getKey("/Reference") : QPDFObjectHandle::newNull();
    if (references.isArray())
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
    return 2;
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
        Refuse(QStringLiteral("the file's permissions forbid changes: give its owner password "
                              "with --password-file"),
               QStringLiteral("ファイルの権限で変更が禁止されています。--password-file "
                              "で所有者パスワードを渡してください"));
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

bool IsPdfA1(QPDF& pdf) {
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return false;
    const std::optional<QByteArray> packet = MetadataPacket(metadata);
    return packet && ClaimsPdfA1(*packet);
}

// --- Make the form XObject ---------------------------------------------------

QPDFObjectHandle MakeSealForm(QPDF& pdf, QPDF& sealPdf, const SealDrawing& seal) {
    sealPdf.setSuppressWarnings(true);
    sealPdf.processMemoryFile("seal", seal.pdf.constData(), size_t(seal.pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(sealPdf).getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the seal's drawing has no page"),
               QStringLiteral("印影の図面にページがありません"));
    QPDFObjectHandle form = pdf.copyForeignObject(pages.front().getFormXObjectForPage());
    // The form's content comes out of qpdf decoded; the writer compresses
    // no stream, so the seal is compressed here, once for every page.
    const std::shared_ptr<Buffer> drawing = form.getStreamData(qpdf_dl_all);
    Pl_Buffer compressed("seal form");
    Pl_Flate deflate("seal form", &compressed, Pl_Flate::a_deflate);
    deflate.write(drawing->getBuffer(), drawing->getSize());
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

// What every stamped page shares: the form, the blend, the q that opens the
// page's own content and the streams that close it and draw the seal.
struct Placement {
    QPDFObjectHandle form;
    QPDFObjectHandle blend; // uninitialized: drawn in the Normal blend mode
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

} // namespace

// Where the seal's form goes on the page: the matrix from its space to the
// page's default user space. Refuses a seal that does not fit.
Affine SealPlacement(QPDFPageObjectHelper& page, int pageNumber, const SealDrawing& seal,
                     const SealPosition& position, QPDFObjectHandle form) {
    if (!page.getObjectHandle().isDictionary())
        Refuse(QStringLiteral("page %1 is damaged beyond repair").arg(pageNumber),
               QStringLiteral("%1 ページ目が修復できないほど壊れています").arg(pageNumber));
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

void PlaceSeal(QPDF& pdf, QPDFPageObjectHelper& page, int pageNumber, const SealDrawing& seal,
               const SealPosition& position, Placement& placement) {
    const Affine m = SealPlacement(page, pageNumber, seal, position, placement.form);

    QPDFObjectHandle resources = PageResources(page);
    // The q the page leaves open are closed first, so that the next Q
    // restores the state before the page's content.
    const SaveBalance balance = PageSaveBalance(page);
    std::string draw = "\n";
    for (long long n = 0; n < balance.unclosed; ++n)
        draw += "Q\n";
    draw += "Q\nq\n";
    if (placement.blend.isInitialized())
        draw += ResourceName(resources, "/ExtGState", BlendName, placement.blend) + " gs\n";
    draw += Number(m.a) + ' ' + Number(m.b) + ' ' + Number(m.c) + ' ' + Number(m.d) + ' ' +
            Number(m.e) + ' ' + Number(m.f) + " cm\n";
    draw += ResourceName(resources, "/XObject", FormName, placement.form) + " Do\nQ\n";

    QPDFObjectHandle& closer = placement.closers[draw];
    if (!closer.isInitialized())
        closer = pdf.newStream(draw);
    page.addPageContents(Opener(pdf, balance, placement), true);
    page.addPageContents(closer, false);
}

// --- Or as an annotation, on a signed page -------------------------------------

// What every stamped page of a signed file shares: the seal's form, the
// blend, and the appearances that hold them, one for each way of turning
// and scaling the seal (pages of one size and rotation share one).
struct Annotating {
    QPDFObjectHandle form;
    QPDFObjectHandle blend; // uninitialized: drawn in the Normal blend mode
    std::map<std::string, QPDFObjectHandle> appearances;
    std::vector<QPDFObjectHandle> changed;
    std::set<QPDFObjGen> changedIds;
};

// The appearance draws the form the way the page content would, turned and
// scaled by its /Matrix; the viewer moves it into the annotation's /Rect.
QPDFObjectHandle Appearance(QPDF& pdf, const Affine& m, Annotating& annotating) {
    const std::string linear =
        Number(m.a) + ' ' + Number(m.b) + ' ' + Number(m.c) + ' ' + Number(m.d);
    QPDFObjectHandle& appearance = annotating.appearances[linear];
    if (appearance.isInitialized())
        return appearance;
    std::string content;
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (annotating.blend.isInitialized()) {
        content += std::string(BlendName) + " gs\n";
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary());
        resources.getKey("/ExtGState").replaceKey(BlendName, annotating.blend);
    }
    content += std::string(FormName) + " Do\n";
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    resources.getKey("/XObject").replaceKey(FormName, annotating.form);
    appearance = pdf.newStream(content);
    QPDFObjectHandle dict = appearance.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", annotating.form.getDict().getKey("/BBox").shallowCopy());
    dict.replaceKey("/Matrix", QPDFObjectHandle::parse("[" + linear + " 0 0]"));
    dict.replaceKey("/Resources", resources);
    return appearance;
}

void MarkChanged(QPDFObjectHandle object, Annotating& annotating) {
    if (annotating.changedIds.insert(object.getObjGen()).second)
        annotating.changed.push_back(object);
}

void AnnotateSeal(QPDF& pdf, QPDFPageObjectHelper& page, int pageNumber, const SealDrawing& seal,
                  const SealPosition& position, Annotating& annotating) {
    const Affine m = SealPlacement(page, pageNumber, seal, position, annotating.form);
    const QPDFObjectHandle::Rectangle box =
        annotating.form.getDict().getKey("/BBox").getArrayAsRectangle();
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
    annotation.getKey("/AP").replaceKey("/N", Appearance(pdf, m, annotating));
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

// How much a stamped file may grow before it is written again with its
// objects packed into object streams.
constexpr qint64 MaxGrowth = 15 * 1024;

enum class ObjectStreams { Keep, Generate };

QByteArray WritePdf(QPDF& pdf, ObjectStreams objectStreams = ObjectStreams::Keep) {
    QByteArray bytes;
    ByteArrayPipeline out(bytes);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&out);
    if (objectStreams == ObjectStreams::Generate)
        writer.setObjectStreamMode(qpdf_o_generate);
    // Streams pass through as they are (decrypted and encrypted again when
    // the file is encrypted): nothing of the input is decoded, and an
    // uncompressed stream is not compressed, which would change its bytes
    // and, for the short ones, make the file larger. Object streams are
    // compressed all the same.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    return bytes;
}

QByteArray ReadWhole(const QString& path) {
    // Opened by the name's own bytes, which QFile would not keep.
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = fd < 0 ? FileErrorReasonEnglish(errno) : file.errorString();
        if (fd >= 0)
            ::close(fd);
        Refuse(QStringLiteral("cannot read: %1").arg(reason),
               QStringLiteral("読み込めません（%1）").arg(reason));
    }
    return file.readAll();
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

// `openWarnings`: how many warnings qpdf gave while opening the file, and
// `layout` its cross-reference table then.
StampedPdf StampSigned(QPDF& pdf, const QString& inputPath, const SealDrawing& seal,
                       const StampOptions& options, std::vector<QPDFPageObjectHelper>& pages,
                       PageSpan span, size_t openWarnings, const XRefTable& layout) {
    RefuseUnstampableSigned(pdf);
    QPDF sealPdf;
    Annotating annotating;
    annotating.form = MakeSealForm(pdf, sealPdf, seal);
    if (!IsPdfA1(pdf))
        annotating.blend =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /BM /Multiply >>"));
    for (int number = span.first; number <= span.last; ++number)
        AnnotateSeal(pdf, pages[size_t(number - 1)], number, seal, options.position, annotating);
    const QByteArray original = ReadWhole(inputPath);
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
    StampedPdf result;
    try {
        result.bytes = AppendIncrementalUpdate(pdf, original, annotating.changed);
    } catch (const std::runtime_error& error) {
        refuseDamaged(error.what());
    }
    refuseRepaired();
    return result;
}

StampedPdf Stamp(const QString& inputPath, const SealDrawing& seal, const StampOptions& options) {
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
    const std::optional<PageSpan> span = ResolvePages(options.pages, int(pages.size()));
    if (!span) {
        const long long asked = options.pages.last;
        Refuse(
            QStringLiteral("there is no page %1: the file has %2").arg(asked).arg(pages.size()),
            QStringLiteral("%1 ページ目はありません（全 %2 ページ）").arg(asked).arg(pages.size()));
    }
    if (signedFile)
        return StampSigned(pdf, inputPath, seal, options, pages, *span, openWarnings, layout);

    QPDF sealPdf;
    Placement placement;
    placement.form = MakeSealForm(pdf, sealPdf, seal);
    if (!IsPdfA1(pdf))
        placement.blend =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /BM /Multiply >>"));
    placement.open = pdf.newStream("q\n");
    for (int number = span->first; number <= span->last; ++number)
        PlaceSeal(pdf, pages[size_t(number - 1)], number, seal, options.position, placement);

    StampedPdf result;
    result.bytes = WritePdf(pdf);
    // With a classic cross-reference table every stamped page's dictionary
    // is written out again, its content list two references longer: on a
    // long document that adds up. Packed into object streams the same file
    // is smaller; PDF/A-1 forbids them, so such a file keeps its layout.
    struct stat input {};
    const qint64 inputSize =
        ::stat(NativeName(inputPath).constData(), &input) == 0 ? qint64(input.st_size) : 0;
    if (result.bytes.size() - inputSize > MaxGrowth && !IsPdfA1(pdf)) {
        QByteArray packed = WritePdf(pdf, ObjectStreams::Generate);
        if (packed.size() < result.bytes.size())
            result.bytes = std::move(packed);
    }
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
    return outline;
}

} // namespace

bool ClaimsPdfA1(const QByteArray& xmp) {
    // As an attribute (pdfaid:part="1") or as an element (<pdfaid:part>1<).
    static const QRegularExpression part(
        QStringLiteral(R"(pdfaid:part\s*(=\s*["']\s*1\s*["']|>\s*1\s*<))"));
    return part.match(QString::fromUtf8(xmp)).hasMatch();
}

StampedPdf StampSealOntoPdf(const QString& inputPath, const SealDrawing& seal,
                            const StampOptions& options) {
    return Bounded([&] { return Stamp(inputPath, seal, options); });
}

PdfOutline ReadPdfOutline(const QString& inputPath, const std::optional<QByteArray>& password) {
    return Bounded([&] { return Outline(inputPath, password); });
}

} // namespace sealora::pdf
