/*
 * Rebuilds a single-face font file without the characters a caller's predicate rejects, under a
 * new family name. FontWithoutCharacters copies the tables out, reads the character map and the
 * outline table's index, filters the map, then replaces the map and name tables and has WriteFont
 * lay out a new file with fresh checksums. Dropping a character removes only its mapping; the
 * glyph data stays, so glyph numbers in other tables still hold. Reads report a missing field as
 * nullopt, and the failure is passed up until the whole call gives nullopt.
 */
#include "font_file.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace sealora {

namespace {

// Big-endian fields of a font file, every read checked against its end: the
// file is the system's, but a damaged one must give nothing, not a crash.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}
    bool has(qsizetype at, qsizetype size) const {
        // Compares against the bytes left instead of adding at and size, since that sum could
        // overflow for values taken from a damaged file.
        return at >= 0 && size >= 0 && at <= bytes_.size() && size <= bytes_.size() - at;
    }
    std::optional<std::uint32_t> read(qsizetype at, int size) const {
        if (!has(at, size))
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | std::uint8_t(bytes_[at + i]);
        return value;
    }
    std::optional<std::uint32_t> u16(qsizetype at) const { return read(at, 2); }
    std::optional<std::uint32_t> u32(qsizetype at) const { return read(at, 4); }
    // Does no check that yields nullopt: call has() for the same range first, as both users of it
    // do.
    QByteArrayView slice(qsizetype at, qsizetype size) const { return bytes_.sliced(at, size); }

private:
    QByteArrayView bytes_;
};

