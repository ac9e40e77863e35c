// Feeds arbitrary bytes to the settings file reader, LoadSettings, the writer
// and SaveSettings, all in memory, fast enough for many thousands of inputs
// a second. Checks that reading and writing back gives the same bytes, that
// the indexed lookups find what a plain scan of the lines finds (before and
// after writes), that a key written is the key read back, and that saving
// what was loaded loads the same again. The seal kinds take the same round
// trip (LoadSealKinds, SaveSealKinds, LoadSealKinds), and a section's entry
// list is checked against the plain scan.

#include "code_page.h"
#include "colour_text.h"
#include "ini_document.h"
#include "password.h"
#include "seal_kinds.h"
#include "seal_settings.h"
#include "settings_keys.h"
#include "settings_file.h"
#include "settings_host.h"

#include "fuzz_support.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace sealora;
using fuzz::CheckWriteReadsBack;
using fuzz::Fail;
using fuzz::QuietHost;

// The profile functions' reading, written plainly: decode everything, split
// at CR, LF or CR LF, and scan for the first section and the first key. Lines
// are split only as far as a scan reaches: most inputs ask about their first
// few names only.
class PlainReader {
public:
    explicit PlainReader(const QByteArray& bytes) {
        QString& text = text_;
        if (bytes.startsWith("\xFF\xFE"))
            text = codepage::DecodeUtf16Le(QByteArrayView(bytes).sliced(2));
        else if (bytes.startsWith("\xFE\xFF"))
            text = codepage::DecodeUtf16Be(QByteArrayView(bytes).sliced(2));
        else if (bytes.startsWith("\xEF\xBB\xBF"))
            text = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                              QStringConverter::Flag::Stateless)(
                QByteArrayView(bytes).sliced(3));
        else
            text = codepage::DecodeCp932(bytes);
    }

    std::optional<QStringView> Value(QStringView section, QStringView key) const {
        size_t i = 0;
        while (HasLine(i) && !(lines_[i].section && SameIniName(lines_[i].name, section)))
            ++i;
        for (++i; HasLine(i) && !lines_[i].section; ++i)
            if (lines_[i].key && SameIniName(lines_[i].name, key))
                return lines_[i].value;
        return std::nullopt;
    }

    // The keys of the first `section`, each name once with its first value,
    // at most `limit` of them.
    std::vector<std::pair<QStringView, QStringView>> Entries(QStringView section, int limit) const {
        std::vector<std::pair<QStringView, QStringView>> entries;
        size_t i = 0;
        while (HasLine(i) && !(lines_[i].section && SameIniName(lines_[i].name, section)))
            ++i;
        for (++i; HasLine(i) && !lines_[i].section && int(entries.size()) < limit; ++i) {
            if (!lines_[i].key)
                continue;
            const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
                return SameIniName(entry.first, lines_[i].name);
            });
            if (!seen)
                entries.emplace_back(lines_[i].name, lines_[i].value);
        }
        return entries;
    }

    // Section and key names the input uses, for lookups.
    std::vector<std::pair<QStringView, QStringView>> Names(size_t most) const {
        std::vector<std::pair<QStringView, QStringView>> names;
        QStringView section;
        for (size_t i = 0; names.size() < most && HasLine(i); ++i) {
            const Line& line = lines_[i];
            if (line.section) {
                section = line.name;
                names.emplace_back(section, u"KFX");
            } else if (line.key) {
                names.emplace_back(section, line.name);
            }
        }
        return names;
    }

private:
    // Views into text_.
    struct Line {
        bool section = false;
        bool key = false;
        QStringView name;
        QStringView value;
    };

    static QStringView Trim(QStringView s) {
        while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
            s = s.sliced(1);
        while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
            s.chop(1);
        return s;
    }

    static Line Parse(QStringView text) {
        Line line;
        const QStringView t = Trim(text);
        if (t.startsWith(u'[') && t.lastIndexOf(u']') > 0) {
            line.section = true;
            line.name = Trim(t.sliced(1, t.lastIndexOf(u']') - 1));
            return line;
        }
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            return line;
        line.key = true;
        line.name = Trim(text.first(eq));
        QStringView v = text.sliced(eq + 1);
        if (v.indexOf(u'\0') >= 0)
            v = v.first(v.indexOf(u'\0'));
        v = Trim(v);
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.sliced(1, v.size() - 2);
        if (v.size() > IniDocument::MaxValueLength)
            v = v.first(v[IniDocument::MaxValueLength - 1].isHighSurrogate() &&
                                v[IniDocument::MaxValueLength].isLowSurrogate()
                            ? IniDocument::MaxValueLength - 1
                            : IniDocument::MaxValueLength);
        line.value = v;
        return line;
    }

    // Whether line `i` exists, splitting the text up to it.
    bool HasLine(size_t i) const {
        const QString& text = text_;
        while (lines_.size() <= i && next_ < text.size()) {
            const qsizetype start = next_;
            qsizetype end = start;
            while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
                ++end;
            lines_.push_back(Parse(QStringView(text).sliced(start, end - start)));
            if (end < text.size() && text[end] == u'\r')
                ++end;
            if (end < text.size() && text[end] == u'\n')
                ++end;
            next_ = end;
        }
        return i < lines_.size();
    }

    QString text_;
    mutable std::vector<Line> lines_;
    mutable qsizetype next_ = 0; // where the first line not yet split begins
};

