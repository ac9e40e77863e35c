/*
 * Adds a visible signature, an invisible document timestamp or validation data to a PDF, each as
 * an incremental update behind the bytes already there. A public call runs inside Bounded, which
 * shapes the errors, and OnTopOf, which opens the bytes and may repeat the work on a repaired
 * copy. The work edits qpdf's objects in memory and notes the touched ones in a Changes list, from
 * which the update is written. For signatures and timestamps the update is first written with a
 * placeholder range and a zero-filled hole; the range is then set, the rest hashed, and the
 * signer's answer put into the hole.
 */
#include "pdf_signature.h"

#include "file_error.h"
#include "incremental_update.h"
#include "message_language.h"
#include "native_name.h"
#include "seal_form.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {

// The placeholder's numbers are as wide as any real offset, so that the
// real ByteRange replaces them in place, padded with spaces.
constexpr char ByteRangePlaceholder[] = "[0 9999999999 9999999999 9999999999]";

// Each name is used twice in Appearance, as an operand in the content and as a key in the
// resources; the two must match or the viewer finds nothing to draw.
constexpr char FormName[] = "/SealoraSeal";
constexpr char BlendName[] = "/SealoraMultiply";

// A CMS may be larger than its estimate this many times before the
// signing gives up; each try makes room for the last one's size.
constexpr int MaxSignTries = 3;

// Streams of the existing /DSS are read to compare them only up to this.
constexpr size_t MaxComparedDssStream = 8 * 1024 * 1024;

[[noreturn]] void Refuse(const QString& english, const QString& japanese) {
    throw PdfStampError(Localized(english, japanese));
}

QString Quoted(const std::string& text) {
    return QuotedForMessage(QString::fromStdString(text), 120);
}

[[noreturn]] void RefuseEncrypted() {
    Refuse(QStringLiteral("the file is encrypted: it cannot be signed. Save it without "
                          "encryption first"),
           QStringLiteral("ファイルが暗号化されているため、署名できません。暗号化を解除して"
                          "保存してから署名してください"));
}

// Fixed notation, as PDF numbers have no exponent form. Values that would round to zero are caught
// first, so "-0" never appears. Zeros are cut only down to the point: 12.5 gives "12.5", and 100
// gives "100." and then "100".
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

QByteArray ReadInput(const QString& path) {
    CheckInputFile(path);
    const QByteArray name = NativeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // Saved before close, which may change errno. QFile takes over the descriptor only when
        // its open succeeds, so after a failure it is closed by hand.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        Refuse(QStringLiteral("cannot read: %1").arg(FileErrorReasonEnglish(error).toLower()),
               QStringLiteral("読み込めません（%1）").arg(FileErrorReason(error)));
    }
    return file.readAll();
}

// qpdf reads `bytes` in place: they outlive the QPDF.
void Open(QPDF& pdf, const QByteArray& bytes) {
    if (bytes.size() > MaxInputPdfSize)
        Refuse(QStringLiteral("cannot read: larger than %1 GB").arg(MaxInputPdfSize >> 30),
               QStringLiteral("読み込めません（%1 GB を超えています）").arg(MaxInputPdfSize >> 30));
    // Only stops qpdf from printing its warnings. They are still collected, and OnTopOf relies on
    // their count to detect a repaired file.
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile("input", bytes.constData(), size_t(bytes.size()));
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password)
            RefuseEncrypted();
        Refuse(QStringLiteral("not a PDF file, or damaged beyond repair (%1)")
                   .arg(Quoted(error.getMessageDetail())),
               QStringLiteral("PDF ファイルではないか、修復できないほど壊れています（%1）")
                   .arg(Quoted(error.getMessageDetail())));
    }
    // A file encrypted with an empty user password opens without a password error, so it has to be
    // caught here.
    if (pdf.isEncrypted())
        RefuseEncrypted();
}

