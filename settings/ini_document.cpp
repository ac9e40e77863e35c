#include "ini_document.h"

#include "code_page.h"
#include "file_descriptor.h"
#include "file_error.h"
#include "settings_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora {

namespace {

constexpr char Utf16LeMark[] = "\xFF\xFE";
constexpr char Utf16BeMark[] = "\xFE\xFF";
constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

bool IsBlankChar(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView TrimSpacesAndTabs(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlankChar(s[begin]))
        ++begin;
    while (end > begin && IsBlankChar(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// Text up to the first character that would end a line or a C string.
QStringView UpToLineBreak(QStringView s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == u'\r' || s[i] == u'\n' || s[i] == u'\0')
            return s.first(i);
    return s;
}

QString ValueOfKeyLine(QStringView afterEquals) {
    // A value is a C string for the profile functions: a NUL ends it.
    const qsizetype nul = afterEquals.indexOf(u'\0');
    QStringView v = TrimSpacesAndTabs(nul < 0 ? afterEquals : afterEquals.first(nul));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    if (v.size() > IniDocument::MaxValueLength) {
        qsizetype n = IniDocument::MaxValueLength;
        // Never keep half of a surrogate pair.
        if (v[n - 1].isHighSurrogate() && v[n].isLowSurrogate())
            --n;
        v = v.first(n);
    }
    return v.toString();
}

// The text of the line a lookup looks at: one buffer per thread, so that a
// lookup of a line of plain ASCII allocates nothing.
QString& Scratch() {
    thread_local QString text;
    return text;
}

[[noreturn]] void ThrowWriteRefused(const QString& path, int error) {
    throw SettingsError(path + QStringLiteral(" に書き込めません（") + FileErrorReason(error) +
                            QStringLiteral("）"),
                        error);
}

// The hash of a name as SameIniName compares it. Qt's seeded qHash costs
// more than the rest of a lookup here (SipHash on this platform); a settings
// file is the user's own, so an unseeded hash will do.
quint32 NameHash(QStringView name) {
    QVarLengthArray<char16_t, 64> folded(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        folded[i] = c;
    }
    const std::size_t h =
        std::hash<std::u16string_view>()(std::u16string_view(folded.data(), size_t(folded.size())));
    // 32 bits keep the index small; names that share them are told apart by
    // comparing the names.
    return quint32(h ^ (h >> 32));
}

quint32 KeyHash(quint32 sectionHash, QStringView key) {
    // The mixing step of boost::hash_combine.
    return sectionHash ^ (NameHash(key) + 0x9e3779b9u + (sectionHash << 6) + (sectionHash >> 2));
}

// UTF-8 as the bytes say: a U+FEFF at the start of a line is a character of
// that line, where QString::fromUtf8 would drop it as a byte-order mark.
QString DecodeUtf8(QByteArrayView bytes) {
    thread_local QStringDecoder decoder(QStringConverter::Utf8,
                                        QStringConverter::Flag::ConvertInitialBom |
                                            QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

QByteArray Utf8Lossy(QStringView text) {
    QString clean = text.toString();
    for (qsizetype i = 0; i < clean.size(); ++i) {
        if (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
            ++i;
        else if (clean[i].isSurrogate())
            clean[i] = u'?';
    }
    return clean.toUtf8();
}

} // namespace

bool SameIniName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

IniDocument::Parsed IniDocument::Parse(QStringView text) {
    Parsed p;
    const QStringView trimmed = TrimSpacesAndTabs(text);
    p.blank = trimmed.isEmpty();
    if (trimmed.startsWith(u'[')) {
        // "[a]b]" names the section "a]b", as the profile functions read it.
        const qsizetype close = trimmed.lastIndexOf(u']');
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = TrimSpacesAndTabs(trimmed.sliced(1, close - 1));
            return p;
        }
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq >= 0) {
        p.kind = Kind::Key;
        p.name = TrimSpacesAndTabs(text.first(eq));
        p.equals = eq;
    }
    return p;
}

bool IniDocument::MayBeSection(QByteArrayView raw) const {
    const bool bigEndian = encoding_ == Encoding::Utf16Be;
    for (qsizetype i = 0; i + unit_ <= raw.size(); i += unit_) {
        char c = raw[i];
        if (unit_ == 2) {
            if (raw[bigEndian ? i : i + 1] != 0)
                return false;
            c = raw[bigEndian ? i + 1 : i];
        }
        if (c != ' ' && c != '\t')
            return c == '[';
    }
    return false;
}

IniDocument::Parsed IniDocument::ParseRaw(QByteArrayView raw, QString& text) const {
    const qsizetype units = raw.size() / unit_;
    const auto at = [&](qsizetype i) -> char16_t {
        const char* p = raw.data() + i * unit_;
        if (unit_ == 1)
            return char16_t(uchar(*p));
        return encoding_ == Encoding::Utf16Be ? char16_t((uchar(p[0]) << 8) | uchar(p[1]))
                                              : char16_t(uchar(p[0]) | (uchar(p[1]) << 8));
    };
    // Spaces and tabs are never part of a multi-byte character, so the
    // bytes tell a blank line and the first character of any other.
    qsizetype first = 0;
    while (first < units && (at(first) == u' ' || at(first) == u'\t'))
        ++first;
    if (first == units) {
        text.clear();
        return Parse(text);
    }
    // "]" may be the second byte of a code page 932 character, but a line
    // without its byte has no "]" and so is no section.
    bool closes = false;
    if (at(first) == u'[') {
        if (unit_ == 1)
            closes = std::memchr(raw.data() + first, ']', size_t(units - first)) != nullptr;
        else
            for (qsizetype i = first; i < units && !closes; ++i)
                closes = at(i) == u']';
    }
    if (!closes) {
        // Nor is "=": the bytes before the first "=" are the characters
        // before it. A line without one is no key and needs no text at all.
        qsizetype eq = first;
        if (unit_ == 1) {
            const char* p = static_cast<const char*>(std::memchr(raw.data() + first, '=',
                                                                size_t(units - first)));
            eq = p ? p - raw.data() : units;
        } else {
            while (eq < units && at(eq) != u'=')
                ++eq;
        }
        if (eq == units) {
            Parsed p;
            return p;
        }
        const QByteArrayView prefix = raw.first(eq * unit_);
        // UTF-8 decoding may read a broken sequence before "=" differently
        // when "=" no longer follows it; such a line is decoded whole.
        if (encoding_ != Encoding::Utf8 ||
            std::all_of(prefix.begin(), prefix.end(), [](char c) { return uchar(c) < 0x80; })) {
            DecodeInto(prefix, text);
            Parsed p;
            p.kind = Kind::Key;
            p.name = TrimSpacesAndTabs(text);
            return p;
        }
    }
    DecodeInto(raw, text);
    return Parse(text);
}

QByteArrayView IniDocument::RawOf(const Line& line) const {
    const QByteArray& store = line.added ? added_ : bytes_;
    return QByteArrayView(store.constData() + line.begin, line.size);
}

QString IniDocument::Decode(QByteArrayView raw) const {
    switch (encoding_) {
    case Encoding::Cp932: return codepage::DecodeCp932(raw);
    case Encoding::Utf16Le: return codepage::DecodeUtf16Le(raw);
    case Encoding::Utf16Be: return codepage::DecodeUtf16Be(raw);
    case Encoding::Utf8: return DecodeUtf8(raw);
    }
    return {};
}

void IniDocument::DecodeInto(QByteArrayView raw, QString& out) const {
    if (encoding_ == Encoding::Cp932) {
        codepage::DecodeCp932Into(raw, out);
        return;
    }
    if (encoding_ == Encoding::Utf8 &&
        std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; })) {
        out.resize(raw.size());
        char16_t* dst = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < raw.size(); ++i)
            dst[i] = char16_t(uchar(raw[i]));
        return;
    }
    if (encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be) {
        out.resize(raw.size() / 2);
        char16_t* dst = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < out.size(); ++i)
            dst[i] = encoding_ == Encoding::Utf16Le
                         ? char16_t(uchar(raw[2 * i]) | (uchar(raw[2 * i + 1]) << 8))
                         : char16_t((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1]));
        return;
    }
    out = Decode(raw);
}

