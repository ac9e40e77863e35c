/*
 * Finds out what a PDF claims to be, turns the seal's colours into a device space that suits it,
 * and tells whether page text starts within given boxes. The colour conversion and the text scan
 * both walk content streams with qpdf's tokenizer, gathering operands until an operator uses them
 * and stepping over inline image data. A malformed token makes the conversion throw, while the
 * text scan stops and answers with what it has found. The conversion also edits the resources it
 * is given, so its returned content and those resources belong together.
 */
#include "claimed_standards.h"

#include "message_language.h"
#include "seal_onto_pdf.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace sealora::pdf {

namespace {

// --- What the file claims ----------------------------------------------------

DeviceColours OutputIntentColours(QPDF& pdf) {
    // The first intent whose profile stream has an integer /N decides; others are passed over. /N
    // is the number of colour components, 4 for CMYK and 1 for grey. Another number, or no usable
    // intent, counts as RGB.
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (!intents.isArray())
        return DeviceColours::Rgb;
    for (QPDFObjectHandle& intent : intents.getArrayAsVector()) {
        if (!intent.isDictionary())
            continue;
        QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
        if (!profile.isStream())
            continue;
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        if (!n.isInteger())
            continue;
        if (n.getIntValue() == 4)
            return DeviceColours::Cmyk;
        if (n.getIntValue() == 1)
            return DeviceColours::Gray;
        return DeviceColours::Rgb;
    }
    return DeviceColours::Rgb;
}

// "1.3" as 13; 0 for anything unreadable.
int VersionNumber(const std::string& text) {
    // Looks at the first three characters only: "1.7" gives 17, and "10.0" gives 0 because its
    // second character is no dot.
    if (text.size() < 3 || text[1] != '.' || text[0] < '0' || text[0] > '9' || text[2] < '0' ||
        text[2] > '9')
        return 0;
    return (text[0] - '0') * 10 + (text[2] - '0');
}

// Either sign is enough: a structure tree, or /MarkInfo with /Marked true.
bool IsTagged(QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot();
    if (root.getKey("/StructTreeRoot").isDictionary())
        return true;
    QPDFObjectHandle markInfo = root.getKey("/MarkInfo");
    if (!markInfo.isDictionary())
        return false;
    QPDFObjectHandle marked = markInfo.getKey("/Marked");
    return marked.isBool() && marked.getBoolValue();
}

// --- The seal's colours ------------------------------------------------------

// The conversions ISO 32000-1 gives for a device without a profile: to CMYK
// (10.3.5) with full undercolour removal and black generation, so that the
// naive CMYK to RGB of a viewer (10.3.4) gives the seal's red back exactly;
// to grey (10.3.2) with the NTSC weights.
std::array<double, 4> RgbToCmyk(double r, double g, double b) {
    // The part common to all three inks moves into black, so at least one of them ends at 0. RGB
    // 0.8 0.2 0.1 has inks 0.2 0.8 0.9 and becomes 0 0.6 0.7 0.2.
    const double c = 1 - r, m = 1 - g, y = 1 - b;
    const double k = std::min({c, m, y});
    return {c - k, m - k, y - k, k};
}

double RgbToGray(double r, double g, double b) {
    return 0.3 * r + 0.59 * g + 0.11 * b;
}

// The weighted inks and black can add up to more than 1, so the sum is capped before it is turned
// into lightness. 0 0 0 1 gives 0, black, and no ink gives 1, white.
double CmykToGray(double c, double m, double y, double k) {
    return 1 - std::min(1.0, 0.3 * c + 0.59 * m + 0.11 * y + k);
}

// PDF numbers have no exponent form, so the value is written with six fixed decimals and trimmed:
// 0.250000 becomes 0.25 and 1.000000 becomes 1. The point goes last, as it stops the loop before
// the zeros of the whole part.
std::string Number(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value < 5e-7)
        return "0";
    QByteArray text = QByteArray::number(value, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text.toStdString();
}

const char* DeviceName(DeviceColours colours) {
    switch (colours) {
    case DeviceColours::Cmyk:
        return "/DeviceCMYK";
    case DeviceColours::Gray:
        return "/DeviceGray";
    case DeviceColours::Rgb:
        break;
    }
    return "/DeviceRGB";
}

// The space a colour-space operand stands for: a device name itself, or a
// name of the form's /ColorSpace resources that holds one.
// An uncoloured pattern over DeviceRGB takes its colour as scn operands
// before the pattern's name.
enum class Space { Rgb, Cmyk, Gray, PatternOverRgb, Other };

// Only the exact pair [/Pattern /DeviceRGB] counts; patterns over other spaces keep their colours.
bool IsPatternOverRgb(QPDFObjectHandle value) {
    return value.isArray() && value.getArrayNItems() == 2 &&
           value.getArrayItem(0).isNameAndEquals("/Pattern") &&
           value.getArrayItem(1).isNameAndEquals("/DeviceRGB");
}

// A device name is taken at its word. Other names are looked up in the resources, and one that is
// not found ends as Space::Other, whose operands stay as written.
Space SpaceOf(const std::string& name, QPDFObjectHandle resources) {
    QPDFObjectHandle value = QPDFObjectHandle::newName(name);
    if (name != "/DeviceRGB" && name != "/DeviceCMYK" && name != "/DeviceGray") {
        QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace")
                                                           : QPDFObjectHandle::newNull();
        value = spaces.isDictionary() ? spaces.getKey(name) : QPDFObjectHandle::newNull();
    }
    if (value.isNameAndEquals("/DeviceRGB"))
        return Space::Rgb;
    if (value.isNameAndEquals("/DeviceCMYK"))
        return Space::Cmyk;
    if (value.isNameAndEquals("/DeviceGray"))
        return Space::Gray;
    if (IsPatternOverRgb(value))
        return Space::PatternOverRgb;
    return Space::Other;
}

// The colour operands in `target` as text, or empty when they stay.
std::string ConvertedColour(const std::vector<double>& in, Space from, DeviceColours target) {
    // The number of operands has to fit the space, or the result is empty and the caller keeps the
    // operator as written. After the grey test the target can only be CMYK, since
    // ConvertSealColours returns early for RGB.
    if ((from == Space::Rgb || from == Space::PatternOverRgb) && in.size() == 3) {
        if (target == DeviceColours::Gray)
            return Number(RgbToGray(in[0], in[1], in[2]));
        const std::array<double, 4> cmyk = RgbToCmyk(in[0], in[1], in[2]);
        return Number(cmyk[0]) + ' ' + Number(cmyk[1]) + ' ' + Number(cmyk[2]) + ' ' +
               Number(cmyk[3]);
    }
    // CMYK operands change for a grey target only; for a CMYK target they already fit.
    if (from == Space::Cmyk && in.size() == 4 && target == DeviceColours::Gray)
        return Number(CmykToGray(in[0], in[1], in[2], in[3]));
    return {};
}

// --- Where text starts ------------------------------------------------------

// Reads one content stream's text-showing origins into `hit` while keeping
// the graphics and text state that places them.
struct TextTracker {
    explicit TextTracker(const std::vector<PdfBox>& boxes) : boxes(boxes) {}

