/*
 * Reads the signature fields of a PDF and finds for each what it claims, which revision of the
 * file it covers and what was changed afterwards. ReadSignatures enters through Bounded, which
 * turns the failures of the work into PdfStampError. Read first walks the form fields, where
 * ReadRange ties each byte range to an end found by RevisionEnds; a second walk opens each signed
 * revision and has Compare sort the later objects by the sets from OwnersOf. No signature is
 * verified cryptographically here: the caller gets the contents and ranges for that.
 */
#include "signature_reader.h"

#include "file_error.h"
#include "message_language.h"
#include "native_name.h"
#include "pdf_signature.h"
#include "seal_form.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {

// At most this many objects are named in LaterChanges::otherObjects.
constexpr int MaxNamedObjects = 5;

[[noreturn]] void Refuse(const QString& english, const QString& japanese) {
    throw PdfStampError(Localized(english, japanese));
}

QString Quoted(const std::string& text) {
    return QuotedForMessage(QString::fromStdString(text), 120);
}

// The checks are made on the opened descriptor and not on the path, so they concern the very file
// that is read, even if the path is replaced meanwhile.
QByteArray ReadInput(const QString& path) {
    const QByteArray name = NativeName(path);
    struct stat node {};
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &node) != 0) {
        // Saved at once, since close() may overwrite errno before the message is built.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (error == ENOENT)
            Refuse(QStringLiteral("no such file"),
                   QStringLiteral("そのようなファイルはありません"));
        Refuse(QStringLiteral("cannot read: %1").arg(FileErrorReasonEnglish(error).toLower()),
               QStringLiteral("読み込めません（%1）").arg(FileErrorReason(error)));
    }
    QFile file;
    // After a successful open with AutoCloseHandle the QFile closes the descriptor itself. On the
    // paths into this block it did not take it over, so it is closed by hand.
    if (!S_ISREG(node.st_mode) || node.st_size > MaxInputPdfSize ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (!S_ISREG(node.st_mode))
            Refuse(QStringLiteral("not a regular file"),
                   QStringLiteral("通常のファイルではありません"));
        Refuse(QStringLiteral("cannot read: larger than %1 GB").arg(MaxInputPdfSize >> 30),
               QStringLiteral("読み込めません（%1 GB を超えています）").arg(MaxInputPdfSize >> 30));
    }
    return file.readAll();
}

// Only the password case gets its own wording; other parse errors go on to Bounded. QPDF keeps
// reading from `bytes` after this returns, so the array must outlive `pdf`.
void Open(QPDF& pdf, const QByteArray& bytes, const char* description) {
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile(description, bytes.constData(), size_t(bytes.size()));
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password)
            Refuse(QStringLiteral("the file is encrypted with a password: its signatures "
                                  "cannot be read"),
                   QStringLiteral("ファイルがパスワードで暗号化されているため、署名を読み取れ"
                                  "ません"));
        throw;
    }
}

// The DER's own length when the bytes start with one whole DER element,
// else the bytes without their trailing zeros.
QByteArray WithoutPadding(const std::string& raw) {
    const QByteArray bytes = QByteArray::fromStdString(raw);
    // 0x30 is the DER tag of a SEQUENCE, with which a CMS structure starts. Its own length is
    // preferred to trimming, because a signature may end in a zero byte that belongs to it.
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0x30) {
        const quint8 first = quint8(bytes[1]);
        qint64 length = -1;
        int header = 2;
        if (first < 0x80) {
            // Short form: the byte is the length itself, so 30 05 stands for 2 + 5 = 7 bytes.
            length = first;
        } else if (first > 0x80 && first <= 0x84 && bytes.size() >= 2 + (first & 0x7f)) {
            // Long form: the low seven bits count the length bytes that follow. 30 82 0B B8 has
            // two of them, 0x0BB8 = 3000, so the header is 4 bytes and the element 3004. The
            // indefinite form 0x80 and more than four length bytes leave `length` at -1.
            header += first & 0x7f;
            length = 0;
            for (int i = 2; i < header; ++i)
                length = (length << 8) | quint8(bytes[i]);
        }
        // A length that reaches past the end of the string is not believed, and the zeros are
        // trimmed instead.
        if (length >= 0 && header + length <= bytes.size())
            return bytes.left(qsizetype(header + length));
    }
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0')
        --end;
    return bytes.left(end);
}