std::optional<QByteArray> IniDocument::Encode(QStringView text) const {
    switch (encoding_) {
    case Encoding::Cp932: return codepage::EncodeCp932(text);
    case Encoding::Utf16Le: return codepage::EncodeUtf16Le(text);
    case Encoding::Utf16Be: return codepage::EncodeUtf16Be(text);
    case Encoding::Utf8: {
        // A lone surrogate has no UTF-8 form.
        QByteArray bytes = text.toUtf8();
        if (DecodeUtf8(bytes) != text)
            return std::nullopt;
        return bytes;
    }
    }
    return std::nullopt;
}

QByteArray IniDocument::EncodeOrLossy(QStringView text) {
    if (std::optional<QByteArray> raw = Encode(text))
        return *raw;
    lossy_ = true;
    return encoding_ == Encoding::Utf8 ? Utf8Lossy(text) : codepage::EncodeCp932Lossy(text);
}

std::optional<QByteArray> IniDocument::EncodeForWriting(QStringView text, quint32 replacing) {
    if (std::optional<QByteArray> raw = Encode(text))
        return raw;
    if (ConvertToUtf16Le(replacing))
        return std::nullopt;
    return EncodeOrLossy(text);
}

QByteArrayView IniDocument::EolBytes(Eol eol) const {
    static constexpr char bytes[3][4][5] = {
        {"", "\r", "\n", "\r\n"},                           // one byte per character
        {"", "\r\0", "\n\0", "\r\0\n\0"},                // UTF-16LE
        {"", "\0\r", "\0\n", "\0\r\0\n"},                // UTF-16BE
    };
    static constexpr qsizetype sizes[4] = {0, 1, 1, 2};
    const int e = int(eol);
    switch (encoding_) {
    case Encoding::Utf16Le: return QByteArrayView(bytes[1][e], 2 * sizes[e]);
    case Encoding::Utf16Be: return QByteArrayView(bytes[2][e], 2 * sizes[e]);
    case Encoding::Cp932:
    case Encoding::Utf8: break;
    }
    return QByteArrayView(bytes[0][e], sizes[e]);
}