void Put16(QByteArray& out, std::uint32_t value) {
    out.append(char(value >> 8 & 0xFF));
    out.append(char(value & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

struct Table {
    std::uint32_t tag = 0;
    QByteArray data;
};

constexpr std::uint32_t Tag(const char (&name)[5]) {
    // Going through uint8_t keeps a char above 0x7F from being sign-extended over the other bytes.
    // "head" gives 0x68656164.
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

const Table* Find(const std::vector<Table>& tables, std::uint32_t tag) {
    for (const Table& table : tables)
        if (table.tag == tag)
            return &table;
    return nullptr;
}

using CharacterMap = std::map<char32_t, std::uint32_t>;

// Reads segments held as four parallel arrays of 16-bit values: ends, starts, deltas and range
// offsets. False means a field lay outside the table; map may then be partly filled and must not
// be used.
bool ReadFormat4(const Reader& cmap, qsizetype at, CharacterMap& map) {
    const auto segCountX2 = cmap.u16(at + 6);
    if (!segCountX2 || *segCountX2 % 2 != 0)
        return false;
    const qsizetype segments = *segCountX2 / 2;
    const qsizetype ends = at + 14;
    // The extra 2 skips the padding word that the format puts between the ends and the starts.
    const qsizetype starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments;
    const qsizetype rangeOffsets = deltas + 2 * segments;
    for (qsizetype i = 0; i < segments; ++i) {
        const auto end = cmap.u16(ends + 2 * i);
        const auto start = cmap.u16(starts + 2 * i);
        const auto delta = cmap.u16(deltas + 2 * i);
        const auto rangeOffset = cmap.u16(rangeOffsets + 2 * i);
        if (!end || !start || !delta || !rangeOffset)
            return false;
        // c is wider than 16 bits, so it can pass an end of 0xFFFF and the loop stops; 0xFFFF
        // itself only marks the closing segment.
        for (std::uint32_t c = *start; c <= *end && c != 0xFFFF; ++c) {
            std::uint32_t glyph = 0;
            if (*rangeOffset == 0) {
                // The sum wraps at 16 bits, which is how a delta moves downwards: 0x41 + 0xFFE0
                // gives glyph 0x21.
                glyph = (c + *delta) & 0xFFFF;
            } else {
                // The range offset counts bytes from its own entry in the array, not from the
                // start of the subtable, so the entry's address is part of the sum.
                const auto stored =
                    cmap.u16(rangeOffsets + 2 * i + *rangeOffset + 2 * qsizetype(c - *start));
                if (!stored)
                    return false;
                // A stored 0 means no glyph and must not get the delta, which would turn it into a
                // real glyph number.
                glyph = *stored == 0 ? 0 : (*stored + *delta) & 0xFFFF;
            }
            if (glyph != 0)
                map[char32_t(c)] = glyph;
        }
    }
    return true;
}

bool ReadFormat12(const Reader& cmap, qsizetype at, CharacterMap& map) {
    const auto groups = cmap.u32(at + 12);
    // Checks all 12-byte groups at once, which is what allows the reads in the loop to be
    // dereferenced without a test.
    if (!groups || !cmap.has(at + 16, qsizetype(*groups) * 12))
        return false;
    for (std::uint32_t i = 0; i < *groups; ++i) {
        const qsizetype group = at + 16 + qsizetype(i) * 12;
        const std::uint32_t first = *cmap.u32(group);
        const std::uint32_t last = *cmap.u32(group + 4);
        const std::uint32_t glyph = *cmap.u32(group + 8);
        // The upper limit is the last Unicode code point; it also lets the loop over c end, which
        // a last of 0xFFFFFFFF would not.
        if (last < first || last > 0x10FFFF)
            return false;
        for (std::uint32_t c = first; c <= last; ++c)
            if (glyph + (c - first) != 0)
                map[char32_t(c)] = glyph + (c - first);
    }
    return true;
}

// The Unicode character map, from the widest subtable there is.
std::optional<CharacterMap> ReadCharacterMap(QByteArrayView bytes) {
    const Reader cmap(bytes);
    const auto count = cmap.u16(2);
    if (!count)
        return std::nullopt;
    std::optional<qsizetype> format4;
    std::optional<qsizetype> format12;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto platform = cmap.u16(4 + 8 * i);
        const auto encoding = cmap.u16(6 + 8 * i);
        const auto offset = cmap.u32(8 + 8 * i);
        if (!platform || !encoding || !offset)
            return std::nullopt;
        // Platform 0 is Unicode; on platform 3 (Windows), encoding 1 covers the basic plane and 10
        // the full range.
        const bool unicode =
            *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
        const auto format = cmap.u16(*offset);
        if (!unicode || !format)
            continue;
        if (*format == 12)
            format12 = *offset;
        else if (*format == 4)
            format4 = *offset;
    }
    CharacterMap map;
    // Format 12 is preferred because format 4 cannot hold characters above 0xFFFF. If the chosen
    // subtable is damaged the result is nullopt; there is no second try with the other.
    if (format12 ? ReadFormat12(cmap, *format12, map) : format4 && ReadFormat4(cmap, *format4, map))
        return map;
    return std::nullopt;
}

// Glyphs with no outline: an empty stretch of the glyph table.
std::optional<std::vector<bool>> EmptyGlyphs(const std::vector<Table>& tables) {
    const Table* head = Find(tables, Tag("head"));
    const Table* maxp = Find(tables, Tag("maxp"));
    const Table* loca = Find(tables, Tag("loca"));
    if (!head || !maxp)
        return std::nullopt;
    const auto glyphs = Reader(maxp->data).u16(4);
    const auto longOffsets = Reader(head->data).u16(50);
    if (!glyphs || !longOffsets)
        return std::nullopt;
    std::vector<bool> empty(*glyphs, false);
    if (!loca || !Find(tables, Tag("glyf")))
        return empty; // outlines of another kind: none is taken for empty
    const Reader offsets(loca->data);
    // Short entries hold half the byte offset. Only their order is compared below, so they need no
    // doubling.
    const int size = *longOffsets != 0 ? 4 : 2;
    for (std::uint32_t g = 0; g < *glyphs; ++g) {
        const auto from = offsets.read(qsizetype(g) * size, size);
        // The index has one entry more than there are glyphs, so the last glyph has an end to read
        // as well.
        const auto to = offsets.read(qsizetype(g + 1) * size, size);
        if (!from || !to)
            return std::nullopt;
        empty[g] = *to <= *from;
    }
    return empty;
}

// A character map with one segmented-coverage subtable, under both Unicode
// platform records.
QByteArray WriteCharacterMap(const CharacterMap& map) {
    struct Group {
        std::uint32_t first, last, glyph;
    };
    std::vector<Group> groups;
    for (const auto& [c, glyph] : map) {
        // Extends a run only when both the character and its glyph go up by one, and relies on the
        // map's ascending order. 0x41 to 5 and 0x42 to 6 share a group; 0x43 to 9 starts another.
        if (!groups.empty() && groups.back().last + 1 == c &&
            groups.back().glyph + (groups.back().last - groups.back().first) + 1 == glyph)
            groups.back().last = c;
        else
            groups.push_back({c, c, glyph});
    }
    QByteArray out;
    Put16(out, 0); // version
    Put16(out, 2);
    // Both records point to the same subtable, right after the 4-byte header and two 8-byte
    // records, at 20.
    const std::uint32_t subtable = 4 + 2 * 8;
    for (const auto& [platform, encoding] : {std::pair{0, 4}, std::pair{3, 10}}) {
        Put16(out, platform);
        Put16(out, encoding);
        Put32(out, subtable);
    }
    Put16(out, 12);
    Put16(out, 0);
    // The length includes the subtable's own 16-byte header: two groups make 40.
    Put32(out, std::uint32_t(16 + 12 * groups.size()));
    Put32(out, 0); // language
    Put32(out, std::uint32_t(groups.size()));
    for (const Group& g : groups) {
        Put32(out, g.first);
        Put32(out, g.last);
        Put32(out, g.glyph);
    }
    return out;
}

QByteArray Utf16Be(const QString& text) {
    QByteArray out;
    for (const QChar ch : text)
        Put16(out, ch.unicode());
    return out;
}

// The names with the family, full and PostScript names replaced, so that the
// face is not taken for the one it was made from.
std::optional<QByteArray> RenamedNames(QByteArrayView bytes, const QString& family) {
    struct Record {
        std::uint32_t platform, encoding, language, id;
        QByteArray text;
    };
    const Reader name(bytes);
    const auto count = name.u16(2);
    const auto strings = name.u16(4);
    if (!count || !strings)
        return std::nullopt;
    // Records with these ids are dropped in every language, so no old name survives beside the new
    // one. Only 1, 3, 4 and 6 are written again.
    constexpr std::array<std::uint32_t, 9> replaced{1, 3, 4, 6, 16, 17, 18, 21, 22};
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const qsizetype at = 6 + 12 * qsizetype(i);
        const auto platform = name.u16(at), encoding = name.u16(at + 2),
                   language = name.u16(at + 4), id = name.u16(at + 6), length = name.u16(at + 8),
                   offset = name.u16(at + 10);
        if (!platform || !encoding || !language || !id || !length || !offset ||
            !name.has(*strings + *offset, *length))
            return std::nullopt;
        // Languages from 0x8000 up refer to language-tag records, which the version 0 table
        // written below does not have.
        if (std::find(replaced.begin(), replaced.end(), *id) != replaced.end() ||
            *language >= 0x8000)
            continue;
        records.push_back({*platform, *encoding, *language, *id,
                           name.slice(*strings + *offset, *length).toByteArray()});
    }
    QString postScript = family;
    // A PostScript name may not contain spaces: "My Font" becomes "MyFont".
    postScript.remove(u' ');
    // The new names go in for Windows, Unicode, US English, whose text is big-endian UTF-16.
    for (const auto& [id, text] : {std::pair{1u, family}, std::pair{3u, family},
                                   std::pair{4u, family}, std::pair{6u, postScript}})
        records.push_back({3, 1, 0x409, id, Utf16Be(text)});
    // The format wants its records in this order, and the new ones were added at the end.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.platform, a.encoding, a.language, a.id) <
               std::tie(b.platform, b.encoding, b.language, b.id);
    });
    QByteArray out;
    Put16(out, 0);
    Put16(out, std::uint32_t(records.size()));
    Put16(out, std::uint32_t(6 + 12 * records.size()));
    QByteArray text;
    for (const Record& r : records) {
        // Text offsets and lengths are 16-bit fields, so more text than this could not be
        // addressed.
        if (text.size() + r.text.size() > 0xFFFF)
            return std::nullopt;
        for (std::uint32_t field : {r.platform, r.encoding, r.language, r.id})
            Put16(out, field);
        Put16(out, std::uint32_t(r.text.size()));
        Put16(out, std::uint32_t(text.size()));
        text += r.text;
    }
    return out + text;
}

