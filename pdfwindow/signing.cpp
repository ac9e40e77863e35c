/*
 * Holds the rules and data formats of signing, apart from any widget. ChoiceProblem decides
 * whether a choice can sign, and ReadSignChoice and StoreSignChoice carry four of its fields to
 * and from the settings file. The Encode and Decode pairs turn jobs, tokens and signature rows
 * into tagged QDataStream bytes; each pair must list the same fields in the same order. A decoder
 * gives nullopt for bytes it cannot take whole, so callers never see a half-read value.
 * SeenRectMm, StatusText and ReasonText prepare a decoded row for display.
 */
#include "signing.h"

#include "ini_document.h"
#include "settings_host.h"
#include "settings_keys.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace sealora::pdfwindow {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each encoding starts with its own tag, so that one mode's answer is never
// read as another's.
constexpr quint32 SignJobTag = 0x534a4f42;    // "SJOB"
constexpr quint32 TokensTag = 0x544f4b53;     // "TOKS"
constexpr quint32 SignaturesTag = 0x53494753; // "SIGS"

// No PDF carries more signatures than the reader reads, and no machine
// more tokens than this.
constexpr quint32 MostRows = 1000;

// Writes the tag, then whatever `write` streams. The stream version is pinned here and in Opened,
// because the byte layout of Qt types may differ between versions; both must be changed together.
template <typename Write> QByteArray Encoded(quint32 tag, Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << tag;
    write(out);
    return bytes;
}

// The stream over `bytes`, positioned after `tag`; nullopt when the bytes
// start otherwise.
bool Opened(QDataStream& in, quint32 tag) {
    in.setVersion(QDataStream::Qt_6_0);
    quint32 got = 0;
    in >> got;
    // Input shorter than four bytes sets the stream's status, so it is refused like a wrong tag.
    return in.status() == QDataStream::Ok && got == tag;
}

// Checked after the last field: a truncated message has set the status by then, and one with even
// a single byte left over is not at its end. Either way the message is refused.
bool Whole(const QDataStream& in) {
    return in.status() == QDataStream::Ok && in.atEnd();
}

// Keeps a value on one line of the settings file, where a line break would cut it in two. Each
// break character becomes a space, so "a\r\nb" turns into "a", two spaces and "b"; breaks at the
// ends are trimmed away.
QString OneLine(QString text) {
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.trimmed();
}

// The enum's number is what the settings file keeps, LongTerm as "2", so renumbering SignLevel
// would change the meaning of stored files.
QString LevelText(SignLevel level) {
    return QString::number(int(level));
}

} // namespace

// Gives the first problem only, the key before the timestamp service. For SignatureOnly the URL is
// not looked at, so a leftover or malformed one does not stop the signature. Otherwise only its
// scheme is checked, in either letter case.
QString ChoiceProblem(const SignChoice& choice) {
    if (choice.key.isEmpty())
        return T("署名に使う鍵（PKCS#12 ファイルかトークンの証明書）を選んでください。");
    if (choice.level != SignLevel::SignatureOnly) {
        const QString url = choice.tsaUrl.trimmed();
        if (url.isEmpty())
            return T("タイムスタンプ付きと長期検証 (LTV) にはタイムスタンプサービスの URL "
                     "が必要です。");
        if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return T("タイムスタンプサービスの URL は http:// か https:// で始めてください。");
    }
    return {};
}

// A settings file that cannot be read is no error for the caller: the fields read before the
// exception keep their values and the others their defaults.
SignChoice ReadSignChoice(const QString& settingsPath) {
    SignChoice choice;
    try {
        const std::optional<IniDocument> doc = IniDocument::Read(settingsPath);
        if (!doc)
            return choice;
        using namespace keys;
        choice.key = doc->Value(SectionSignature, KeySignKey).value_or(QString());
        choice.tsaUrl = doc->Value(SectionSignature, KeySignTimestampUrl).value_or(QString());
        choice.reason = doc->Value(SectionSignature, KeySignReason).value_or(QString());
        bool ok = false;
        const int level = doc->Value(SectionSignature, KeySignLevel).value_or(QString()).toInt(&ok);
        // An absent level, text such as "abc" or a number such as 7 leaves SignatureOnly; only 0
        // to 2 are cast.
        if (ok && level >= 0 && level < SignLevelCount)
            choice.level = SignLevel(level);
    } catch (const SettingsError&) {
    }
    return choice;
}