IniDocument::Span IniDocument::ScanLine(qsizetype begin) const {
    const char* data = bytes_.constData();
    qsizetype end = begin;
    if (unit_ == 1) {
        end = std::find_if(data + begin, data + bodyEnd_,
                           [](char c) { return c == '\r' || c == '\n'; }) -
              data;
    } else {
        const bool bigEndian = encoding_ == Encoding::Utf16Be;
        const auto isBreak = [&](qsizetype i) {
            const char hi = bigEndian ? data[i] : data[i + 1];
            const char lo = bigEndian ? data[i + 1] : data[i];
            return hi == 0 && (lo == '\r' || lo == '\n');
        };
        while (end < bodyEnd_ && !isBreak(end))
            end += 2;
    }
    const auto unitIs = [&](qsizetype i, char c) {
        if (i >= bodyEnd_)
            return false;
        if (unit_ == 1)
            return data[i] == c;
        return encoding_ == Encoding::Utf16Be ? data[i] == 0 && data[i + 1] == c
                                              : data[i] == c && data[i + 1] == 0;
    };
    Span span{end - begin, Eol::None, end};
    if (unitIs(span.next, '\r')) {
        span.next += unit_;
        span.eol = Eol::Cr;
    }
    if (unitIs(span.next, '\n')) {
        span.next += unit_;
        span.eol = span.eol == Eol::Cr ? Eol::CrLf : Eol::Lf;
    }
    return span;
}

IniDocument::Line IniDocument::LineAt(quint32 ref) const {
    if (ref & ExtraBit)
        return extra_[ref & ~ExtraBit].line;
    if (!replaced_.empty())
        if (const auto it = replaced_.find(ref); it != replaced_.end())
            return extra_[it->second].line;
    const Span span = ScanLine(ref);
    Line line;
    line.begin = ref;
    line.size = span.size;
    line.eol = span.eol;
    return line;
}

template <typename F>
void IniDocument::Walk(quint32 from, F&& f) const {
    qsizetype pos = from;
    if (from & ExtraBit) {
        const quint32 anchor = extra_[from & ~ExtraBit].anchor;
        const std::vector<quint32>& chain = after_.at(anchor);
        for (auto it = std::find(chain.begin(), chain.end(), from & ~ExtraBit);
             it != chain.end(); ++it)
            if (!f(*it | ExtraBit, extra_[*it].line))
                return;
        if (anchor == NoLine)
            return;
        pos = ScanLine(anchor).next;
    }
    while (pos < bodyEnd_) {
        const Span span = ScanLine(pos);
        const auto replaced = replaced_.empty() ? replaced_.end() : replaced_.find(quint32(pos));
        Line line;
        if (replaced != replaced_.end()) {
            line = extra_[replaced->second].line;
        } else {
            line.begin = pos;
            line.size = span.size;
            line.eol = span.eol;
        }
        if (!f(quint32(pos), line))
            return;
        if (!after_.empty())
            if (const auto chain = after_.find(quint32(pos)); chain != after_.end())
                for (const quint32 id : chain->second)
                    if (!f(id | ExtraBit, extra_[id].line))
                        return;
        pos = span.next;
    }
}

template <typename F>
void IniDocument::WalkAll(F&& f) const {
    if (bodyBegin_ < bodyEnd_) {
        Walk(quint32(bodyBegin_), f);
        return;
    }
    if (const auto chain = after_.find(NoLine); chain != after_.end() && !chain->second.empty())
        Walk(chain->second.front() | ExtraBit, f);
}

