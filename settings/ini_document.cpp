#include "ini_document.h"

#include "code_page.h"
#include "file_error.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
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

QByteArrayView IniDocument::RawOf(const Line& line) const {
    const QByteArray& store = line.added ? added_ : bytes_;
    return QByteArrayView(store.constData() + line.begin, line.size);
}

QString IniDocument::TextOf(qsizetype index) const {
    return Decode(RawOf(lines_[size_t(index)]));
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

QByteArray IniDocument::EncodeForWriting(QStringView text, qsizetype replacing) {
    if (std::optional<QByteArray> raw = Encode(text))
        return *raw;
    if (ConvertToUtf16Le(replacing))
        return *Encode(text);
    lossy_ = true;
    return encoding_ == Encoding::Utf8 ? Utf8Lossy(text) : codepage::EncodeCp932Lossy(text);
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

IniDocument IniDocument::FromBytes(const QByteArray& bytes) {
    IniDocument doc;
    doc.bytes_ = bytes;
    qsizetype unit = 1;
    if (bytes.startsWith(QByteArrayView(Utf16LeMark, 2))) {
        doc.encoding_ = Encoding::Utf16Le;
        unit = 2;
    } else if (bytes.startsWith(QByteArrayView(Utf16BeMark, 2))) {
        doc.encoding_ = Encoding::Utf16Be;
        unit = 2;
    } else if (bytes.startsWith(QByteArrayView(Utf8Mark, 3))) {
        doc.encoding_ = Encoding::Utf8;
    }
    const qsizetype markSize =
        doc.encoding_ == Encoding::Cp932 ? 0 : (doc.encoding_ == Encoding::Utf8 ? 3 : 2);
    doc.mark_ = bytes.first(markSize);

    const char* data = bytes.constData();
    const bool bigEndian = doc.encoding_ == Encoding::Utf16Be;
    // CR and LF are never part of a multi-byte character in code page 932 or
    // UTF-8, so the raw bytes can be split before decoding; UTF-16 is split by
    // its 16-bit units.
    const auto at = [&](qsizetype i) -> char16_t {
        const char* p = data + markSize + i * unit;
        if (unit == 1)
            return char16_t(uchar(*p));
        return bigEndian ? char16_t((uchar(p[0]) << 8) | uchar(p[1]))
                         : char16_t(uchar(p[0]) | (uchar(p[1]) << 8));
    };
    const qsizetype units = (bytes.size() - markSize) / unit;
    if (unit == 2 && (bytes.size() - markSize) % 2 != 0)
        doc.tail_ = bytes.last(1);

    IndexCandidates candidates;
    QString text; // one buffer for every line's text
    // Room for every line (and key) at once: growing by doubling would cost
    // up to three times their memory on a large file.
    {
        qsizetype breaks = 0;
        if (unit == 1)
            breaks = std::count_if(data + markSize, data + bytes.size(),
                                   [](char c) { return c == '\n' || c == '\r'; });
        else
            for (qsizetype i = 0; i < units; ++i)
                breaks += at(i) == u'\n' || at(i) == u'\r';
        doc.lines_.reserve(size_t(breaks + 1));
        candidates.keys.reserve(size_t(breaks + 1));
    }
    const char* const body = data + markSize;
    qsizetype start = 0;
    while (start < units) {
        qsizetype end = start;
        if (unit == 1)
            end = std::find_if(body + start, body + units,
                               [](char c) { return c == '\r' || c == '\n'; }) -
                  body;
        else
            while (end < units && at(end) != u'\r' && at(end) != u'\n')
                ++end;
        qsizetype next = end;
        Eol eol = Eol::None;
        if (next < units && at(next) == u'\r') {
            ++next;
            eol = Eol::Cr;
        }
        if (next < units && at(next) == u'\n') {
            ++next;
            eol = eol == Eol::Cr ? Eol::CrLf : Eol::Lf;
        }
        Line line;
        line.begin = markSize + start * unit;
        line.size = quint32((end - start) * unit);
        line.eol = eol;
        doc.DecodeInto(doc.RawOf(line), text);
        const Parsed p = Parse(text);
        line.kind = p.kind;
        line.blank = p.blank;
        doc.AddCandidate(candidates, quint32(doc.lines_.size()), p);
        doc.lines_.push_back(line);
        start = next;
    }
    doc.BuildIndex(std::move(candidates));
    return doc;
}

void IniDocument::AddCandidate(IndexCandidates& c, quint32 line, const Parsed& p) {
    if (p.kind == Kind::Section) {
        c.sectionHash = NameHash(p.name);
        c.inSection = true;
        c.sections.push_back({c.sectionHash, line});
        sectionLines_.push_back(line);
    } else if (p.kind == Kind::Key && c.inSection) {
        c.keys.push_back({KeyHash(c.sectionHash, p.name), line});
    }
}

void IniDocument::Reindex() {
    IndexCandidates candidates;
    sectionLines_.clear();
    QString text; // one buffer for every line's text
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Other)
            continue;
        DecodeInto(RawOf(lines_[i]), text);
        AddCandidate(candidates, quint32(i), Parse(text));
    }
    BuildIndex(std::move(candidates));
}