PdfBox RectOf(QPDFObjectHandle rect) {
    if (!rect.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
    // Values that are not finite would spoil every later calculation with the box, so such a
    // rectangle counts as none.
    if (!std::isfinite(r.llx) || !std::isfinite(r.lly) || !std::isfinite(r.urx) ||
        !std::isfinite(r.ury))
        return {};
    return NormalizedBox(r.llx, r.lly, r.urx, r.ury);
}

// QPDF returns a null object for a missing key, which is no string, so absent and wrongly typed
// entries both read as empty text.
QString Text(QPDFObjectHandle value) {
    return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString();
}

// The dictionary test goes first, so this can be asked of any object, a null one included.
bool HasType(QPDFObjectHandle object, const char* type) {
    return object.isDictionary() && object.getKey("/Type").isNameAndEquals(type);
}

bool IsStructure(QPDFObjectHandle object) {
    return HasType(object, "/Page") || HasType(object, "/Pages") || HasType(object, "/Catalog");
}

// The indirect objects reachable from `start`, not through pages, the page
// tree or the catalog, nor up through /P and /Parent.
void Reach(QPDFObjectHandle start, std::set<QPDFObjGen>& into) {
    // A stack of its own instead of recursion, so that deep nesting in a file does not use up the
    // call stack.
    std::vector<QPDFObjectHandle> pending{start};
    // Belongs to this one walk, while `into` collects over several calls. It ends cycles, which
    // can only run through indirect objects.
    std::set<QPDFObjGen> seen;
    while (!pending.empty()) {
        QPDFObjectHandle object = pending.back();
        pending.pop_back();
        if (object.isIndirect()) {
            if (!seen.insert(object.getObjGen()).second)
                continue;
            // Noted as seen, but neither recorded nor entered. A link from an annotation to a page
            // would otherwise draw in that page's contents and make changes there look like
            // changes of the annotation.
            if (IsStructure(object))
                continue;
            into.insert(object.getObjGen());
        }
        // References sit in the stream's dictionary, so the walk goes on there; the data is not
        // searched.
        if (object.isStream())
            object = object.getDict();
        if (object.isArray()) {
            for (QPDFObjectHandle& item : object.getArrayAsVector())
                pending.push_back(item);
        } else if (object.isDictionary()) {
            for (const std::string& key : object.getKeys())
                if (key != "/P" && key != "/Parent")
                    pending.push_back(object.getKey(key));
        }
    }
}

// The objects of the later file sorted by what owns them.
struct Owners {
    // The sets may overlap. Compare asks them in the order signatures, /DSS, annotations,
    // structure, and the first that holds the object decides.
    std::set<QPDFObjGen> signatures;
    std::set<QPDFObjGen> dss;
    std::set<QPDFObjGen> annotations;
    std::set<QPDFObjGen> structure; // /AcroForm, /Fields, /Annots arrays
};

Owners OwnersOf(QPDF& pdf) {
    Owners owners;
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    // Only an indirect object has a number to be recognised by. A direct /AcroForm is part of the
    // catalog and shows up as a changed key there.
    if (form.isIndirect())
        owners.structure.insert(form.getObjGen());
    if (form.isDictionary() && form.getKey("/Fields").isIndirect())
        owners.structure.insert(form.getKey("/Fields").getObjGen());
    // Has to run before the pages are walked, because the annotation loop below uses this set to
    // leave out the widgets of signatures.
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields())
        if (field.getFieldType() == "/Sig")
            Reach(field.getObjectHandle(), owners.signatures);
    QPDFObjectHandle dss = root.getKey("/DSS");
    if (dss.isDictionary())
        Reach(dss, owners.dss);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (annots.isIndirect())
            owners.structure.insert(annots.getObjGen());
        // A direct annotation cannot be looked up in the set, but objects it refers to, such as
        // its appearance, may have numbers, so it is walked as well.
        if (annots.isArray())
            for (QPDFObjectHandle& annot : annots.getArrayAsVector())
                if (!annot.isIndirect() || !owners.signatures.count(annot.getObjGen()))
                    Reach(annot, owners.annotations);
    }
    return owners;
}