IniDocument IniDocument::FromBytes(const QByteArray& bytes) {
    IniDocument doc;
    doc.bytes_ = bytes;
    if (bytes.startsWith(QByteArrayView(Utf16LeMark, 2))) {
        doc.encoding_ = Encoding::Utf16Le;
        doc.unit_ = 2;
    } else if (bytes.startsWith(QByteArrayView(Utf16BeMark, 2))) {
        doc.encoding_ = Encoding::Utf16Be;
        doc.unit_ = 2;
    } else if (bytes.startsWith(QByteArrayView(Utf8Mark, 3))) {
        doc.encoding_ = Encoding::Utf8;
    }
    const qsizetype markSize =
        doc.encoding_ == Encoding::Cp932 ? 0 : (doc.encoding_ == Encoding::Utf8 ? 3 : 2);
    doc.mark_ = bytes.first(markSize);
    doc.bodyBegin_ = markSize;
    doc.bodyEnd_ = bytes.size();
    if (doc.unit_ == 2 && (bytes.size() - markSize) % 2 != 0) {
        doc.tail_ = bytes.last(1);
        --doc.bodyEnd_;
    }
    // CR and LF are never part of a multi-byte character in code page 932 or
    // UTF-8; counting their bytes bounds the lines in UTF-16 as well.
    const char* data = bytes.constData();
    doc.lineBound_ = 1 + std::count_if(data + markSize, data + doc.bodyEnd_,
                                       [](char c) { return c == '\n' || c == '\r'; });
    doc.BuildIndex();
    return doc;
}

QString IniDocument::NameOf(quint32 ref) const {
    QString text;
    DecodeInto(RawOf(LineAt(ref)), text);
    return Parse(text).name.toString();
}

void IniDocument::KeepFirstOfEachName(std::vector<IndexEntry>& v, bool perSection) const {
    // A stable sort keeps each run of equal hashes in the order of the
    // document, so the first entry of a name is its first line.
    std::stable_sort(v.begin(), v.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.hash < b.hash; });
    std::vector<QString> keptNames; // names kept so far in a run of equal hashes
    size_t kept = 0;
    for (size_t i = 0; i < v.size();) {
        size_t j = i + 1;
        while (j < v.size() && v[j].hash == v[i].hash)
            ++j;
        const size_t runStart = kept;
        keptNames.clear();
        for (size_t k = i; k < j; ++k) {
            const IndexEntry entry = v[k];
            bool seen = false;
            if (j - i > 1) {
                QString name = NameOf(entry.line);
                for (size_t m = runStart; m < kept && !seen; ++m)
                    seen = (!perSection ||
                            OwnerSection(v[m].line) == OwnerSection(entry.line)) &&
                           SameIniName(keptNames[m - runStart], name);
                if (!seen)
                    keptNames.push_back(std::move(name));
            }
            if (!seen)
                v[kept++] = entry;
        }
        i = j;
    }
    v.resize(kept);
}

void IniDocument::BuildIndex() {
    sections_.clear();
    keys_.clear();
    keyedSections_.clear();
    firstSections_.clear();
    sectionEnds_.clear();
    std::vector<IndexEntry> found;
    // Names are merged whenever the entries double, so a file that repeats
    // a few names holds a few entries however many lines it has. The room
    // reserved for every line is only address space: the memory used is
    // what the entries fill.
    found.reserve(size_t(lineBound_) + extra_.size());
    size_t mergeAt = 1 << 16;
    QString text; // one buffer for every section line's text
    WalkAll([&](quint32 ref, const Line& line) {
        if (!(ref & ExtraBit))
            lastFileLine_ = ref;
        // Only a line that begins with "[" is decoded at all.
        if (!MayBeSection(RawOf(line)))
            return true;
        const Parsed p = ParseRaw(RawOf(line), text);
        if (p.kind == Kind::Section)
            found.push_back({NameHash(p.name), ref});
        if (found.size() >= mergeAt) {
            KeepFirstOfEachName(found, false);
            mergeAt = std::max(2 * found.size(), size_t(1) << 16);
        }
        return true;
    });
    KeepFirstOfEachName(found, false);
    sections_ = std::move(found);
    for (const IndexEntry& e : sections_)
        firstSections_.push_back(e.line);
    std::sort(firstSections_.begin(), firstSections_.end());
}

bool IniDocument::KeysIndexed(quint32 sectionLine) const {
    return std::binary_search(keyedSections_.begin(), keyedSections_.end(), sectionLine);
}

void IniDocument::MarkKeysIndexed(quint32 sectionLine) const {
    keyedSections_.insert(
        std::upper_bound(keyedSections_.begin(), keyedSections_.end(), sectionLine), sectionLine);
}