// The values are brought to their stored form first, so that the comparison below is with exactly
// what would be written.
bool StoreSignChoice(const QString& settingsPath, const SignChoice& choice) {
    try {
        IniDocument doc = IniDocument::ReadForWriting(settingsPath);
        using namespace keys;
        const std::pair<const char16_t*, QString> values[] = {
            {KeySignKey, OneLine(choice.key)},
            {KeySignTimestampUrl, OneLine(choice.tsaUrl)},
            {KeySignReason, OneLine(choice.reason)},
            {KeySignLevel, LevelText(choice.level)},
        };
        bool same = true;
        // An absent key differs even from an empty value, so the first save writes all four keys,
        // also those with nothing in them.
        for (const auto& [key, value] : values)
            same = same && doc.Value(SectionSignature, key) == value;
        // Unchanged settings are not written again, and that counts as success.
        if (same)
            return true;
        for (const auto& [key, value] : values)
            doc.SetValue(SectionSignature, key, value);
        doc.Commit(settingsPath);
        return true;
    } catch (const SettingsError&) {
        return false;
    }
}

// DecodeSignJob reads these fields back in this order. The level and the page go as qint32 to give
// them a fixed width in the stream.
QByteArray EncodeSignJob(const SignJob& job) {
    return Encoded(SignJobTag, [&](QDataStream& out) {
        const SignChoice& c = job.choice;
        out << c.key << c.reason << c.location << qint32(c.level) << c.tsaUrl << c.certify
            << job.seal.pdf << job.seal.widthMm << job.seal.heightMm << job.position.x.mm
            << job.position.x.fromFarEdge << job.position.y.mm << job.position.y.fromFarEdge
            << qint32(job.page);
    });
}

// Reads all fields first and judges them together, since a failed read leaves the stream's status
// set until Whole looks at it.
std::optional<SignJob> DecodeSignJob(const QByteArray& bytes) {
    QDataStream in(bytes);
    if (!Opened(in, SignJobTag))
        return std::nullopt;
    SignJob job;
    SignChoice& c = job.choice;
    qint32 level = 0;
    qint32 page = 0;
    in >> c.key >> c.reason >> c.location >> level >> c.tsaUrl >> c.certify >> job.seal.pdf >>
        job.seal.widthMm >> job.seal.heightMm >> job.position.x.mm >> job.position.x.fromFarEdge >>
        job.position.y.mm >> job.position.y.fromFarEdge >> page;
    // NaN and infinity fail, as does anything above MaxOffsetMm. The lower bound differs by use: a
    // seal 0 mm wide is refused, but an offset of 0 mm, right at the edge, is accepted.
    const auto sane = [](double mm, double low) {
        return std::isfinite(mm) && mm >= low && mm <= pdf::MaxOffsetMm;
    };
    if (!Whole(in) || level < 0 || level >= SignLevelCount || page < 1 || c.key.isEmpty() ||
        job.seal.pdf.isEmpty() || !sane(job.seal.widthMm, 1e-3) || !sane(job.seal.heightMm, 1e-3) ||
        !sane(job.position.x.mm, 0) || !sane(job.position.y.mm, 0))
        return std::nullopt;
    // Cast only after the range check, so that the enum never holds an unnamed value. The page is
    // checked only from below, because the job does not carry the PDF's page count.
    c.level = SignLevel(level);
    job.page = page;
    return job;
}

QByteArray EncodeTokens(const QList<TokenEntry>& tokens) {
    return Encoded(TokensTag, [&](QDataStream& out) {
        out << quint32(tokens.size());
        for (const TokenEntry& t : tokens)
            out << t.uri << t.commonName << t.organization << t.notAfter << t.tokenLabel
                << t.pinCountLow << t.pinFinalTry << t.pinLocked;
    });
}