    // Viewers stop nesting saves long before this; deeper ones are only
    // counted, so that a page of nothing but q costs no memory.
    static constexpr size_t MaxSaved = 4096;

    // Held by reference, so the vector must outlive the tracker.
    const std::vector<PdfBox>& boxes;
    std::vector<Affine> saved;
    long long unsaved = 0;
    Affine ctm;
    Affine tm;
    Affine tlm;
    double leading = 0;
    bool hit = false;

    // Reads six elements unchecked; apply tests the count before each call.
    static Affine Of(const std::vector<double>& n) { return {n[0], n[1], n[2], n[3], n[4], n[5]}; }

    // The shift comes before the line matrix, so it is measured in the line's own units: under a
    // matrix that scales by 12, a move of 0 -1 goes 12 units down.
    void moveLine(double tx, double ty) {
        tlm = Then(Affine{1, 0, 0, 1, tx, ty}, tlm);
        tm = tlm;
    }

    // The origin of text space, taken through tm and then ctm, is just the e and f of the product.
    // Points on a box's edge count as inside. `hit` is not cleared again, so one match settles the
    // answer for the whole scan.
    void show() {
        const Affine user = Then(tm, ctm);
        const double x = user.e, y = user.f;
        for (const PdfBox& box : boxes)
            if (x >= box.left && x <= box.right && y >= box.bottom && y <= box.top)
                hit = true;
    }