void IniDocument::IndexKeysOf(quint32 sectionLine, quint32 sectionHash) const {
    MarkKeysIndexed(sectionLine);
    std::vector<IndexEntry> found;
    size_t mergeAt = 1 << 16;
    QString text; // one buffer for every line's text
    Walk(sectionLine, [&](quint32 ref, const Line& line) {
        if (ref == sectionLine || line.size == 0)
            return true;
        const Parsed p = ParseRaw(RawOf(line), text);
        if (p.kind == Kind::Section)
            return false;
        // A key line written since reading already names this section as
        // its owner: it was added inside it.
        if (p.kind == Kind::Key)
            found.push_back({KeyHash(sectionHash, p.name), ref});
        if (found.size() >= mergeAt) {
            KeepFirstOfEachName(found, true);
            mergeAt = std::max(2 * found.size(), size_t(1) << 16);
        }
        return true;
    });
    KeepFirstOfEachName(found, true);
    // Names of different sections never compete, so the new entries only
    // need to be merged in by hash.
    const auto middle = keys_.insert(keys_.end(), found.begin(), found.end());
    std::inplace_merge(keys_.begin(), middle, keys_.end(),
                       [](const IndexEntry& a, const IndexEntry& b) { return a.hash < b.hash; });
}

quint32 IniDocument::OwnerSection(quint32 ref) const {
    if (ref & ExtraBit)
        return extra_[ref & ~ExtraBit].owner;
    // Keys of the file are indexed only in the first section of a name, so
    // the nearest first section before one is the section it is in.
    const auto it = std::upper_bound(firstSections_.begin(), firstSections_.end(), ref);
    return it == firstSections_.begin() ? NoLine : *(it - 1);
}

quint32 IniDocument::FindSection(QStringView section) const {
    const quint32 hash = NameHash(section);
    for (auto it = std::lower_bound(
             sections_.begin(), sections_.end(), hash,
             [](const IndexEntry& e, quint32 h) { return e.hash < h; });
         it != sections_.end() && it->hash == hash; ++it) {
        QString& text = Scratch();
        DecodeInto(RawOf(LineAt(it->line)), text);
        if (SameIniName(Parse(text).name, section))
            return it->line;
    }
    return NoLine;
}

quint32 IniDocument::FindKey(quint32 sectionLine, QStringView section, QStringView key,
                             QString* found) const {
    const quint32 sectionHash = NameHash(section);
    if (!KeysIndexed(sectionLine))
        IndexKeysOf(sectionLine, sectionHash);
    const quint32 hash = KeyHash(sectionHash, key);
    for (auto it = std::lower_bound(keys_.begin(), keys_.end(), hash,
                                    [](const IndexEntry& e, quint32 h) { return e.hash < h; });
         it != keys_.end() && it->hash == hash; ++it) {
        if (OwnerSection(it->line) != sectionLine)
            continue;
        QString& text = Scratch();
        DecodeInto(RawOf(LineAt(it->line)), text);
        if (SameIniName(Parse(text).name, key)) {
            if (found)
                *found = text;
            return it->line;
        }
    }
    return NoLine;
}

void IniDocument::AddKeyToIndex(quint32 sectionHash, QStringView key, quint32 ref) {
    const IndexEntry entry{KeyHash(sectionHash, key), ref};
    keys_.insert(std::upper_bound(keys_.begin(), keys_.end(), entry.hash,
                                  [](quint32 h, const IndexEntry& e) { return h < e.hash; }),
                 entry);
}

QByteArray IniDocument::ToBytes() const {
    const auto appendLine = [this](QByteArray& out, const Line& line) {
        out.append(RawOf(line));
        out.append(EolBytes(line.eol));
    };
    QByteArray out;
    out.reserve(bytes_.size() + added_.size() + 4 * qsizetype(extra_.size()) + 16);
    out.append(mark_);
    // The bytes between the lines written since reading go out as they are.
    qsizetype pos = bodyBegin_;
    auto replaced = replaced_.begin();
    auto after = after_.begin();
    while (replaced != replaced_.end() || after != after_.end()) {
        const quint32 at = std::min(replaced == replaced_.end() ? NoLine : replaced->first,
                                    after == after_.end() ? NoLine : after->first);
        if (at == NoLine)
            break;
        const Span span = ScanLine(at);
        out.append(QByteArrayView(bytes_).sliced(pos, at - pos));
        if (replaced != replaced_.end() && replaced->first == at) {
            appendLine(out, extra_[replaced->second].line);
            ++replaced;
        } else {
            out.append(QByteArrayView(bytes_).sliced(at, span.next - at));
        }
        if (after != after_.end() && after->first == at) {
            for (const quint32 id : after->second)
                appendLine(out, extra_[id].line);
            ++after;
        }
        pos = span.next;
    }
    out.append(QByteArrayView(bytes_).sliced(pos, bodyEnd_ - pos));
    if (const auto chain = after_.find(NoLine); chain != after_.end())
        for (const quint32 id : chain->second)
            appendLine(out, extra_[id].line);
    out.append(tail_);
    return out;
}