std::optional<QList<TokenEntry>> DecodeTokens(const QByteArray& bytes) {
    QDataStream in(bytes);
    if (!Opened(in, TokensTag))
        return std::nullopt;
    quint32 count = 0;
    in >> count;
    // The count comes from the message and is bounded before the loop trusts it: 1001 is refused
    // at once. A count within the bound but larger than the rows sent runs past the end, and Whole
    // refuses the list.
    if (in.status() != QDataStream::Ok || count > MostRows)
        return std::nullopt;
    QList<TokenEntry> tokens;
    for (quint32 i = 0; i < count; ++i) {
        TokenEntry t;
        in >> t.uri >> t.commonName >> t.organization >> t.notAfter >> t.tokenLabel >>
            t.pinCountLow >> t.pinFinalTry >> t.pinLocked;
        tokens << t;
    }
    if (!Whole(in))
        return std::nullopt;
    return tokens;
}

QByteArray EncodeSignatureRows(const std::vector<SignatureRow>& rows) {
    return Encoded(SignaturesTag, [&](QDataStream& out) {
        out << quint32(rows.size());
        for (const SignatureRow& r : rows)
            out << r.signer << r.time << r.timestamped << r.valid << r.trusted
                << r.documentTimestamp << r.problem << r.pageChangedAfter << qint32(r.page)
                << r.rect.left << r.rect.bottom << r.rect.right << r.rect.top;
    });
}

// Works as DecodeTokens does, with the same bound on the count.
std::optional<std::vector<SignatureRow>> DecodeSignatureRows(const QByteArray& bytes) {
    QDataStream in(bytes);
    if (!Opened(in, SignaturesTag))
        return std::nullopt;
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > MostRows)
        return std::nullopt;
    std::vector<SignatureRow> rows;
    for (quint32 i = 0; i < count; ++i) {
        SignatureRow r;
        qint32 page = 0;
        in >> r.signer >> r.time >> r.timestamped >> r.valid >> r.trusted >> r.documentTimestamp >>
            r.problem >> r.pageChangedAfter >> page >> r.rect.left >> r.rect.bottom >>
            r.rect.right >> r.rect.top;
        // 0 is allowed here, unlike in a sign job, because it marks a signature that is on no
        // page.
        if (page < 0)
            return std::nullopt;
        r.page = page;
        rows.push_back(std::move(r));
    }
    if (!Whole(in))
        return std::nullopt;
    return rows;
}

// SeenToUser gives x = a*u + c*v + e and y = b*u + d*v + f for a seen point (u, v); this solves
// for u and v. With a = 2, d = -2, b = c = e = 0 and f = 800, det is -4 and the user point (100,
// 700) becomes (50, 50).
QRectF SeenRectMm(const pdf::PageView& view, const pdf::PdfBox& rect) {
    const pdf::Affine m = pdf::SeenToUser(view);
    // A mapping that flattens the page has no inverse; the empty rectangle returned then avoids
    // dividing by a zero or near-zero determinant.
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return {};
    // The inverse of the placement's mapping, corner by corner: a rotated
    // page turns the rectangle, never skews it.
    const auto seen = [&](double x, double y) {
        const double dx = x - m.e;
        const double dy = y - m.f;
        return QPointF((m.d * dx - m.c * dy) / det, (-m.b * dx + m.a * dy) / det);
    };
    const QPointF corners[] = {seen(rect.left, rect.bottom), seen(rect.right, rect.bottom),
                               seen(rect.left, rect.top), seen(rect.right, rect.top)};
    // Which corner ends up top left depends on the page's rotation, so the extremes of all four
    // are taken. In the example above, a box from (100, 700) to (200, 760) has its upper edge at
    // 20 and its lower at 50, and spans 50 to 100 across.
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Trust plays no part here: an intact signature from an untrusted signer still reads 有効, and
// ReasonText adds the doubt.
QString StatusText(const SignatureRow& row) {
    if (!row.valid)
        return T("無効");
    return row.pageChangedAfter ? T("有効（署名後にページが変更されています）") : T("有効");
}

// A reported problem comes first and replaces the general sentence about trust. The cases exclude
// one another, and an invalid row without a problem text gives an empty string.
QString ReasonText(const SignatureRow& row) {
    QStringList parts;
    if (!row.problem.isEmpty())
        parts << row.problem;
    else if (row.valid && !row.trusted)
        parts << T("署名者の証明書は信頼されていません");
    if (row.valid && row.trusted && row.problem.isEmpty())
        parts << T("署名後に改ざんされていません");
    return parts.join(QStringLiteral("。"));
}

} // namespace sealora::pdfwindow