// As the stamp decides it: a certification, the form's SignaturesExist
// flag, or a signature field with a value.
bool HasSignatures(QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle perms = root.getKey("/Perms");
    if (perms.isDictionary() && perms.hasKey("/DocMDP"))
        return true;
    QPDFObjectHandle form = root.getKey("/AcroForm");
    // Without a form dictionary `flags` is just the form's own value, normally null, and the
    // integer test below passes over it.
    QPDFObjectHandle flags = form.isDictionary() ? form.getKey("/SigFlags") : form;
    if (flags.isInteger() && (flags.getIntValue() & 1) != 0)
        return true;
    // A signature field without a value is only a place left for signing and does not count.
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields())
        if (field.getFieldType() == "/Sig" && field.getValue().isDictionary())
            return true;
    return false;
}

// The last stage of a qpdf pipeline, collecting what the writer produces. It has no next stage and
// keeps only a reference, so the array must outlive it.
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

// The whole file written out by qpdf, as it repaired it.
QByteArray WrittenWhole(const QByteArray& bytes) {
    QPDF pdf;
    Open(pdf, bytes);
    QByteArray out;
    ByteArrayPipeline pipeline(out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    // Together with the next setting this leaves stream data encoded as it was; only the structure
    // around the streams is written anew.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    return out;
}

// Runs `build` on the file as it is. An update is only good on top of the
// file as qpdf read it without repair: a damaged signed file is refused,
// since its repair would break the signatures; a damaged unsigned one is
// written out whole first, and the update goes on top of that.
template <typename Build> QByteArray OnTopOf(const QByteArray& input, Build build) {
    QByteArray base = input;
    // Two rounds at most: the bytes as given, then, for an unsigned file, the rewritten ones. A
    // second round that still meets damage ends in a refusal.
    for (int attempt = 0;; ++attempt) {
        QPDF pdf;
        Open(pdf, base);
        if (pdf.numWarnings() == 0) {
            QByteArray out;
            try {
                // qpdf reads objects only when they are needed, so damage may first show while
                // `build` runs. That is why the warnings are counted again below and the result is
                // dropped if there are any. `build`, and a signer within it, may therefore run
                // once more on the rewritten file.
                out = build(pdf, base);
            } catch (const std::runtime_error& error) {
                // From the incremental writer: the file's end cannot be
                // appended to.
                if (dynamic_cast<const QPDFExc*>(&error) != nullptr)
                    throw;
                // Recorded as a warning so that an end of file that cannot be appended to takes
                // the same path as other damage: refused when signed, rewritten when not.
                pdf.warn(QPDFExc(qpdf_e_damaged_pdf, "input", "", 0, error.what()));
            }
            if (pdf.numWarnings() == 0)
                return out;
        }
        // getWarnings also empties qpdf's list, so the text is fetched once and copied before
        // anything else is asked of the document.
        const std::string detail = pdf.getWarnings().front().getMessageDetail();
        if (HasSignatures(pdf))
            Refuse(QStringLiteral("the file is signed and damaged (%1): anything added would "
                                  "break its signatures, so it is left alone")
                       .arg(Quoted(detail)),
                   QStringLiteral("ファイルには電子署名があり、壊れています（%1）。追加すると署名が"
                                  "無効になるため、変更しません")
                       .arg(Quoted(detail)));
        if (attempt > 0)
            Refuse(
                QStringLiteral("the file is damaged beyond repair (%1)").arg(Quoted(detail)),
                QStringLiteral("ファイルが修復できないほど壊れています（%1）").arg(Quoted(detail)));
        base = WrittenWhole(base);
    }
}

// The objects an update rewrites, each once.
class Changes {
public:
    // Objects are told apart by number and generation, so several handles to one object count
    // once. Direct objects all share the id 0 0, and a second one would be lost; mark only
    // indirect objects.
    void mark(QPDFObjectHandle object) {
        if (ids_.insert(object.getObjGen()).second)
            objects.push_back(object);
    }
    std::vector<QPDFObjectHandle> objects;

private:
    std::set<QPDFObjGen> ids_;
};

// A changed object is written by the update itself when it is an indirect
// object of its own; otherwise (false) the object it sits in must be.
bool MarkIfIndirect(QPDFObjectHandle object, Changes& changes) {
    if (!object.isIndirect())
        return false;
    changes.mark(object);
    return true;
}

// The catalog's dictionary under `key`, made when missing; marked as
// changed with whatever holds it.
QPDFObjectHandle CatalogDictionary(QPDF& pdf, const char* key, Changes& changes,
                                   bool indirect = false) {
    // The returned handle shares its object with the document, so edits made after the marking
    // still reach the update, which is written later. The catalog is marked only when the
    // dictionary is missing or sits directly inside it; an indirect dictionary is rewritten alone.
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle dict = root.getKey(key);
    if (!dict.isDictionary()) {
        dict = QPDFObjectHandle::newDictionary();
        if (indirect)
            dict = pdf.makeIndirectObject(dict);
        root.replaceKey(key, dict);
        changes.mark(root);
    } else if (!MarkIfIndirect(dict, changes)) {
        if (indirect) {
            // The direct dictionary moves into an object of its own. The catalog must then be
            // rewritten too, as it now holds a reference instead of the dictionary.
            dict = pdf.makeIndirectObject(dict.shallowCopy());
            root.replaceKey(key, dict);
        }
        changes.mark(root);
    }
    return dict;
}

// Full names, with the parents' names joined by dots. The new field has no parent, so its plain
// name can be compared with them directly.
std::set<std::string> FieldNames(QPDF& pdf) {
    std::set<std::string> names;
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields())
        names.insert(field.getFullyQualifiedName());
    return names;
}