namespace {

// The reason a settings file cannot be read, as the user sees it, with the
// file named safely: a path can hold any byte but "/" and NUL.
[[noreturn]] void ThrowReadRefused(const QString& path, const QString& reason, int error = 0) {
    throw SettingsFileRefused(QuotedForMessage(path, MaxPathInMessage) +
                                  QStringLiteral(" を読み込めません：") + reason,
                              reason, error);
}

// Why a file that is there cannot be read: FileErrorReason's texts, but a
// refused permission is one to read, not to write.
QString ReadErrorReason(int error) {
    if (error == EACCES || error == EPERM)
        return QStringLiteral("読み込む権限がありません");
    return FileErrorReason(error);
}

// The files set aside, by absolute path, with the reason each could not be
// read and its errno. The program reaches its settings file by one path
// only, so the path is what names it.
struct SetAside {
    QString reason;
    int error = 0;
};

std::map<QString, SetAside>& SetAsideFiles() {
    static std::map<QString, SetAside> files;
    return files;
}

QString SetAsideKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString NotARegularFile() {
    return QStringLiteral("通常のファイルではありません");
}

QString TooLarge() {
    return QStringLiteral("大きすぎます（上限 %1 MB）")
        .arg(IniDocument::MaxFileSize / (1024 * 1024));
}

void CheckReadable(const QString& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        ThrowReadRefused(path, NotARegularFile());
    if (st.st_size > IniDocument::MaxFileSize)
        ThrowReadRefused(path, TooLarge(), EFBIG);
}

// Reads from `fd` into `out` from `offset` up to `out`'s size; the bytes read.
qsizetype ReadInto(int fd, QByteArray& out, qsizetype offset) {
    while (offset < out.size()) {
        const ssize_t n = ::read(fd, out.data() + offset, size_t(out.size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        offset += n;
    }
    return offset;
}

} // namespace

void SetAsideUnreadableFile(const QString& path, const SettingsFileRefused& refused) {
    SetAsideFiles()[SetAsideKey(path)] = {refused.reason(), refused.error()};
}

bool IsSetAside(const QString& path) {
    const auto& files = SetAsideFiles();
    return !files.empty() && files.count(SetAsideKey(path)) != 0;
}

void ThrowSetAsideWrite(const QString& path) {
    const SetAside& file = SetAsideFiles().at(SetAsideKey(path));
    throw SettingsError(QuotedForMessage(path, MaxPathInMessage) +
                            QStringLiteral(" に書き込めません（読み込めなかったファイルのため：") +
                            file.reason + QStringLiteral("）"),
                        file.error);
}

std::optional<IniDocument> IniDocument::Read(const QString& path) {
    if (IsSetAside(path))
        return std::nullopt;
    RecoverInterruptedSave(path);
    const QByteArray native = QFile::encodeName(path);
    // The file is checked before it is opened, so that a device is never
    // opened at all, and again by its descriptor, which is what is read.
    // Non-blocking: a FIFO opens at once instead of waiting for a writer.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        CheckReadable(path, st);
    const FileDescriptor file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        // A missing file is the everyday case (the first start). Anything
        // else is a file that is there but cannot be read, the user's own
        // unreadable file too: taken for a missing one, it would be written
        // over with the defaults.
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        ThrowReadRefused(path, error == ENXIO ? NotARegularFile() : ReadErrorReason(error), error);
    }
    if (::fstat(file.get(), &st) != 0) {
        const int error = errno;
        ThrowReadRefused(path, ReadErrorReason(error), error);
    }
    CheckReadable(path, st);

    // One allocation of the size fstat gave; a file that grew since is read
    // on, up to one byte over the limit.
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype size = ReadInto(file.get(), bytes, 0);
    if (size == bytes.size()) {
        char more[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(file.get(), more, sizeof more);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                size = n < 0 ? -1 : bytes.size();
                break;
            }
            bytes.append(more, qsizetype(n));
            if (bytes.size() > MaxFileSize)
                ThrowReadRefused(path, TooLarge(), EFBIG);
        }
    }
    if (size < 0) {
        const int error = errno;
        ThrowReadRefused(path, ReadErrorReason(error), error);
    }
    bytes.truncate(size);
    return FromBytes(bytes);
}

IniDocument IniDocument::ReadForWriting(const QString& path) {
    // A file that is there but cannot be read throws here, before anything
    // is written; only a missing file starts an empty document.
    if (IsSetAside(path))
        ThrowSetAsideWrite(path);
    errno = 0;
    std::optional<IniDocument> doc = Read(path);
    if (doc)
        return std::move(*doc);
    const int error = errno;
    if (QFileInfo::exists(path))
        ThrowWriteRefused(path, error != 0 ? error : EIO);
    return IniDocument();
}