// The keys of two dictionaries that differ, by their unparsed values.
std::set<std::string> DifferentKeys(QPDFObjectHandle a, QPDFObjectHandle b) {
    // Keys from both sides are gathered, so an added or removed key counts too: the side without
    // it gives null. An indirect value unparses to its reference, such as "12 0 R", so a change
    // inside that object does not show here; Compare meets it as an entry of its own.
    std::set<std::string> keys;
    std::set<std::string> all;
    for (const std::string& key : a.getKeys())
        all.insert(key);
    for (const std::string& key : b.getKeys())
        all.insert(key);
    for (const std::string& key : all)
        if (a.getKey(key).unparse() != b.getKey(key).unparse())
            keys.insert(key);
    return keys;
}

QString Described(QPDFObjGen id, QPDFObjectHandle object) {
    QString what = QStringLiteral("an object");
    if (object.isStream()) {
        QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
        what = subtype.isName()
                   ? QStringLiteral("a stream %1").arg(QString::fromStdString(subtype.getName()))
                   : QStringLiteral("a stream");
    } else if (HasType(object, "/Page")) {
        what = QStringLiteral("a page");
    } else if (HasType(object, "/Catalog")) {
        what = QStringLiteral("the catalog");
    } else if (object.isDictionary()) {
        what = QStringLiteral("a dictionary");
    }
    // Gives for example "12 0 R (a page)".
    return QStringLiteral("%1 %2 R (%3)").arg(id.getObj()).arg(id.getGen()).arg(what);
}

void NoteOther(LaterChanges& changes, QPDFObjGen id, QPDFObjectHandle object) {
    // Set even when the list of names is already full, so `other` stays reliable however many
    // objects changed.
    changes.other = true;
    if (changes.otherObjects.size() < MaxNamedObjects)
        changes.otherObjects << Described(id, object);
}

bool SameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b) {
    if (a.getType() != b.getType())
        return false;
    // Type 1 is an object at an offset in the file, type 2 one inside an object stream. Both files
    // share the same leading bytes, so an object found at the same place is the same object, and
    // its content need not be compared.
    return a.getType() == 1 ? a.getOffset() == b.getOffset()
                            : a.getObjStreamNumber() == b.getObjStreamNumber() &&
                                  a.getObjStreamIndex() == b.getObjStreamIndex();
}