void IniDocument::BuildIndex(IndexCandidates candidates) {
    std::vector<IndexEntry>& sections = candidates.sections;
    std::vector<IndexEntry>& keys = candidates.keys;
    const auto nameOf = [this](quint32 line) {
        const QString text = TextOf(line);
        return Parse(text).name.toString();
    };
    // Within a run of equal hashes the entries are in file order; only the
    // first line of each distinct name is kept.
    // Sorted, then compacted in place: no second copy of a large index.
    std::vector<QString> keptNames; // names kept so far in a run of equal hashes
    const auto keepFirstOfEachName = [&](std::vector<IndexEntry>& v, bool perSection,
                                         auto&& accept) {
        std::sort(v.begin(), v.end());
        size_t kept = 0;
        for (size_t i = 0; i < v.size();) {
            size_t j = i + 1;
            while (j < v.size() && v[j].hash == v[i].hash)
                ++j;
            const size_t runStart = kept;
            keptNames.clear();
            for (size_t k = i; k < j; ++k) {
                const IndexEntry entry = v[k];
                if (!accept(entry.line))
                    continue;
                bool seen = false;
                if (j - i > 1) {
                    QString name = nameOf(entry.line);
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
    };
    keepFirstOfEachName(sections, false, [](quint32) { return true; });
    sections_ = std::move(sections);
    std::vector<quint32> firstSections;
    firstSections.reserve(sections_.size());
    for (const IndexEntry& e : sections_)
        firstSections.push_back(e.line);
    std::sort(firstSections.begin(), firstSections.end());
    // A key counts only in the first section of its section's name.
    keepFirstOfEachName(keys, true, [&](quint32 line) {
        return std::binary_search(firstSections.begin(), firstSections.end(),
                                  quint32(OwnerSection(line)));
    });
    keys_ = std::move(keys);
}

qsizetype IniDocument::OwnerSection(qsizetype line) const {
    const auto it = std::upper_bound(sectionLines_.begin(), sectionLines_.end(), quint32(line));
    return it == sectionLines_.begin() ? -1 : qsizetype(*(it - 1));
}

qsizetype IniDocument::FindSection(QStringView section) const {
    const quint32 hash = NameHash(section);
    for (auto it = std::lower_bound(sections_.begin(), sections_.end(), IndexEntry{hash, 0});
         it != sections_.end() && it->hash == hash; ++it) {
        QString& text = Scratch();
        DecodeInto(RawOf(lines_[it->line]), text);
        if (SameIniName(Parse(text).name, section))
            return it->line;
    }
    return -1;
}

qsizetype IniDocument::FindKey(qsizetype sectionLine, QStringView section, QStringView key,
                               QString* found) const {
    const quint32 hash = KeyHash(NameHash(section), key);
    for (auto it = std::lower_bound(keys_.begin(), keys_.end(), IndexEntry{hash, 0});
         it != keys_.end() && it->hash == hash; ++it) {
        if (OwnerSection(it->line) != sectionLine)
            continue;
        QString& text = Scratch();
        DecodeInto(RawOf(lines_[it->line]), text);
        if (SameIniName(Parse(text).name, key)) {
            if (found)
                *found = text;
            return it->line;
        }
    }
    return -1;
}

void IniDocument::AddKeyToIndex(quint32 sectionHash, QStringView key, qsizetype line) {
    const IndexEntry entry{KeyHash(sectionHash, key), quint32(line)};
    keys_.insert(std::lower_bound(keys_.begin(), keys_.end(), entry), entry);
}

QByteArray IniDocument::ToBytes() const {
    QByteArray out;
    out.reserve(bytes_.size() + added_.size() + 16);
    out.append(mark_);
    for (const Line& line : lines_) {
        out.append(RawOf(line));
        out.append(EolBytes(line.eol));
    }
    out.append(tail_);
    return out;
}

namespace {

// The reason a settings file cannot be read, as the user sees it, with the
// file named safely: a path can hold any byte but "/" and NUL.
[[noreturn]] void ThrowReadRefused(const QString& path, const QString& reason, int error = 0) {
    throw SettingsFileRefused(QuotedForMessage(path, MaxPathInMessage) +
                                  QStringLiteral(" を読み込めません：") + reason,
                              error);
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

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<IniDocument> IniDocument::Read(const QString& path) {
    RecoverInterruptedSave(path);
    const QByteArray native = QFile::encodeName(path);
    // The file is checked before it is opened, so that a device is never
    // opened at all, and again by its descriptor, which is what is read.
    // Non-blocking: a FIFO opens at once instead of waiting for a writer.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        CheckReadable(path, st);
    const Descriptor file{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        // A missing file is the everyday case (the first start); a file the
        // user may not read gives the defaults as well, and the next save
        // reports it. Anything else is a file that is there but broken.
        if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM)
            return std::nullopt;
        ThrowReadRefused(path, error == ENXIO ? NotARegularFile() : FileErrorReason(error), error);
    }
    if (::fstat(file.fd, &st) != 0)
        return std::nullopt;
    CheckReadable(path, st);

    // One allocation of the size fstat gave; a file that grew since is read
    // on, up to one byte over the limit.
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype size = ReadInto(file.fd, bytes, 0);
    if (size == bytes.size()) {
        char more[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(file.fd, more, sizeof more);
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
    if (size < 0)
        return std::nullopt;
    bytes.truncate(size);
    return FromBytes(bytes);
}

IniDocument IniDocument::ReadForWriting(const QString& path) {
    // A file that is there but no regular file throws here, before anything
    // is written; only a missing file starts an empty document.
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
    ReplaceFileAtomically(path, ToBytes());
}

IniDocument::Line IniDocument::MakeLine(const QString& text, const QByteArray& raw, Eol eol) {
    Line line;
    line.begin = added_.size();
    line.size = quint32(raw.size());
    line.added = true;
    line.eol = eol;
    added_.append(raw);
    const Parsed p = Parse(text);
    line.kind = p.kind;
    line.blank = p.blank;
    return line;
}

void IniDocument::InsertLine(qsizetype index, const Line& line) {
    lines_.insert(lines_.begin() + index, line);
    const auto shift = [index](quint32& l) {
        if (l >= quint32(index))
            ++l;
    };
    for (IndexEntry& e : keys_)
        shift(e.line);
    for (IndexEntry& e : sections_)
        shift(e.line);
    for (quint32& l : sectionLines_)
        shift(l);
}

bool IniDocument::ConvertToUtf16Le(qsizetype replacing) {
    if (encoding_ != Encoding::Cp932)
        return false;
    QByteArray out;
    out.reserve(2 * (bytes_.size() + added_.size()) + 2);
    out.append(Utf16LeMark, 2);
    std::vector<std::pair<qsizetype, quint32>> placed;
    placed.reserve(lines_.size());
    QString text; // one buffer for every line's text
    for (size_t i = 0; i < lines_.size(); ++i) {
        DecodeInto(RawOf(lines_[i]), text);
        // Bytes the code page does not define read as U+FFFD: converting
        // would lose them from a line nobody changed.
        if (qsizetype(i) != replacing && text.contains(QChar::ReplacementCharacter))
            return false;
        const QByteArray raw = codepage::EncodeUtf16Le(text);
        placed.emplace_back(out.size(), quint32(raw.size()));
        out.append(raw);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].begin = placed[i].first;
        lines_[i].size = placed[i].second;
        lines_[i].added = false;
    }
    bytes_ = std::move(out);
    added_.clear();
    mark_ = QByteArray(Utf16LeMark, 2);
    encoding_ = Encoding::Utf16Le;
    return true;
}

std::optional<QString> IniDocument::Value(QStringView section, QStringView key) const {
    const qsizetype s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    if (FindKey(s, section, key) < 0)
        return std::nullopt;
    const QString& text = Scratch(); // the key's line, as FindKey left it
    return ValueOfKeyLine(QStringView(text).sliced(Parse(text).equals + 1));
}

void IniDocument::SetValue(QStringView section, QStringView key, QStringView value) {
    lossy_ = false;
    Write(section, key, value);
    if (lossy_)
        Reindex();
}

void IniDocument::Write(QStringView sectionIn, QStringView keyIn, QStringView valueIn) {
    const QStringView section = UpToLineBreak(sectionIn);
    const QStringView key = UpToLineBreak(keyIn);
    const QStringView value = UpToLineBreak(valueIn);
    const QString keyLine = key.toString() + u'=' + value.toString();

    const qsizetype s = FindSection(section);
    if (s >= 0) {
        QString old;
        const qsizetype k = FindKey(s, section, key, &old);
        if (k >= 0) {
            const Parsed p = Parse(old);
            // A value written back as it was read leaves its line alone, so
            // bytes only this encoding can hold never force a change.
            if (ValueOfKeyLine(QStringView(old).sliced(p.equals + 1)) == value)
                return;
            // Only the value changes: the key keeps the spelling the file
            // gives it, and a name whose bytes are no text keeps its bytes.
            Line& line = lines_[size_t(k)];
            if (!p.name.contains(QChar::ReplacementCharacter)) {
                const QString text = p.name.toString() + u'=' + value.toString();
                // What the line holds now is replaced, so it cannot hold
                // back a switch of encoding.
                const QByteArray raw = EncodeForWriting(text, k);
                line = MakeLine(text, raw, line.eol);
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
            raw += EncodeForWriting(value);
            line = MakeLine(Decode(raw), raw, line.eol);
            return;
        }
        const auto next = std::upper_bound(sectionLines_.begin(), sectionLines_.end(), quint32(s));
        qsizetype last = (next == sectionLines_.end() ? qsizetype(lines_.size()) : *next) - 1;
        while (last > s && lines_[size_t(last)].blank)
            --last;
        const QByteArray raw = EncodeForWriting(keyLine);
        // A lone CR before the new line becomes CR LF, so that no reader
        // that breaks lines at LF alone sees two keys on one line.
        Line& before = lines_[size_t(last)];
        if (before.eol == Eol::None || before.eol == Eol::Cr)
            before.eol = Eol::CrLf;
        InsertLine(last + 1, MakeLine(keyLine, raw, Eol::CrLf));
        AddKeyToIndex(NameHash(section), key, last + 1);
        return;
    }

    const QString sectionLine = u'[' + section.toString() + u']';
    // Both new lines go in one encoding: a switch to UTF-16LE happens before
    // either is encoded.
    if (!Encode(sectionLine) || !Encode(keyLine))
        ConvertToUtf16Le();
    const QByteArray sectionRaw = EncodeForWriting(sectionLine);
    const QByteArray keyRaw = EncodeForWriting(keyLine);
    if (!lines_.empty() && (lines_.back().eol == Eol::None || lines_.back().eol == Eol::Cr))
        lines_.back().eol = Eol::CrLf;
    const qsizetype index = qsizetype(lines_.size());
    lines_.push_back(MakeLine(sectionLine, sectionRaw, Eol::CrLf));
    lines_.push_back(MakeLine(keyLine, keyRaw, Eol::CrLf));
    const quint32 sectionHash = NameHash(section);
    sectionLines_.push_back(quint32(index));
    const IndexEntry entry{sectionHash, quint32(index)};
    sections_.insert(std::lower_bound(sections_.begin(), sections_.end(), entry), entry);
    AddKeyToIndex(sectionHash, key, index + 1);
}

} // namespace sealora