void IniDocument::Commit(const QString& path) const {
    if (IsSetAside(path))
        ThrowSetAsideWrite(path);
    ReplaceFileAtomically(path, ToBytes(), FileUse::Settings);
}

IniDocument::Line IniDocument::MakeLine(const QByteArray& raw, Eol eol) {
    Line line;
    line.begin = added_.size();
    line.size = raw.size();
    line.added = true;
    line.eol = eol;
    added_.append(raw);
    return line;
}

void IniDocument::SetLine(quint32 ref, const Line& line) {
    if (ref & ExtraBit) {
        extra_[ref & ~ExtraBit].line = line;
        return;
    }
    if (const auto it = replaced_.find(ref); it != replaced_.end()) {
        extra_[it->second].line = line;
        return;
    }
    replaced_[ref] = quint32(extra_.size());
    extra_.push_back({line, NoLine, NoLine});
}

quint32 IniDocument::InsertAfter(quint32 ref, const Line& line, quint32 owner) {
    const quint32 id = quint32(extra_.size());
    quint32 anchor = ref;
    if (ref == NoLine) {
        after_[NoLine].push_back(id);
    } else if (ref & ExtraBit) {
        anchor = extra_[ref & ~ExtraBit].anchor;
        std::vector<quint32>& chain = after_[anchor];
        chain.insert(std::find(chain.begin(), chain.end(), ref & ~ExtraBit) + 1, id);
    } else {
        // Lines already added after this one belong after the new one: they
        // begin a section written since reading.
        std::vector<quint32>& chain = after_[ref];
        chain.insert(chain.begin(), id);
    }
    extra_.push_back({line, anchor, owner});
    return id | ExtraBit;
}

quint32 IniDocument::LastLine() const {
    const auto chain = after_.find(lastFileLine_);
    if (chain != after_.end() && !chain->second.empty())
        return chain->second.back() | ExtraBit;
    return lastFileLine_;
}

quint32 IniDocument::LastLineOfSection(quint32 sectionLine) {
    if (const auto it = sectionEnds_.find(sectionLine); it != sectionEnds_.end())
        return it->second;
    quint32 last = sectionLine;
    QString text;
    Walk(sectionLine, [&](quint32 ref, const Line& line) {
        if (ref == sectionLine)
            return true;
        const Parsed p = ParseRaw(RawOf(line), text);
        if (p.kind == Kind::Section)
            return false;
        if (!p.blank)
            last = ref;
        return true;
    });
    sectionEnds_[sectionLine] = last;
    return last;
}

bool IniDocument::ConvertToUtf16Le(quint32 replacing) {
    if (encoding_ != Encoding::Cp932)
        return false;
    QString text; // one buffer for every line's text
    bool convertible = true;
    qsizetype size = 2;
    WalkAll([&](quint32 ref, const Line& line) {
        DecodeInto(RawOf(line), text);
        // Bytes the code page does not define read as U+FFFD: converting
        // would lose them from a line nobody changed.
        convertible = ref == replacing || !text.contains(QChar::ReplacementCharacter);
        size += 2 * (text.size() + 2);
        return convertible;
    });
    if (!convertible)
        return false;
    QByteArray out;
    out.reserve(size);
    out.append(Utf16LeMark, 2);
    WalkAll([&](quint32, const Line& line) {
        DecodeInto(RawOf(line), text);
        out.append(codepage::EncodeUtf16Le(text));
        static constexpr char eols[4][5] = {"", "\r\0", "\n\0", "\r\0\n\0"};
        static constexpr qsizetype sizes[4] = {0, 2, 2, 4};
        out.append(eols[int(line.eol)], sizes[int(line.eol)]);
        return true;
    });
    *this = FromBytes(out);
    return true;
}

std::optional<QString> IniDocument::Value(QStringView section, QStringView key) const {
    const quint32 s = FindSection(section);
    if (s == NoLine)
        return std::nullopt;
    if (FindKey(s, section, key) == NoLine)
        return std::nullopt;
    const QString& text = Scratch(); // the key's line, as FindKey left it
    return ValueOfKeyLine(QStringView(text).sliced(Parse(text).equals + 1));
}

bool IniDocument::HasSection(QStringView section) const {
    return FindSection(section) != NoLine;
}

std::vector<std::pair<QString, QString>> IniDocument::Entries(QStringView section,
                                                              int limit) const {
    std::vector<std::pair<QString, QString>> entries;
    const quint32 s = FindSection(section);
    if (s == NoLine || limit <= 0)
        return entries;
    bool sectionLine = true;
    Walk(s, [&](quint32, const Line& line) {
        if (sectionLine) {
            sectionLine = false;
            return true;
        }
        const QString text = Decode(RawOf(line));
        const Parsed parsed = Parse(text);
        if (parsed.kind == Kind::Section)
            return false;
        if (parsed.kind != Kind::Key)
            return true;
        for (const auto& entry : entries)
            if (SameIniName(entry.first, parsed.name))
                return true;
        entries.emplace_back(parsed.name.toString(),
                             ValueOfKeyLine(QStringView(text).sliced(parsed.equals + 1)));
        return qsizetype(entries.size()) < limit;
    });
    return entries;
}