// With `typedReads`, every value found also goes through the typed reads.
void CheckLookups(const IniDocument& doc, const PlainReader& plain, bool typedReads) {
    for (const auto& [section, key] : plain.Names(12)) {
        const std::optional<QString> value = doc.Value(section, key);
        const std::optional<QStringView> expected = plain.Value(section, key);
        if (value.has_value() != expected.has_value() || (value && *value != *expected)) {
            std::fprintf(stderr, "[%s] %s: indexed %s, plain %s\n", qUtf8Printable(section.toString()),
                         qUtf8Printable(key.toString()),
                         qUtf8Printable(value.value_or(QStringLiteral("(none)"))),
                         qUtf8Printable(expected ? expected->toString() : QStringLiteral("(none)")));
            Fail("an indexed lookup differs from a plain scan");
        }
        if (!value || !typedReads)
            continue;
        if (const std::optional<int> number = ParseIniInteger(*value)) {
            if (ParseIniInteger(QString::number(*number)) != number)
                Fail("an integer does not read back as itself");
        }
        try {
            const ColorValue colour = StringToColor(*value);
            if (StringToColor(ColorToString(colour)) != colour)
                Fail("a colour does not read back as itself");
        } catch (const SettingsError&) {
        }
        (void)IsHashedPassword(*value);
    }
}

// The entry lists of the sections the input names and of the kinds' own,
// against the plain scan.
void CheckEntries(const IniDocument& doc, const PlainReader& plain, int limit) {
    std::vector<QStringView> sections = {keys::SectionEras, keys::SectionRoundSeal,
                                         keys::SectionDateSeal};
    for (const auto& name : plain.Names(12))
        if (std::find(sections.begin(), sections.end(), name.first) == sections.end())
            sections.push_back(name.first);
    for (const QStringView section : sections) {
        const auto entries = doc.Entries(section, limit);
        const auto expected = plain.Entries(section, limit);
        bool same = entries.size() == expected.size();
        for (size_t i = 0; same && i < entries.size(); ++i)
            same = entries[i].first == expected[i].first && entries[i].second == expected[i].second;
        if (!same) {
            std::fprintf(stderr, "[%s] limit %d: %zu entries, plain %zu\n",
                         qUtf8Printable(section.toString()), limit, entries.size(),
                         expected.size());
            Fail("a section's entries differ from a plain scan");
        }
    }
}

// Loads the seal kinds, saves what was loaded and loads again: the kinds
// must come back the same, and a second save must change nothing.
void CheckKindsRoundTrip(const IniDocument& doc) {
    SealKinds kinds;
    try {
        LoadSealKinds(doc, kinds);
    } catch (const SettingsError&) {
        return; // a colour text that is no colour
    }
    IniDocument saved = doc;
    SaveSealKinds(saved, kinds);
    const QByteArray written = saved.ToBytes();
    const IniDocument reread = IniDocument::FromBytes(written);
    SealKinds again;
    try {
        LoadSealKinds(reread, again);
    } catch (const SettingsError&) {
        Fail("saved seal kinds no longer load");
    }
    if (!(again == kinds))
        Fail("saving the seal kinds that were loaded changed what loads");
    IniDocument twice = reread;
    SaveSealKinds(twice, kinds);
    if (twice.ToBytes() != written)
        Fail("saving the same seal kinds again changed the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's own copy of the input, exactly its size: no second copy,
    // and a read past its end is caught at the last byte.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniDocument doc = IniDocument::FromBytes(bytes);
    if (doc.ToBytes() != bytes)
        Fail("reading and writing back changed the bytes");
    const PlainReader plain(bytes);

    // Each input either reads or writes, as its last byte says: both cost
    // about the same, and the fuzzer keeps whichever finds new paths.
    const int choice = size == 0 ? 0 : data[size - 1];
    if ((choice & 16) == 0) {
        CheckLookups(doc, plain, true);
        // Half of the reads also go through the seal kinds and the entry
        // lists, with a limit from 1 to 8 or the era table's.
        if (choice & 2) {
            CheckEntries(doc, plain, choice & 32 ? MaxEraEntries : 1 + (choice >> 6) % 8);
            CheckKindsRoundTrip(doc);
        }
        return 0;
    }

    // A write over a key the input holds, or one of the program's keys, with
    // a value code page 932 may or may not hold.
    const QString value = choice & 1 ? QStringLiteral("𠮷印\uF8F0") : QStringLiteral("12345");
    QString section = QStringLiteral("Postion");
    QString key = QStringLiteral("KFX");
    const auto names = plain.Names(12);
    const size_t pick = size_t(choice >> 5);
    // A NUL ends a name that is written, so such names are not chosen.
    if (choice & 2 && !names.empty() && !names[pick % names.size()].first.contains(QChar(0)) &&
        !names[pick % names.size()].second.contains(QChar(0))) {
        section = names[pick % names.size()].first.toString();
        key = names[pick % names.size()].second.toString();
    } else if (choice & 4) {
        section = QStringLiteral("new]");
        key = QStringLiteral("k");
    }
    const IniDocument written = CheckWriteReadsBack(doc, section, key, value);
    // Every lookup after the write, for half of the writes: it costs as
    // much as the write.
    if (choice & 8)
        CheckLookups(written, PlainReader(written.ToBytes()), false);
    return 0;
}