// What the file `after` changed of its earlier revision `before`: every
// object its later cross-reference sections list anew, by what owns it.
// An object that was there before counts as harmless only when it is the
// catalog with only its form or /DSS changed, a page with only its
// annotations changed, or an annotation, field or array of them; a stream
// or anything else rewritten is a change of the document.
LaterChanges Compare(QPDF& before, QPDF& after, const Owners& owners) {
    LaterChanges changes;
    const std::map<QPDFObjGen, QPDFXRefEntry> old = before.getXRefTable();
    for (const auto& [id, entry] : after.getXRefTable()) {
        // Free entries, type 0, stand for no object and have nothing to sort.
        if (entry.getType() != 1 && entry.getType() != 2)
            continue;
        const auto found = old.find(id);
        if (found != old.end() && SameEntry(found->second, entry))
            continue;
        QPDFObjectHandle object = after.getObjectByObjGen(id);
        // Cross-reference and object streams are the packaging of an update. The objects packed in
        // them have entries of their own and are judged by those.
        if (object.isStream() &&
            (HasType(object.getDict(), "/XRef") || HasType(object.getDict(), "/ObjStm")))
            continue;
        const bool isNew = found == old.end();
        if (!isNew) {
            QPDFObjectHandle previous = before.getObjectByObjGen(id);
            if (HasType(previous, "/Catalog") && HasType(object, "/Catalog")) {
                // Each differing key is judged for itself: a catalog that gained /DSS and nothing
                // else sets only `dss`, while a changed /Pages or /OpenAction counts as another
                // change.
                for (const std::string& key : DifferentKeys(previous, object)) {
                    if (key == "/DSS")
                        changes.dss = true;
                    else if (key != "/AcroForm")
                        NoteOther(changes, id, object);
                }
                continue;
            }
            if (HasType(previous, "/Page") && HasType(object, "/Page")) {
                // A page whose only differing key is /Annots sets no flag here; the annotations
                // added are met as objects of their own.
                for (const std::string& key : DifferentKeys(previous, object))
                    if (key != "/Annots")
                        NoteOther(changes, id, object);
                continue;
            }
            // A stream that existed before counts as a change of the document even when a
            // signature or annotation owns it now, which is why this stands before the look at the
            // owners.
            if (previous.isStream() != object.isStream() || previous.isStream()) {
                NoteOther(changes, id, object);
                continue;
            }
        }
        // Reached by new objects and by rewritten ones that are neither stream, catalog nor page.
        // The appearance of a second signature added later lands in `signatures`; an object of
        // `structure` sets no flag at all.
        if (owners.signatures.count(id))
            changes.signatures = true;
        else if (owners.dss.count(id))
            changes.dss = true;
        else if (owners.annotations.count(id))
            changes.annotations = true;
        else if (!owners.structure.count(id))
            NoteOther(changes, id, object);
    }
    return changes;
}

// The page (from 1) of every annotation, by the pages' /Annots.
std::map<QPDFObjGen, int> AnnotationPages(QPDF& pdf) {
    std::map<QPDFObjGen, int> pages;
    int number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (annots.isArray())
            for (QPDFObjectHandle& annot : annots.getArrayAsVector())
                if (annot.isIndirect())
                    pages.emplace(annot.getObjGen(), number);
    }
    return pages;
}

// Each early return leaves `coversRevision` unset, and Verify then refuses the range. `byteRange`
// may still hold the numbers read up to that point.
void ReadRange(const QByteArray& bytes, QPDFObjectHandle value,
               const std::vector<qint64>& revisionEnds, SignatureInfo& info) {
    QPDFObjectHandle range = value.getKey("/ByteRange");
    if (!range.isArray() || range.getArrayNItems() > 16)
        return;
    for (QPDFObjectHandle& item : range.getArrayAsVector()) {
        if (!item.isInteger())
            return;
        info.byteRange.push_back(item.getIntValue());
    }
    if (info.byteRange.size() != 4)
        return;
    const qint64 a = info.byteRange[1];
    const qint64 b = info.byteRange[2];
    const qint64 c = info.byteRange[3];
    // Written as a subtraction, because b + c could overflow with numbers from the file. The test
    // of b before it keeps the difference from going negative.
    if (info.byteRange[0] != 0 || a <= 0 || b <= a || c < 0 || b > bytes.size() ||
        c > bytes.size() - b)
        return;
    const qint64 end = b + c;
    // The hole is the whole /Contents string, which holds only hex digits.
    const QByteArray hole = bytes.mid(a, b - a);
    static const QRegularExpression hex(QStringLiteral("^<[0-9A-Fa-f\\s]*>$"));
    if (!hex.match(QString::fromLatin1(hole)).hasMatch())
        return;
    // The signed part has to end exactly where a revision ends. With ends at 3500 and 5200, a
    // range ending at 3500 is revision 1 and does not cover the whole file; one ending at 3600
    // matches nothing.
    for (size_t i = 0; i < revisionEnds.size(); ++i)
        if (revisionEnds[i] == end) {
            info.revision = int(i + 1);
            info.coversRevision = true;
        }
    info.coversWholeFile = info.coversRevision && end == bytes.size();
}