void IniDocument::SetValue(QStringView section, QStringView key, QStringView value) {
    lossy_ = false;
    Write(section, key, value);
    if (lossy_)
        BuildIndex();
}

void IniDocument::Write(QStringView sectionIn, QStringView keyIn, QStringView valueIn) {
    const QStringView section = UpToLineBreak(sectionIn);
    const QStringView key = UpToLineBreak(keyIn);
    const QStringView value = UpToLineBreak(valueIn);
    const QString keyLine = key.toString() + u'=' + value.toString();
    // A line that ends with a lone CR (or nothing) gets CR LF before a new
    // line, so that no reader that breaks lines at LF alone sees two lines
    // as one.
    const auto endBefore = [this](quint32 ref) {
        if (ref == NoLine)
            return;
        Line line = LineAt(ref);
        if (line.eol == Eol::None || line.eol == Eol::Cr) {
            line.eol = Eol::CrLf;
            SetLine(ref, line);
        }
    };

    const quint32 s = FindSection(section);
    if (s != NoLine) {
        QString old;
        const quint32 k = FindKey(s, section, key, &old);
        if (k != NoLine) {
            const Parsed p = Parse(old);
            // A value written back as it was read leaves its line alone, so
            // bytes only this encoding can hold never force a change.
            if (ValueOfKeyLine(QStringView(old).sliced(p.equals + 1)) == value)
                return;
            const Line line = LineAt(k);
            // Only the value changes: the key keeps the spelling the file
            // gives it, and a name whose bytes are no text keeps its bytes.
            if (!p.name.contains(QChar::ReplacementCharacter)) {
                const QString text = p.name.toString() + u'=' + value.toString();
                // What the line holds now is replaced, so it cannot hold
                // back a switch of encoding.
                const std::optional<QByteArray> raw = EncodeForWriting(text, k);
                if (!raw)
                    return Write(section, key, value);
                SetLine(k, MakeLine(*raw, line.eol));
                return;
            }
            // The bytes through the first "=": no multi-byte character of
            // code page 932 or UTF-8 holds its byte, and UTF-16 units map
            // one to one onto the text.
            const QByteArrayView oldRaw = RawOf(line);
            const bool utf16 = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
            QByteArray raw = oldRaw.first(utf16 ? 2 * (p.equals + 1) : oldRaw.indexOf('=') + 1)
                                 .toByteArray();
            // The line keeps bytes no other encoding can hold, so this never
            // switches the document.
            raw += EncodeOrLossy(value);
            SetLine(k, MakeLine(raw, line.eol));
            return;
        }
        const quint32 last = LastLineOfSection(s);
        const std::optional<QByteArray> raw = EncodeForWriting(keyLine);
        if (!raw)
            return Write(section, key, value);
        endBefore(last);
        const quint32 added = InsertAfter(last, MakeLine(*raw, Eol::CrLf), s);
        sectionEnds_[s] = added;
        AddKeyToIndex(NameHash(section), key, added);
        return;
    }

    const QString sectionLine = u'[' + section.toString() + u']';
    // Both new lines go in one encoding: a switch to UTF-16LE happens before
    // either is encoded.
    if ((!Encode(sectionLine) || !Encode(keyLine)) && ConvertToUtf16Le())
        return Write(section, key, value);
    const QByteArray sectionRaw = EncodeOrLossy(sectionLine);
    const QByteArray keyRaw = EncodeOrLossy(keyLine);
    const quint32 last = LastLine();
    endBefore(last);
    const quint32 sectionRef = InsertAfter(last, MakeLine(sectionRaw, Eol::CrLf), NoLine);
    const quint32 keyRef = InsertAfter(sectionRef, MakeLine(keyRaw, Eol::CrLf), sectionRef);
    const quint32 sectionHash = NameHash(section);
    const IndexEntry entry{sectionHash, sectionRef};
    sections_.insert(std::upper_bound(sections_.begin(), sections_.end(), entry.hash,
                                      [](quint32 h, const IndexEntry& e) { return h < e.hash; }),
                     entry);
    firstSections_.insert(
        std::upper_bound(firstSections_.begin(), firstSections_.end(), sectionRef), sectionRef);
    sectionEnds_[sectionRef] = keyRef;
    MarkKeysIndexed(sectionRef);
    AddKeyToIndex(sectionHash, key, keyRef);
}

} // namespace sealora