std::string UnusedFieldName(QPDF& pdf, const QString& wanted, const char* stem) {
    const std::set<std::string> names = FieldNames(pdf);
    // A name that was asked for is never altered: if it is taken, the work is refused. Without
    // one, numbers are tried from 1, so with "Signature1" taken the result is "Signature2".
    if (!wanted.isEmpty()) {
        const std::string name = wanted.toStdString();
        if (names.count(name))
            Refuse(QStringLiteral("the file already has a field named %1")
                       .arg(QuotedForMessage(wanted, 120)),
                   QStringLiteral("ファイルには既に %1 という名前のフィールドがあります")
                       .arg(QuotedForMessage(wanted, 120)));
        return name;
    }
    for (int n = 1;; ++n) {
        const std::string name = stem + std::to_string(n);
        if (!names.count(name))
            return name;
    }
}

// The new field, also its own widget, in the form's /Fields and on the
// page's /Annots.
void AddField(QPDF& pdf, QPDFObjectHandle field, QPDFPageObjectHelper& page, Changes& changes) {
    QPDFObjectHandle form = CatalogDictionary(pdf, "/AcroForm", changes);
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (fields.isArray()) {
        fields.appendItem(field);
        // The result can be ignored: an array that is not indirect lies inside the form, which
        // CatalogDictionary has already seen to.
        MarkIfIndirect(fields, changes);
    } else {
        form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    }
    QPDFObjectHandle flags = form.getKey("/SigFlags");
    // Sets bit 1, signatures exist, and bit 2, append only, and keeps any other bits: 0 becomes 3.
    // HasSignatures looks at bit 1 on a later run.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(
                                     (flags.isInteger() ? flags.getIntValue() : 0) | 3));

    QPDFObjectHandle pageObject = page.getObjectHandle();
    field.replaceKey("/P", pageObject);
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    // When the annotations are an object of their own, only that array is rewritten and the page
    // object stays as it is. In the other cases the list is part of the page, so the page itself
    // has to be marked.
    if (annots.isArray() && annots.isIndirect()) {
        annots.appendItem(field);
        changes.mark(annots);
        return;
    }
    if (annots.isArray())
        annots.appendItem(field);
    else
        pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    changes.mark(pageObject);
}

QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

// What happened when the signature was put into the update.
struct Filled {
    QByteArray bytes;     // the signed file; empty when the signature did not fit
    qsizetype needed = 0; // the signature's size when it did not fit
};