// Adds up big-endian 32-bit words, wrapping on overflow. A rest of one to three bytes counts as if
// padded with zeros, matching the padding WriteFont appends; with no rest the last word is 0.
std::uint32_t CheckSum(QByteArrayView data) {
    std::uint32_t sum = 0;
    const qsizetype whole = data.size() & ~qsizetype(3);
    for (qsizetype i = 0; i < whole; i += 4)
        sum += qFromBigEndian<std::uint32_t>(data.data() + i);
    std::uint32_t last = 0;
    for (qsizetype i = whole; i < whole + 4; ++i)
        last = last << 8 | (i < data.size() ? std::uint8_t(data[i]) : 0);
    return sum + last;
}

// Takes the tables by value because it sorts them and clears a field in one. The directory goes
// out first, so each offset is worked out before any table data is written.
QByteArray WriteFont(std::uint32_t version, std::vector<Table> tables) {
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.tag < b.tag; });
    const auto count = std::uint32_t(tables.size());
    std::uint32_t power = 1;
    std::uint32_t log = 0;
    // Finds the largest power of two not above the count, for the directory's search fields. Ten
    // tables give power 8 and log 3, so the fields are 128, 3 and 32.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray out;
    Put32(out, version);
    Put16(out, count);
    Put16(out, power * 16);
    Put16(out, log);
    Put16(out, count * 16 - power * 16);
    std::uint32_t offset = 12 + 16 * count;
    qsizetype headAt = -1;
    for (Table& table : tables) {
        if (table.tag == Tag("head") && table.data.size() >= 12) {
            // These four bytes hold the adjustment for the whole file. They must be zero while the
            // table's and the file's checksums are taken, so they are cleared before either.
            table.data[8] = table.data[9] = table.data[10] = table.data[11] = 0;
            headAt = offset;
        }
        Put32(out, table.tag);
        Put32(out, CheckSum(table.data));
        Put32(out, offset);
        Put32(out, std::uint32_t(table.data.size()));
        // The directory records the true length, while the offset moves on by the length rounded
        // up to 4. The padding written in the next loop must follow the same rule, or later
        // offsets point wrong.
        offset += std::uint32_t((table.data.size() + 3) & ~qsizetype(3));
    }
    for (const Table& table : tables) {
        out += table.data;
        out.append((4 - table.data.size() % 4) % 4, '\0');
    }
    if (headAt >= 0) {
        // Chosen so that the whole file adds up to the format's fixed constant. It can only be
        // computed now, with the directory and all tables in place.
        const std::uint32_t adjustment = 0xB1B0AFBAu - CheckSum(out);
        for (int i = 0; i < 4; ++i)
            out[headAt + 8 + i] = char(adjustment >> (24 - 8 * i) & 0xFF);
    }
    return out;
}

} // namespace