    // Takes PDF content operators with the numbers before them. A matrix or move with the wrong
    // count is ignored and leaves the state alone, as does an operator not listed.
    void apply(const std::string& op, const std::vector<double>& n) {
        if (op == "q") {
            if (saved.size() < MaxSaved)
                saved.push_back(ctm);
            else
                ++unsaved;
        } else if (op == "Q") {
            // The saves that were only counted are the innermost ones, so their Q comes first.
            // Popping the stack here instead would bring back an outer matrix too early.
            if (unsaved > 0) {
                --unsaved;
            } else if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
        } else if (op == "cm" && n.size() == 6) {
            // The new matrix goes first, because cm works within the coordinates already in force.
            ctm = Then(Of(n), ctm);
        } else if (op == "BT") {
            tm = tlm = Affine{};
        } else if (op == "Tm" && n.size() == 6) {
            tm = tlm = Of(n);
        } else if (op == "Td" && n.size() == 2) {
            moveLine(n[0], n[1]);
        } else if (op == "TD" && n.size() == 2) {
            // 0 -14 TD sets the leading to 14, so a later T* moves by 0 -14 again.
            leading = -n[1];
            moveLine(n[0], n[1]);
        } else if (op == "TL" && n.size() == 1) {
            leading = n[0];
        } else if (op == "T*") {
            moveLine(0, -leading);
        } else if (op == "Tj" || op == "TJ") {
            show();
        } else if (op == "'" || op == "\"") {
            // Both quote operators go to the next line before they show text, so the move has to
            // precede show.
            moveLine(0, -leading);
            show();
        }
    }
};

// Follows one stream's tokens into `tracker`; false when it does not
// tokenize.
bool Track(const std::string& content, TextTracker& tracker) {
    // Buffer only points at the string's memory here and does not free it, so `content` must
    // outlive it. The cast satisfies the constructor; the tokenizer only reads.
    Buffer held(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())),
                content.size());
    auto input = std::make_shared<BufferInputSource>("page content", &held);
    QPDFTokenizer tokenizer;
    // Makes the end of the data a token of its own, tt_eof, instead of an error.
    tokenizer.allowEOF();
    std::vector<double> numbers;
    try {
        for (;;) {
            // The last argument asks for malformed input to come back as tt_bad rather than as an
            // exception.
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "page content", true);
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof:
                return true;
            case QPDFTokenizer::tt_bad:
                return false;
            case QPDFTokenizer::tt_integer:
            case QPDFTokenizer::tt_real:
                // No operator followed here takes more than six; a long run
                // of numbers costs no memory.
                if (numbers.size() == 6)
                    numbers.erase(numbers.begin());
                numbers.push_back(std::atof(token.getValue().c_str()));
                break;
            case QPDFTokenizer::tt_word:
                if (token.getValue() == "ID") {
                    // The image's data runs to its EI.
                    char space = 0;
                    // PDF puts one white-space byte between ID and the data; reading it here lets
                    // the image token begin at the data.
                    input->read(&space, 1);
                    tokenizer.expectInlineImage(input);
                    // Data without its EI ends this stream's scan as its end would, and what was
                    // found stays.
                    if (tokenizer.readToken(input, "page content", true).getType() !=
                        QPDFTokenizer::tt_inline_image)
                        return true;
                } else {
                    tracker.apply(token.getValue(), numbers);
                }
                // Operands belong to one operator; left in place they would spoil the count tests
                // in apply.
                numbers.clear();
                break;
            // Strings, names and brackets are passed over. The numbers inside a TJ array do gather
            // in `numbers`, but TJ uses none and they are cleared after it.
            default:
                break;
            }
        }
    } catch (const QPDFExc&) {
        return false;
    }
}

// Keeps at most a fixed number of bytes of a stream.
class Capped : public Pipeline {
public:
    // Thrown to break off decoding at the limit, so a small stream that unpacks to a huge one is
    // not held in memory. It does not derive from std::exception, so handlers for those on the way
    // up do not catch it.
    struct Full {};
    explicit Capped(size_t limit) : Pipeline("sealora text scan", nullptr), limit_(limit) {}
    void write(unsigned char const* data, size_t length) override {
        // Tested before the bytes are added, so `bytes` does not grow beyond the limit; exactly
        // limit_ bytes still fit.
        if (bytes.size() + length > limit_)
            throw Full{};
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}
    std::string bytes;

private:
    size_t limit_;
};

} // namespace