// Writes the real ByteRange over the placeholder of the update that starts
// at `from`, then the signature of those ranges into /Contents, whose room
// is `room` bytes.
Filled FillSignature(QByteArray out, qsizetype from, qsizetype room, const DigestSigner& sign) {
    // Parsed and written back by qpdf, so that the text searched for has the same spacing as in
    // the update.
    const QByteArray placeholder =
        QByteArray::fromStdString(QPDFObjectHandle::parse(ByteRangePlaceholder).unparse());
    // Searching starts at the update, so the same text in the original bytes is never hit. A
    // second match inside the update is an error, since it would be unclear which one belongs to
    // the signature.
    const qsizetype at = out.indexOf(placeholder, from);
    const qsizetype objectEnd = at < 0 ? -1 : out.indexOf("endobj", at);
    // Looked for after /ByteRange, which relies on qpdf writing dictionary keys in sorted order.
    // It must also come before the object's end, or it would belong to another object.
    const qsizetype contents = at < 0 ? -1 : out.indexOf("/Contents <", at);
    if (at < 0 || out.indexOf(placeholder, at + 1) >= 0 || contents < 0 || contents > objectEnd)
        throw std::logic_error("the signature's placeholder is not in the update");
    // Points at the "<": sizeof counts the terminating zero, hence the minus one. The hole takes
    // in both brackets and two digits per byte, so room for 2048 bytes makes a hole of 4098.
    const qsizetype holeStart = contents + qsizetype(sizeof "/Contents ") - 1;
    const qsizetype holeEnd = holeStart + 2 * room + 2;
    if (out.mid(holeStart + 1, 2 * room) != QByteArray(2 * room, '0') || out.at(holeEnd - 1) != '>')
        throw std::logic_error("the signature's room is not where it was made");

    // Two pairs of start and length, around the hole. With 10000 bytes in all, the hole at 6000
    // and room for 1000 bytes, the hole ends at 8002 and the range is [0 6000 8002 1998].
    QByteArray range = "[0 " + QByteArray::number(holeStart) + ' ' + QByteArray::number(holeEnd) +
                       ' ' + QByteArray::number(out.size() - holeEnd) + ']';
    // The length must not change: the offsets just computed, and those in the update's
    // cross-reference section, hold only while nothing moves.
    range = range.leftJustified(placeholder.size(), ' ');
    out.replace(at, range.size(), range);

    // Hashed only now, because the range is itself among the signed bytes. Only the hole is left
    // out, so writing the signature into it later does not change the digest.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(out).first(holeStart));
    hash.addData(QByteArrayView(out).sliced(holeEnd));
    const QByteArray signature = sign(hash.result());
    if (signature.isEmpty())
        Refuse(QStringLiteral("no signature was made, so the file was not signed"),
               QStringLiteral("署名が作成されなかったため、署名していません"));
    if (signature.size() > MaxSignatureSize)
        Refuse(QStringLiteral("the signature is larger than %1 MB").arg(MaxSignatureSize >> 20),
               QStringLiteral("署名が %1 MB を超えています").arg(MaxSignatureSize >> 20));
    // Not an error yet: the size goes back to SignedUpdate, which makes a larger hole and signs
    // again.
    if (signature.size() > room)
        return {QByteArray(), signature.size()};
    const QByteArray hex = Hex(signature);
    // Digits beyond the signature stay zero as padding, and the file keeps its length.
    out.replace(holeStart + 1, hex.size(), hex);
    return {std::move(out), 0};
}

// A quarter more than expected plus 2048 bytes: 8000 gives 12048. A negative estimate counts as
// zero, and the upper clamp keeps the product from overflowing.
qsizetype RoomFor(qsizetype size) {
    return std::clamp<qsizetype>(size, 0, MaxSignatureSize) * 5 / 4 + 2048;
}

