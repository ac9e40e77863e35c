#include "ini_document.h"

#include "code_page.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>


namespace sealora {

namespace {

constexpr char Utf16LeMark[] = "\xFF\xFE";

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

[[noreturn]] void ThrowWriteRefused(const QString& path) {
    throw SettingsError(path + QStringLiteral(" に書き込めません"));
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

void IniDocument::Classify(Line& line) {
    const QStringView trimmed = TrimSpacesAndTabs(line.text);
    line.blank = trimmed.isEmpty();
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = TrimSpacesAndTabs(trimmed.sliced(1, close - 1)).toString();
            return;
        }
    }
    const qsizetype eq = line.text.indexOf(u'=');
    if (eq >= 0) {
        line.kind = Kind::Key;
        line.name = TrimSpacesAndTabs(QStringView(line.text).first(eq)).toString();
        line.value = ValueOfKeyLine(QStringView(line.text).sliced(eq + 1));
        return;
    }
    line.kind = Kind::Other;
}

IniDocument IniDocument::FromBytes(const QByteArray& bytes) {
    IniDocument doc;
    if (bytes.startsWith(QByteArrayView(Utf16LeMark, 2))) {
        doc.encoding_ = Encoding::Utf16Le;
        const char* data = bytes.constData() + 2;
        const qsizetype units = (bytes.size() - 2) / 2;
        auto unit = [data](qsizetype i) {
            return char16_t(uchar(data[2 * i]) | (uchar(data[2 * i + 1]) << 8));
        };
        qsizetype start = 0;
        while (start < units) {
            qsizetype end = start;
            while (end < units && unit(end) != u'\r' && unit(end) != u'\n')
                ++end;
            qsizetype next = end;
            if (next < units && unit(next) == u'\r')
                ++next;
            if (next < units && unit(next) == u'\n')
                ++next;
            Line line;
            line.raw = QByteArray(data + 2 * start, 2 * (end - start));
            line.eol = QByteArray(data + 2 * end, 2 * (next - end));
            line.text = codepage::DecodeUtf16Le(line.raw);
            Classify(line);
            doc.lines_.push_back(std::move(line));
            start = next;
        }
        return doc;
    }

    doc.encoding_ = Encoding::Cp932;
    // CR and LF are never the second byte of a code page 932 character, so
    // the raw bytes can be split before decoding.
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size && data[next] == '\r')
            ++next;
        if (next < size && data[next] == '\n')
            ++next;
        Line line;
        line.raw = QByteArray(data + start, end - start);
        line.eol = QByteArray(data + end, next - end);
        line.text = codepage::DecodeCp932(line.raw);
        Classify(line);
        doc.lines_.push_back(std::move(line));
        start = next;
    }
    return doc;
}

QByteArray IniDocument::ToBytes() const {
    QByteArray out;
    if (encoding_ == Encoding::Utf16Le)
        out.append(Utf16LeMark, 2);
    for (const Line& line : lines_) {
        out.append(line.raw);
        out.append(line.eol);
    }
    return out;
}

std::optional<IniDocument> IniDocument::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return FromBytes(bytes);
}

IniDocument IniDocument::ReadForWriting(const QString& path) {
    if (!QFileInfo::exists(path))
        return IniDocument();
    std::optional<IniDocument> doc = Read(path);
    if (!doc)
        ThrowWriteRefused(path);
    return std::move(*doc);
}

void IniDocument::Commit(const QString& path) const {
    ReplaceFileAtomically(path, ToBytes());
}

qsizetype IniDocument::FindSection(QStringView section) const {
    for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i)
        if (lines_[i].kind == Kind::Section && SameIniName(lines_[i].name, section))
            return i;
    return -1;
}

std::optional<QString> IniDocument::Value(QStringView section, QStringView key) const {
    const qsizetype s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    for (qsizetype i = s + 1; i < qsizetype(lines_.size()); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section)
            break;
        if (line.kind == Kind::Key && SameIniName(line.name, key))
            return line.value;
    }
    return std::nullopt;
}

std::optional<QByteArray> IniDocument::Encode(QStringView text) const {
    if (encoding_ == Encoding::Utf16Le)
        return codepage::EncodeUtf16Le(text);
    return codepage::EncodeCp932(text);
}

QByteArray IniDocument::NewLineTerminator() const {
    return encoding_ == Encoding::Utf16Le ? QByteArray("\r\0\n\0", 4) : QByteArray("\r\n");
}

IniDocument::Line IniDocument::MakeLine(const QString& text, const QByteArray& raw) const {
    Line line;
    line.text = text;
    line.raw = raw;
    line.eol = NewLineTerminator();
    Classify(line);
    return line;
}

void IniDocument::ConvertToUtf16Le() {
    if (encoding_ == Encoding::Utf16Le)
        return;
    for (Line& line : lines_) {
        line.raw = codepage::EncodeUtf16Le(line.text);
        line.eol = codepage::EncodeUtf16Le(QString::fromLatin1(line.eol));
    }
    encoding_ = Encoding::Utf16Le;
}

void IniDocument::SetValue(QStringView sectionIn, QStringView keyIn, QStringView valueIn) {
    const QStringView section = UpToLineBreak(sectionIn);
    const QStringView key = UpToLineBreak(keyIn);
    const QStringView value = UpToLineBreak(valueIn);

    const QString keyLine = key.toString() + u'=' + value.toString();
    const qsizetype s = FindSection(section);
    const QString sectionLine = u'[' + section.toString() + u']';

    // Encode the new lines first: one that code page 932 cannot hold turns
    // the whole document into UTF-16LE before anything changes.
    std::optional<QByteArray> keyRaw = Encode(keyLine);
    std::optional<QByteArray> sectionRaw = s < 0 ? Encode(sectionLine) : QByteArray();
    if (!keyRaw || !sectionRaw) {
        ConvertToUtf16Le();
        keyRaw = Encode(keyLine);
        sectionRaw = Encode(sectionLine);
    }

    if (s < 0) {
        if (!lines_.empty() && lines_.back().eol.isEmpty())
            lines_.back().eol = NewLineTerminator();
        lines_.push_back(MakeLine(sectionLine, *sectionRaw));
        lines_.push_back(MakeLine(keyLine, *keyRaw));
        return;
    }

    qsizetype lastNonBlank = s;
    for (qsizetype i = s + 1; i < qsizetype(lines_.size()); ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::Section)
            break;
        if (line.kind == Kind::Key && SameIniName(line.name, key)) {
            // Only the value changes: the key keeps the spelling the file
            // gives it (unless its bytes were not readable text).
            QString text = keyLine;
            if (!line.name.contains(QChar::ReplacementCharacter))
                text = line.name + u'=' + value.toString();
            std::optional<QByteArray> raw = Encode(text);
            if (!raw) {
                ConvertToUtf16Le();
                raw = Encode(text);
            }
            Line replaced = MakeLine(text, *raw);
            replaced.eol = line.eol; // the line keeps its place and its terminator
            line = std::move(replaced);
            return;
        }
        if (!line.blank)
            lastNonBlank = i;
    }
    if (lines_[lastNonBlank].eol.isEmpty())
        lines_[lastNonBlank].eol = NewLineTerminator();
    lines_.insert(lines_.begin() + lastNonBlank + 1, MakeLine(keyLine, *keyRaw));
}

} // namespace sealora