// Without `xmp` there is no PDF/A-1 claim, and PDF/X is judged by the /Info dictionary alone,
// where a value that is no string counts as empty.
ClaimedStandards ReadClaimedStandards(QPDF& pdf, const std::optional<QByteArray>& xmp) {
    ClaimedStandards claims;
    claims.colours = OutputIntentColours(pdf);
    claims.pdfA1 = xmp && ClaimsPdfA1(*xmp);
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    QPDFObjectHandle pdfx =
        info.isDictionary() ? info.getKey("/GTS_PDFXVersion") : QPDFObjectHandle::newNull();
    claims.pdfXOpaque = ClaimsOpaquePdfX(pdfx.isString() ? pdfx.getUTF8Value() : std::string(),
                                         xmp.value_or(QByteArray()));
    claims.tagged = IsTagged(pdf);
    QPDFObjectHandle catalogVersion = pdf.getRoot().getKey("/Version");
    // The catalog may raise the version in the header, so the larger one counts: header 1.3 with
    // /Version /1.6 gives 16. getName includes the slash, which substr drops.
    const int version =
        std::max(VersionNumber(pdf.getPDFVersion()),
                 catalogVersion.isName() ? VersionNumber(catalogVersion.getName().substr(1)) : 0);
    // 0 means that neither version could be read, and then the file does not count as older than
    // 1.4.
    claims.before14 = version > 0 && version < 14;
    return claims;
}

// The patterns are open at the end, so "PDF/X-1a:2001" matches by its start while "PDF/X-4" does
// not. Either source is enough.
bool ClaimsOpaquePdfX(const std::string& infoVersion, const QByteArray& xmp) {
    static const QRegularExpression opaque(QStringLiteral(R"(^\s*PDF/X-[123])"));
    if (opaque.match(QString::fromStdString(infoVersion)).hasMatch())
        return true;
    // As an attribute or as an element, in either namespace.
    static const QRegularExpression inXmp(
        QStringLiteral(R"(pdfx(id)?:GTS_PDFXVersion\s*(=\s*["']|>)\s*PDF/X-[123])"));
    return inXmp.match(QString::fromUtf8(xmp)).hasMatch();
}

// Copies the content through and rewrites only colour operators that ConvertedColour can turn. For
// a CMYK target "0.8 0.2 0.1 rg" becomes " 0 0.6 0.7 0.2 k", where the leading blank parts it from
// the operator before.
std::string ConvertSealColours(const std::string& content, QPDFObjectHandle resources,
                               DeviceColours target) {
    if (target == DeviceColours::Rgb)
        return content;
    Buffer held(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())),
                content.size());
    auto input = std::make_shared<BufferInputSource>("seal content", &held);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    // Blanks and comments then arrive as tokens too, so unconverted parts are copied as they were.
    tokenizer.includeIgnorable();
    std::string out;
    // The operands since the last operator, as written and as numbers.
    std::string pending;
    std::vector<double> numbers;
    std::string lastName;
    // PDF starts both colours in DeviceGray, whose operands are left alone.
    Space fill = Space::Gray, stroke = Space::Gray;
    const std::string deviceName = DeviceName(target);
    const std::string setGray = target == DeviceColours::Gray ? "g" : "k";
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "seal content", true);
        const QPDFTokenizer::token_type_e type = token.getType();
        if (type == QPDFTokenizer::tt_eof)
            break;
        if (type == QPDFTokenizer::tt_bad)
            throw PdfStampError(Localized(QStringLiteral("the seal's drawing cannot be read"),
                                          QStringLiteral("印影の図面が読めません")));
        if (type != QPDFTokenizer::tt_word) {
            pending += token.getRawValue();
            if (type == QPDFTokenizer::tt_integer || type == QPDFTokenizer::tt_real)
                numbers.push_back(std::atof(token.getValue().c_str()));
            else if (type == QPDFTokenizer::tt_name)
                lastName = token.getValue();
            continue;
        }
        const std::string op = token.getValue();
        std::string written = pending + op;
        const bool fillOp = op == "rg" || op == "sc" || op == "scn" || op == "k";
        const bool strokeOp = op == "RG" || op == "SC" || op == "SCN" || op == "K";
        if (op == "cs" || op == "CS") {
            // Read while the resources still hold the source's spaces. Renaming them before this
            // loop would show the target space here, and the RGB operands would stay unconverted.
            const Space space = SpaceOf(lastName, resources);
            (op == "cs" ? fill : stroke) = space;
            // Only device names written in the content are replaced here. A name from the
            // resources stays, as its entry is changed after the loop.
            if (lastName == "/DeviceRGB" ||
                (lastName == "/DeviceCMYK" && target == DeviceColours::Gray)) {
                // The operands that follow are still the source's RGB
                // (or CMYK), and are turned as they come.
                written = " " + deviceName + ' ' + op;
            }
        } else if (fillOp || strokeOp) {
            const bool device = op == "rg" || op == "RG" || op == "k" || op == "K";
            // rg and k carry their own space, whereas sc and scn use the one last set by cs, and
            // SC and SCN the one set by CS.
            const Space from = op == "rg" || op == "RG" ? Space::Rgb
                               : op == "k" || op == "K" ? Space::Cmyk
                               : fillOp                 ? fill
                                                        : stroke;
            const std::string colour = ConvertedColour(numbers, from, target);
            if (!colour.empty()) {
                // sc and scn can stay, since their space is switched elsewhere. rg and k fix the
                // number of operands, so they must give way to the target's own operator, with the
                // upper-case form for strokes.
                std::string converted = op;
                if (device)
                    converted = fillOp ? setGray : std::string(setGray == "g" ? "G" : "K");
                // The pattern's name follows the numbers and has to be put back: "1 0 0 /P1 scn"
                // becomes " 0 1 1 0 /P1 scn" for CMYK.
                const std::string pattern =
                    from == Space::PatternOverRgb && !lastName.empty() ? lastName + ' ' : "";
                written = " " + colour + ' ' + pattern + converted;
            }
        } else if (op == "ID") {
            // An inline image's data runs to its EI, unchanged.
            out += written;
            pending.clear();
            numbers.clear();
            // Has to come before the next readToken, or image bytes would be split into tokens and
            // could be taken for colour operators.
            tokenizer.expectInlineImage(input);
            out += tokenizer.readToken(input, "seal content", true).getRawValue();
            continue;
        }
        out += written;
        pending.clear();
        numbers.clear();
        // A name left over would be taken for the pattern or space of a later operator.
        lastName.clear();
    }
    // Keeps what follows the last operator, such as a closing line end or comment.
    out += pending;
    // The names the content sets stand for the device space it now uses.
    QPDFObjectHandle spaces =
        resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle::newNull();
    if (spaces.isDictionary())
        for (const std::string& key : spaces.getKeys()) {
            // replaceKey changes the caller's dictionary, because object handles share what they
            // refer to. getKeys returned a set of its own, so the loop is not disturbed.
            QPDFObjectHandle value = spaces.getKey(key);
            if (value.isNameAndEquals("/DeviceRGB") ||
                (target == DeviceColours::Gray && value.isNameAndEquals("/DeviceCMYK")))
                spaces.replaceKey(key, QPDFObjectHandle::newName(deviceName));
            else if (IsPatternOverRgb(value))
                spaces.replaceKey(
                    key, QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/Pattern"),
                                                     QPDFObjectHandle::newName(deviceName)}));
        }
    return out;
}