// The update with `changes`, whose signature dictionary `signature` gets
// its /Contents room and the signature of the update's ranges; made again
// with more room while the signature does not fit.
QByteArray SignedUpdate(QPDF& pdf, const QByteArray& base, const Changes& changes,
                        QPDFObjectHandle signature, qsizetype estimate, const DigestSigner& sign) {
    // An empty signer is the caller's mistake; as a logic_error it passes through Bounded
    // unchanged.
    if (!sign)
        throw std::invalid_argument("no signer");
    qsizetype room = RoomFor(estimate);
    for (int tries = 0; tries < MaxSignTries; ++tries) {
        // A new room shifts the bytes behind it, so the update is built afresh for each try and
        // the signer is called with a new digest. FillSignature changes only the written bytes,
        // never these objects.
        signature.replaceKey("/ByteRange", QPDFObjectHandle::parse(ByteRangePlaceholder));
        signature.replaceKey("/Contents",
                             QPDFObjectHandle::newString(std::string(size_t(room), '\0')));
        QByteArray update = AppendIncrementalUpdate(pdf, base, changes.objects);
        Filled filled = FillSignature(std::move(update), base.size(), room, sign);
        if (!filled.bytes.isEmpty())
            return filled.bytes;
        // `needed` is the size just seen, so the next try fits unless the signature grows by more
        // than a quarter plus 2048 bytes.
        room = RoomFor(filled.needed);
    }
    Refuse(QStringLiteral("the signature kept growing beyond the room made for it"),
           QStringLiteral("署名の大きさが確保した領域を超え続けたため、署名できません"));
}

QPDFObjectHandle TextString(const QString& text) {
    return QPDFObjectHandle::newUnicodeString(text.toStdString());
}

// The appearance draws the seal's form turned and scaled by its /Matrix;
// the viewer moves it into the widget's /Rect.
QPDFObjectHandle Appearance(QPDF& pdf, const Affine& m, QPDFObjectHandle form,
                            QPDFObjectHandle blend) {
    std::string content;
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    // A handle that was never set means no blend mode: the seal is then painted normally, and the
    // resources get no /ExtGState.
    if (blend.isInitialized()) {
        content += std::string(BlendName) + " gs\n";
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary());
        resources.getKey("/ExtGState").replaceKey(BlendName, blend);
    }
    content += std::string(FormName) + " Do\n";
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    resources.getKey("/XObject").replaceKey(FormName, form);
    QPDFObjectHandle appearance = pdf.newStream(content);
    QPDFObjectHandle dict = appearance.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // A copy, so that the two dictionaries do not share one array and a change to one box cannot
    // alter the other.
    dict.replaceKey("/BBox", form.getDict().getKey("/BBox").shallowCopy());
    // The matrix's offset is left out, because the viewer fits the transformed box to /Rect, and
    // PlacedRect has already put the offset there.
    dict.replaceKey("/Matrix", QPDFObjectHandle::parse("[" + Number(m.a) + ' ' + Number(m.b) + ' ' +
                                                       Number(m.c) + ' ' + Number(m.d) + " 0 0]"));
    dict.replaceKey("/Resources", resources);
    return appearance;
}

// The form's box as the matrix places it on the page, upright.
QPDFObjectHandle PlacedRect(const Affine& m, QPDFObjectHandle form) {
    // All four corners are mapped, since a turn changes which ones are outermost. The matrix 0 1
    // -1 0 100 200 takes the box 0 0 30 20 to [80 200 100 230]. The size equals that of the box
    // under the appearance's matrix, so the viewer does not stretch the seal.
    const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
    const double xs[] = {m.mapX(box.llx, box.lly), m.mapX(box.urx, box.lly),
                         m.mapX(box.llx, box.ury), m.mapX(box.urx, box.ury)};
    const double ys[] = {m.mapY(box.llx, box.lly), m.mapY(box.urx, box.lly),
                         m.mapY(box.llx, box.ury), m.mapY(box.urx, box.ury)};
    return QPDFObjectHandle::parse("[" + Number(*std::min_element(xs, xs + 4)) + ' ' +
                                   Number(*std::min_element(ys, ys + 4)) + ' ' +
                                   Number(*std::max_element(xs, xs + 4)) + ' ' +
                                   Number(*std::max_element(ys, ys + 4)) + "]");
}