// The first loop fills in what each signature says of itself, the second adds what came after it.
// Both work on one QPDF of the whole file, which needs `bytes` to stay in place.
std::vector<SignatureInfo> Read(const QByteArray& bytes) {
    QPDF pdf;
    Open(pdf, bytes, "file");
    const std::vector<qint64> revisionEnds = RevisionEnds(bytes);
    const std::map<QPDFObjGen, int> annotationPages = AnnotationPages(pdf);
    QPDFAcroFormDocumentHelper form(pdf);
    std::vector<SignatureInfo> signatures;
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
        if (field.getFieldType() != "/Sig")
            continue;
        QPDFObjectHandle value = field.getValue();
        // A signature field that nobody has signed yet has no value and is left out of the result.
        if (!value.isDictionary())
            continue;
        if (signatures.size() >= size_t(MaxReadSignatures))
            Refuse(QStringLiteral("the file has more than %1 signatures").arg(MaxReadSignatures),
                   QStringLiteral("署名が %1 個を超えています").arg(MaxReadSignatures));
        SignatureInfo info;
        info.fieldName = QString::fromStdString(field.getFullyQualifiedName());
        QPDFObjectHandle subFilter = value.getKey("/SubFilter");
        // mid(1) drops the slash of the PDF name, so "/ETSI.RFC3161" is compared below without it.
        if (subFilter.isName())
            info.subFilter = QByteArray::fromStdString(subFilter.getName()).mid(1);
        info.documentTimestamp =
            HasType(value, "/DocTimeStamp") || info.subFilter == "ETSI.RFC3161";
        QPDFObjectHandle claimed = value.getKey("/M");
        if (claimed.isString()) {
            // The text is kept beside the parsed time, cut to 64 bytes, so a date that does not
            // parse is still there to be shown.
            info.claimedTimeText = QByteArray::fromStdString(claimed.getStringValue()).left(64);
            info.claimedTime = ParsePdfDate(info.claimedTimeText);
        }
        info.name = Text(value.getKey("/Name"));
        info.reason = Text(value.getKey("/Reason"));
        info.location = Text(value.getKey("/Location"));
        info.certifyPermissions = DocMdpPermissions(value);
        QPDFObjectHandle contents = value.getKey("/Contents");
        // A longer /Contents is not taken over; `contents` then stays empty while the field itself
        // is still listed.
        if (contents.isString() && contents.getStringValue().size() <= size_t(2 * MaxSignatureSize))
            info.contents = WithoutPadding(contents.getStringValue());
        for (QPDFAnnotationObjectHelper& widget : form.getAnnotationsForField(field)) {
            QPDFObjectHandle object = widget.getObjectHandle();
            const auto page = annotationPages.find(object.getObjGen());
            // The first widget that a page really lists gives page and rectangle. If there is
            // none, both keep their initial values.
            if (page == annotationPages.end())
                continue;
            info.page = page->second;
            info.rect = RectOf(object.getKey("/Rect"));
            break;
        }
        ReadRange(bytes, value, revisionEnds, info);
        signatures.push_back(std::move(info));
    }

    // Each signed revision compared with the whole file once.
    std::map<int, LaterChanges> byRevision;
    // Sorting the objects means walking the whole file, so it is done on first need and then
    // shared: the later side of each comparison is the same file.
    std::optional<Owners> owners;
    for (SignatureInfo& info : signatures) {
        // Without a known revision there is nothing to compare, and a signature over the whole
        // file has nothing after it.
        if (!info.coversRevision || info.coversWholeFile)
            continue;
        auto found = byRevision.find(info.revision);
        if (found == byRevision.end()) {
            if (!owners)
                owners = OwnersOf(pdf);
            // Revisions count from 1, the vector from 0. Cutting the file at that end restores it
            // as it was when signed. The array is declared before `before`, so it is destroyed
            // after the QPDF that reads from it.
            const QByteArray signedPart = bytes.left(revisionEnds[size_t(info.revision - 1)]);
            QPDF before;
            Open(before, signedPart, "signed revision");
            found = byRevision.emplace(info.revision, Compare(before, pdf, *owners)).first;
        }
        info.laterChanges = found->second;
    }
    return signatures;
}