// One tracker runs through the streams in order, since PDF treats a page's content streams as one:
// a cm in the first still moves text in the second. A stream that does not tokenize ends the scan,
// but an earlier hit still counts.
bool TextStartsInside(const std::vector<std::string>& streams, const std::vector<PdfBox>& boxes) {
    TextTracker tracker(boxes);
    for (const std::string& content : streams)
        if (!Track(content, tracker))
            return tracker.hit;
    return tracker.hit;
}

// `limit` holds for the page as a whole: of 1000 bytes, a first stream of 600 leaves 400 for the
// rest. Going beyond it, or a stream that cannot be decoded, gives false before any text is looked
// at.
bool TextStartsInside(QPDFPageObjectHelper& page, const std::vector<PdfBox>& boxes, size_t limit) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> objects;
    if (contents.isStream())
        objects.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle& item : contents.getArrayAsVector())
            if (item.isStream())
                objects.push_back(item);
    std::vector<std::string> streams;
    for (QPDFObjectHandle& stream : objects) {
        Capped data(limit);
        try {
            if (!stream.pipeStreamData(&data, 0, qpdf_dl_generalized, true))
                return false;
        } catch (const Capped::Full&) {
            return false;
        }
        // Cannot fall below zero, as Capped took at most `limit` bytes. The size must be read
        // before the move that follows.
        limit -= data.bytes.size();
        streams.push_back(std::move(data.bytes));
    }
    return TextStartsInside(streams, boxes);
}

} // namespace sealora::pdf