QByteArray Sign(QPDF& pdf, const QByteArray& base, const SignRequest& request) {
    const SignatureFields& fields = request.fields;
    // 0 means an ordinary signature. 1 to 3 become the certification's /P: no changes, form
    // filling and signing, or annotations as well.
    if (fields.certifyPermissions < 0 || fields.certifyPermissions > 3)
        throw std::invalid_argument("certification permissions out of range");
    const int certified = CertifiedPermissions(pdf);
    if (certified == 1)
        Refuse(QStringLiteral("the file is certified with no changes allowed: it cannot be "
                              "signed again"),
               QStringLiteral("ファイルは変更を許可しない証明署名で保護されているため、署名を追加"
                              "できません"));
    // Asked before the new field is added, since AddField sets the flag that HasSignatures looks
    // for.
    if (fields.certifyPermissions != 0 && HasSignatures(pdf))
        Refuse(QStringLiteral("the file is already signed: only the first signature can "
                              "certify it"),
               QStringLiteral("ファイルは既に署名されています。証明署名にできるのは最初の署名だけ"
                              "です"));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the file has no pages"),
               QStringLiteral("ファイルにページがありません"));
    if (request.page < 1 || size_t(request.page) > pages.size())
        Refuse(QStringLiteral("there is no page %1: the file has %2")
                   .arg(request.page)
                   .arg(pages.size()),
               QStringLiteral("%1 ページ目はありません（全 %2 ページ）")
                   .arg(request.page)
                   .arg(pages.size()));
    QPDFPageObjectHelper& page = pages[size_t(request.page - 1)];

    // Kept until the function returns, and so past the writing in SignedUpdate: streams that qpdf
    // copies from another document may still need their source then.
    QPDF sealPdf;
    const ClaimedStandards claims = Claims(pdf);
    PdfBox ink;
    QPDFObjectHandle form = MakeSealForm(pdf, sealPdf, request.seal, claims.colours, ink);
    const Affine m = SealPlacement(page, request.page, request.seal, request.position, form);
    // Stays unset when the file claims a standard without transparency or is too old for blend
    // modes; Appearance then leaves the blend out.
    QPDFObjectHandle blend;
    // A signature only appends, so the header cannot be raised for a blend.
    if (!claims.forbidsTransparency() && !claims.before14)
        blend =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /BM /Multiply >>"));

    // An indirect object, because the field's /V and, for a certification, the catalog's /DocMDP
    // must both refer to this one signature. SignedUpdate adds /ByteRange and /Contents.
    QPDFObjectHandle signature = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached >>"));
    if (fields.claimedTime.isValid())
        signature.replaceKey(
            "/M", QPDFObjectHandle::newString(PdfDate(fields.claimedTime).toStdString()));
    const std::pair<const char*, const QString*> texts[] = {
        {"/Name", &fields.name}, {"/Reason", &fields.reason}, {"/Location", &fields.location}};
    // Empty texts leave their key out altogether, so no blank name, reason or place is stated.
    for (const auto& [key, text] : texts)
        if (!text->isEmpty())
            signature.replaceKey(key, TextString(*text));

    Changes changes;
    if (fields.certifyPermissions != 0) {
        signature.replaceKey(
            "/Reference",
            QPDFObjectHandle::parse("[<< /Type /SigRef /TransformMethod /DocMDP /TransformParams "
                                    "<< /Type /TransformParams /P " +
                                    std::to_string(fields.certifyPermissions) + " /V /1.2 >> >>]"));
        CatalogDictionary(pdf, "/Perms", changes).replaceKey("/DocMDP", signature);
    }

    QPDFObjectHandle field = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /FT /Sig /Type /Annot /Subtype /Widget /F 4 >>"));
    // The name is settled before AddField puts the field into the form, or the search would come
    // across the new field itself.
    field.replaceKey("/T", TextString(QString::fromStdString(
                               UnusedFieldName(pdf, fields.fieldName, "Signature"))));
    field.replaceKey("/Rect", PlacedRect(m, form));
    field.replaceKey("/V", signature);
    field.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    field.getKey("/AP").replaceKey("/N", Appearance(pdf, m, form, blend));
    AddField(pdf, field, page, changes);
    // The signature, appearance and seal form are not marked: they are new objects reached from
    // the field, and the update takes those in by itself.
    changes.mark(field);
    return SignedUpdate(pdf, base, changes, signature, request.sizeEstimate, request.sign);
}