// A refusal with its own wording passes unchanged. bad_alloc and QPDFExc both derive from
// std::exception, so their clauses have to stand before the general one to be reached.
template <typename Work> auto Bounded(Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const PdfStampError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Refuse(QStringLiteral("not enough memory"), QStringLiteral("メモリが足りません"));
    } catch (const QPDFExc& error) {
        Refuse(QStringLiteral("not a PDF file, or damaged beyond repair (%1)")
                   .arg(Quoted(error.getMessageDetail())),
               QStringLiteral("PDF ファイルではないか、修復できないほど壊れています（%1）")
                   .arg(Quoted(error.getMessageDetail())));
    } catch (const std::exception& error) {
        Refuse(QStringLiteral("damaged beyond repair (%1)").arg(Quoted(error.what())),
               QStringLiteral("修復できないほど壊れています（%1）").arg(Quoted(error.what())));
    }
}

} // namespace

std::vector<qint64> RevisionEnds(const QByteArray& pdf) {
    // The trailing line end is optional and belongs to the revision when it is there, with \r\n
    // taken as one.
    static const QRegularExpression tail(
        QStringLiteral(R"(^startxref[\r\n\t\f\0 ]+\d{1,15}[\r\n\t\f\0 ]+%%EOF(\r\n|\r|\n)?)"));
    std::vector<qint64> ends;
    // The search goes on one byte after each hit, so a "startxref" without a proper ending is
    // simply passed over. The limit bounds the work on a file that repeats the word.
    for (qsizetype at = pdf.indexOf("startxref"); at >= 0 && ends.size() < size_t(MaxRevisions);
         at = pdf.indexOf("startxref", at + 1)) {
        // 64 bytes suffice: the keyword, 15 digits, %%EOF and a line end take 9 + 15 + 5 + 2 = 31,
        // which leaves 33 for white space. Latin-1 maps each byte to one character, so the matched
        // length can be added to the byte offset.
        const QRegularExpressionMatch match = tail.match(QString::fromLatin1(pdf.mid(at, 64)));
        if (match.hasMatch())
            ends.push_back(at + match.capturedLength(0));
    }
    return ends;
}

QDateTime ParsePdfDate(const QByteArray& text) {
    // Everything after the year may be missing. "D:20240315093000+09'00'" is 09:30 on 15 March
    // 2024 at +9 hours, and "D:2024" is midnight on 1 January 2024.
    static const QRegularExpression date(QStringLiteral(
        R"(^D:(\d{4})(\d\d)?(\d\d)?(\d\d)?(\d\d)?(\d\d)?(?:([Zz+-])(?:(\d\d)'?(?:(\d\d)'?)?)?)?$)"));
    const QRegularExpressionMatch m = date.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return {};
    // Month and day fall back to 1, the other parts to 0, since a month or day of 0 would make the
    // date invalid.
    const auto part = [&](int n, int fallback) {
        return m.captured(n).isEmpty() ? fallback : m.captured(n).toInt();
    };
    const QDate day(part(1, 0), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    // The pattern counts digits only; a month 13 or an hour 25 is refused here.
    if (!day.isValid() || !time.isValid())
        return {};
    // "Z" and a missing zone both leave this at 0 and are read as UTC.
    int offset = 0;
    const QString sign = m.captured(7);
    if (sign == QLatin1String("+") || sign == QLatin1String("-")) {
        // In seconds: -05'30' gives (5 * 60 + 30) * 60 = 19800, negated below. The limit of 14
        // hours is tested before the sign is applied, so it holds in both directions.
        offset = (part(8, 0) * 60 + part(9, 0)) * 60;
        if (offset > 14 * 3600)
            return {};
        if (sign == QLatin1String("-"))
            offset = -offset;
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

// The offsets in the result refer to exactly these bytes, so a caller that goes on to verify has
// to use the same array.
std::vector<SignatureInfo> ReadSignatures(const QByteArray& pdf) {
    return Bounded([&] { return Read(pdf); });
}

// The reading happens inside Bounded too, so a file too large for the memory ends in the same kind
// of message as a damaged one.
std::vector<SignatureInfo> ReadSignatures(const QString& path) {
    return Bounded([&] { return Read(ReadInput(path)); });
}

} // namespace sealora::pdf