std::optional<QByteArray>
FontWithoutCharacters(const QByteArray& font,
                      const std::function<bool(char32_t codePoint, bool empty)>& drop,
                      const QString& family) {
    const Reader file(font);
    const auto version = file.u32(0);
    const auto count = file.u16(4);
    // A "ttcf" file is a collection of several faces and has a different header, so it is refused.
    if (!version || !count || *version == Tag("ttcf"))
        return std::nullopt;
    std::vector<Table> tables;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const qsizetype at = 12 + 16 * qsizetype(i);
        const auto tag = file.u32(at);
        // The old checksum at offset 4 of the entry is not read, as WriteFont computes it anew.
        const auto offset = file.u32(at + 8);
        const auto length = file.u32(at + 12);
        if (!tag || !offset || !length || !file.has(*offset, *length))
            return std::nullopt;
        // A signature no longer matches the changed file.
        if (*tag != Tag("DSIG"))
            tables.push_back({*tag, file.slice(*offset, *length).toByteArray()});
    }
    const Table* cmap = Find(tables, Tag("cmap"));
    const Table* name = Find(tables, Tag("name"));
    if (!cmap || !name)
        return std::nullopt;
    std::optional<CharacterMap> map = ReadCharacterMap(cmap->data);
    const std::optional<std::vector<bool>> empty = EmptyGlyphs(tables);
    std::optional<QByteArray> names = RenamedNames(name->data, family);
    if (!map || !empty || !names)
        return std::nullopt;
    for (auto it = map->begin(); it != map->end();) {
        // A glyph number past the glyph count has no outline either; testing that first keeps the
        // index into empty in range.
        const bool noOutline = it->second >= empty->size() || (*empty)[it->second];
        // erase returns the following entry, so the loop goes on without touching the removed one.
        it = drop(it->first, noOutline) ? map->erase(it) : std::next(it);
    }
    // Replaced only after everything was read, since cmap and name point into these same tables.
    for (Table& table : tables) {
        if (table.tag == Tag("cmap"))
            table.data = WriteCharacterMap(*map);
        else if (table.tag == Tag("name"))
            table.data = *names;
    }
    return WriteFont(*version, std::move(tables));
}

} // namespace sealora