QByteArray Timestamp(QPDF& pdf, const QByteArray& base, const DigestSigner& timestamp,
                     qsizetype estimate) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        Refuse(QStringLiteral("the file has no pages"),
               QStringLiteral("ファイルにページがありません"));
    // No /M is set: the time is stated inside the RFC 3161 token that the signer returns for the
    // digest.
    QPDFObjectHandle signature = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 >>"));
    // The empty rectangle makes the widget invisible. It still goes on a page, the first one,
    // because AddField enters it in a page's annotations.
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /FT /Sig /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 0 0] >>"));
    field.replaceKey(
        "/T", TextString(QString::fromStdString(UnusedFieldName(pdf, QString(), "Timestamp"))));
    field.replaceKey("/V", signature);
    Changes changes;
    // The same list of changes as for a visible signature, but without an appearance or a
    // certification entry.
    AddField(pdf, field, pages.front(), changes);
    changes.mark(field);
    return SignedUpdate(pdf, base, changes, signature, estimate, timestamp);
}

std::shared_ptr<Buffer> Compressed(const QByteArray& bytes) {
    Pl_Buffer compressed("dss");
    Pl_Flate deflate("dss", &compressed, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
    // Flushes the last deflated bytes and closes the buffer, which cannot be fetched before that.
    deflate.finish();
    return compressed.getBufferSharedPointer();
}

// The SHA-256 of each stream the array holds, decoded; streams that do not
// decode or are too large count as different from everything.
std::set<QByteArray> StreamDigests(QPDFObjectHandle array) {
    std::set<QByteArray> digests;
    if (!array.isArray())
        return digests;
    for (QPDFObjectHandle& item : array.getArrayAsVector()) {
        if (!item.isStream())
            continue;
        QPDFObjectHandle length = item.getDict().getKey("/Length");
        // This tests the stored size, which saves reading large streams. The decoded size is
        // tested again below, because a small compressed stream can expand far beyond it. A
        // negative length turns into a huge number here and is skipped too.
        if (length.isInteger() && size_t(length.getIntValue()) > MaxComparedDssStream)
            continue;
        try {
            // Decoded before hashing, so that an item is recognised whether it was stored
            // compressed or plain. A stream left out of the set only means that its data may be
            // stored a second time.
            const std::shared_ptr<Buffer> data = item.getStreamData(qpdf_dl_generalized);
            if (data->getSize() <= MaxComparedDssStream)
                digests.insert(QCryptographicHash::hash(
                    QByteArrayView(reinterpret_cast<const char*>(data->getBuffer()),
                                   qsizetype(data->getSize())),
                    QCryptographicHash::Sha256));
        } catch (const std::exception&) {
        }
    }
    return digests;
}

QByteArray Dss(QPDF& pdf, const QByteArray& base, const ValidationData& data) {
    Changes changes;
    // Asked for as an object of its own, so that a later update can rewrite this dictionary
    // without the catalog.
    QPDFObjectHandle dss = CatalogDictionary(pdf, "/DSS", changes, true);
    const std::pair<const char*, const QList<QByteArray>*> kinds[] = {
        {"/Certs", &data.certificates}, {"/OCSPs", &data.ocspResponses}, {"/CRLs", &data.crls}};
    for (const auto& [key, items] : kinds) {
        // An empty list creates no key and leaves an existing array alone.
        if (items->isEmpty())
            continue;
        QPDFObjectHandle array = dss.getKey(key);
        if (!array.isArray()) {
            array = QPDFObjectHandle::newArray();
            dss.replaceKey(key, array);
        } else {
            // An array inside the dictionary is written along with it; only an indirect one has to
            // be marked separately.
            MarkIfIndirect(array, changes);
        }
        std::set<QByteArray> stored = StreamDigests(array);
        for (const QByteArray& item : *items) {
            if (item.isEmpty() || item.size() > MaxSignatureSize)
                throw std::invalid_argument("validation data of no or too large size");
            // The set grows with each item, so this skips what the file already holds as well as
            // repeats within the given list. When everything is skipped, an update is still
            // written.
            if (!stored.insert(QCryptographicHash::hash(item, QCryptographicHash::Sha256)).second)
                continue;
            QPDFObjectHandle stream = pdf.newStream();
            // The data is handed over already deflated, so the filter has to be named for readers
            // to decode it.
            stream.replaceStreamData(Compressed(item), QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
            array.appendItem(stream);
        }
    }
    changes.mark(dss);
    return AppendIncrementalUpdate(pdf, base, changes.objects);
}

// Any failure of `work` as one PdfStampError; a caller's mistake stays
// what it is.
template <typename Work> QByteArray Bounded(Work work) {
    // The order matters: the specific types must come before std::exception, which would otherwise
    // catch them all. QPDFExc has its own handler for the sake of its detail text, which leaves
    // out the "input" label that what() carries.
    try {
        return work();
    } catch (const PdfStampError&) {
        throw;
    } catch (const std::logic_error&) {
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

} // namespace

QByteArray PdfDate(const QDateTime& time) {
    QByteArray text = "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // Whole minutes from UTC. The digits above are the time's own local ones, so the offset must
    // go with them: nine hours ahead ends in +09'00'.
    const int offset = time.offsetFromUtc() / 60;
    if (offset == 0)
        return text + 'Z';
    // The sign is written separately, so that division works on a positive number: -210 minutes
    // gives -03'30', not a sign on both parts.
    const int minutes = std::abs(offset);
    return text + (offset < 0 ? '-' : '+') +
           QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
}

QByteArray SignPdf(const QByteArray& pdf, const SignRequest& request) {
    // The `base` passed to Sign may be the rewritten file and not `pdf`, so the work must build on
    // `base` alone.
    return Bounded([&] {
        return OnTopOf(
            pdf, [&](QPDF& qpdf, const QByteArray& base) { return Sign(qpdf, base, request); });
    });
}

QByteArray SignPdf(const QString& inputPath, const SignRequest& request) {
    // Reading has its own Bounded, because it happens before the other overload is entered and its
    // errors would otherwise escape unshaped.
    return SignPdf(Bounded([&] { return ReadInput(inputPath); }), request);
}

QByteArray AppendDss(const QByteArray& pdf, const ValidationData& data) {
    // No signer is involved here: the added data is not itself signed until a later signature or
    // timestamp covers it.
    return Bounded([&] {
        return OnTopOf(pdf,
                       [&](QPDF& qpdf, const QByteArray& base) { return Dss(qpdf, base, data); });
    });
}

QByteArray AppendDss(const QString& inputPath, const ValidationData& data) {
    return AppendDss(Bounded([&] { return ReadInput(inputPath); }), data);
}

QByteArray AppendDocumentTimestamp(const QByteArray& pdf, const DigestSigner& timestamp,
                                   qsizetype sizeEstimate) {
    // The digest covers the whole file but the hole, earlier updates included. Validation data
    // that the timestamp is to cover must therefore be appended before this call.
    return Bounded([&] {
        return OnTopOf(pdf, [&](QPDF& qpdf, const QByteArray& base) {
            return Timestamp(qpdf, base, timestamp, sizeEstimate);
        });
    });
}

QByteArray AppendDocumentTimestamp(const QString& inputPath, const DigestSigner& timestamp,
                                   qsizetype sizeEstimate) {
    return AppendDocumentTimestamp(Bounded([&] { return ReadInput(inputPath); }), timestamp,
                                   sizeEstimate);
}

} // namespace sealora::pdf
