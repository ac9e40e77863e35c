/*
 * Builds the bytes that go after an existing PDF to change it without touching what is already
 * there. FindLastSection finds the newest cross-reference section, Collector gathers the changed
 * objects and the new ones they lead to, and Serialized writes each while its offset is noted. A
 * new section of the same kind as the last, table or stream, then lists those offsets and points
 * back through /Prev. Offsets count from the original's first byte, so the result is valid only
 * directly after that same original. Unusable startxref or /Size values throw std::runtime_error.
 */
#include "incremental_update.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace sealora::pdf {

namespace {

// Where the last cross-reference section starts, and whether it is a table
// (else a stream), from the file's last startxref.
struct LastSection {
    qint64 offset = 0;
    bool table = false;
};

// The startxref keyword must lie within this many bytes of the end.
constexpr qint64 TailBytes = 1024;

LastSection FindLastSection(qint64 size, const ReadOriginal& read) {
    const qint64 tailStart = std::max<qint64>(0, size - TailBytes);
    const QByteArray tail = read(tailStart, size - tailStart);
    // Each earlier update leaves its own startxref behind, so the last one is the one in force.
    const qsizetype found = tail.lastIndexOf("startxref");
    if (found < 0)
        throw std::runtime_error("no startxref at the end of the file");
    const qint64 keyword = tailStart + found;
    // The whitespace required after the digits shows that the number was not cut off, and 15
    // digits always fit a qint64.
    static const QRegularExpression number(QStringLiteral(R"(^startxref\s+(\d{1,15})\s)"));
    const QRegularExpressionMatch match = number.match(QString::fromLatin1(tail.mid(found, 40)));
    if (!match.hasMatch())
        throw std::runtime_error("startxref holds no offset");
    LastSection last;
    last.offset = match.captured(1).toLongLong();
    // The section has to start before the keyword that names it; zero and anything at or past the
    // keyword are refused.
    if (last.offset <= 0 || last.offset >= keyword)
        throw std::runtime_error("startxref points outside the file");
    static const QRegularExpression streamStart(QStringLiteral(R"(^\s*\d+\s+\d+\s+obj\b)"));
    const QByteArray head = read(last.offset, 40);
    last.table = head.startsWith("xref");
    if (!last.table && !streamStart.match(QString::fromLatin1(head)).hasMatch())
        throw std::runtime_error("startxref points at no cross-reference section");
    return last;
}

// The objects to append, in the order they are found, each once.
class Collector {
public:
    Collector(const std::map<QPDFObjGen, QPDFXRefEntry>& existing) : existing_(existing) {}

    // Takes an object the file already has, which visit() would pass over. Marking it in seen_
    // before walking keeps a cycle back to it from adding it twice.
    void addChanged(QPDFObjectHandle object) {
        if (seen_.insert(object.getObjGen()).second) {
            objects.push_back(object);
            walk(object);
        }
    }

    std::vector<QPDFObjectHandle> objects;

private:
    // Direct parts are followed into; a reference leads on only to an
    // object the file did not have, since the file's own objects stay as
    // they are unless they were named as changed.
    void visit(QPDFObjectHandle object) {
        if (object.isIndirect()) {
            const QPDFObjGen id = object.getObjGen();
            // The order of the tests matters: an object of the file is left out of seen_, so
            // addChanged() can still take it later if it is named as changed. For new objects,
            // seen_ also ends the recursion on cycles such as a child's /Parent.
            if (existing_.count(id) || !seen_.insert(id).second)
                return;
            objects.push_back(object);
        }
        walk(object);
    }

    void walk(QPDFObjectHandle object) {
        if (object.isStream()) {
            QPDFObjectHandle dict = object.getDict();
            // /Length is skipped because Serialized() writes its own number there, so an object
            // holding the old length need not be appended.
            for (const std::string& key : dict.getKeys())
                if (key != "/Length")
                    visit(dict.getKey(key));
        } else if (object.isArray()) {
            for (QPDFObjectHandle& item : object.getArrayAsVector())
                visit(item);
        } else if (object.isDictionary()) {
            for (const std::string& key : object.getKeys())
                visit(object.getKey(key));
        }
    }

    const std::map<QPDFObjGen, QPDFXRefEntry>& existing_;
    std::set<QPDFObjGen> seen_;
};

QByteArray Text(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray Serialized(QPDFObjectHandle object) {
    const QPDFObjGen id = object.getObjGen();
    QByteArray out =
        QByteArray::number(id.getObj()) + ' ' + QByteArray::number(id.getGen()) + " obj\n";
    if (object.isStream()) {
        // The data goes as it is stored, with its filters; only /Length is
        // the writer's to say.
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        // The copy keeps the new /Length out of the document's own dictionary, which the caller
        // still holds.
        QPDFObjectHandle dict = object.getDict().shallowCopy();
        dict.replaceKey("/Length", QPDFObjectHandle::newInteger(qint64(data->getSize())));
        out += Text(dict.unparse()) + "\nstream\n";
        out.append(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        out += "\nendstream";
    } else {
        // Plain unparse() of an indirect object would give only its reference, such as "12 0 R";
        // the body needs the value itself. References nested inside stay references.
        out += Text(object.unparseResolved());
    }
    return out + "\nendobj\n";
}

// Runs of consecutive object numbers, as the cross-reference sections and
// /Index list them.
std::vector<std::pair<int, int>> Runs(const std::map<int, std::pair<int, qint64>>& entries) {
    // Each pair is a first number and a count: objects 3, 4 and 7 give (3, 2) and (7, 1). This
    // relies on the map's ascending order.
    std::vector<std::pair<int, int>> runs;
    for (const auto& [number, entry] : entries) {
        if (!runs.empty() && runs.back().first + runs.back().second == number)
            ++runs.back().second;
        else
            runs.emplace_back(number, 1);
    }
    return runs;
}

// Shared by both kinds of section. `previous` is the offset of the section found in the original;
// through /Prev a reader still finds the objects this update does not repeat.
QByteArray TrailerKeys(QPDF& pdf, qint64 size, qint64 previous) {
    QPDFObjectHandle old = pdf.getTrailer();
    QByteArray keys = "/Size " + QByteArray::number(size);
    for (const char* key : {"/Root", "/Info", "/ID"})
        if (old.hasKey(key))
            keys += ' ' + QByteArray(key) + ' ' + Text(old.getKey(key).unparse());
    return keys + " /Prev " + QByteArray::number(previous);
}

// Keeps the lowest `width` bytes, highest first: 300 in two bytes is 01 2C. The caller picks a
// width that holds the value.
QByteArray BigEndian(qint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

} // namespace

QByteArray AppendIncrementalUpdate(QPDF& pdf, const QByteArray& original,
                                   const std::vector<QPDFObjectHandle>& changed) {
    // IncrementalUpdate returns only the added bytes, so the original is put in front here.
    return original + IncrementalUpdate(
                          pdf, original.size(),
                          [&](qint64 offset, qint64 length) {
                              return original.mid(qsizetype(offset), qsizetype(length));
                          },
                          changed);
}

QByteArray IncrementalUpdate(QPDF& pdf, qint64 originalSize, const ReadOriginal& read,
                             const std::vector<QPDFObjectHandle>& changed) {
    const LastSection last = FindLastSection(originalSize, read);
    const std::map<QPDFObjGen, QPDFXRefEntry> existing = pdf.getXRefTable();
    Collector collector(existing);
    for (const QPDFObjectHandle& object : changed)
        collector.addChanged(object);

    // Offsets count from the start of the original file.
    QByteArray out;
    // Without a line end, the first "obj" line would run into the file's last line. The added byte
    // counts in at(): after 1000 bytes with no line end, the first object starts at 1001.
    const QByteArray lastByte = read(originalSize - 1, 1);
    if (!lastByte.endsWith('\n') && !lastByte.endsWith('\r'))
        out += '\n';
    const auto at = [&] { return originalSize + out.size(); };
    // Object number to generation and offset.
    std::map<int, std::pair<int, qint64>> entries;
    for (QPDFObjectHandle& object : collector.objects) {
        const QPDFObjGen id = object.getObjGen();
        // The offset is taken before the object is added to `out`, so it points at the object's
        // number.
        entries[id.getObj()] = {id.getGen(), at()};
        out += Serialized(object);
    }
    // Object numbers are ints to qpdf; a /Size beyond them is no real file's.
    QPDFObjectHandle oldSize = pdf.getTrailer().getKey("/Size");
    qint64 size = oldSize.isInteger() ? oldSize.getIntValue() : 0;
    if (size < 0 || size >= std::numeric_limits<int>::max())
        throw std::runtime_error("the trailer's /Size is out of range");
    // /Size is one more than the highest object number: with an old /Size of 50 and a new object
    // 52 it becomes 53.
    if (!entries.empty())
        size = std::max<qint64>(size, entries.rbegin()->first + 1);

    const qint64 start = at();
    if (last.table) {
        out += "xref\n";
        for (const auto& [first, count] : Runs(entries)) {
            out += QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n';
            for (int number = first; number < first + count; ++number) {
                const auto& [generation, offset] = entries[number];
                // Table entries have a fixed length of 20 bytes, which lets readers jump to one by
                // number: ten digits, a space, five digits and " n \n". Offset 1234 becomes
                // "0000001234 00000 n ".
                out += QByteArray::number(offset).rightJustified(10, '0') + ' ' +
                       QByteArray::number(generation).rightJustified(5, '0') + " n \n";
            }
        }
        out += "trailer\n<< " + TrailerKeys(pdf, size, last.offset) + " >>\n";
    } else {
        // The stream lists itself too, as the object after the last one.
        const int self = int(size);
        // Added before the rows and the index are built, so both include the stream. `size` then
        // grows to cover its number.
        entries[self] = {0, start};
        size += 1;
        // `start` is the largest offset listed, so a width that fits it fits every row. For 70000
        // the loop stops at 3 bytes. The limit of 8 keeps the shift below 64 bits.
        int offsetWidth = 1;
        while (offsetWidth < 8 && (start >> (8 * offsetWidth)) != 0)
            ++offsetWidth;
        QByteArray rows;
        for (const auto& [number, entry] : entries)
            rows += '\x01' + BigEndian(entry.second, offsetWidth) + BigEndian(entry.first, 2);
        Pl_Buffer compressed("xref stream");
        Pl_Flate deflate("xref stream", &compressed, Pl_Flate::a_deflate);
        deflate.write(reinterpret_cast<const unsigned char*>(rows.constData()),
                      size_t(rows.size()));
        // Pushes out what the compressor still holds; the buffer can be taken only after this.
        deflate.finish();
        const std::shared_ptr<Buffer> data = compressed.getBufferSharedPointer();
        QByteArray index;
        for (const auto& [first, count] : Runs(entries))
            index += QByteArray::number(first) + ' ' + QByteArray::number(count) + ' ';
        out += QByteArray::number(self) + " 0 obj\n<< /Type /XRef " +
               TrailerKeys(pdf, size, last.offset) + " /W [1 " + QByteArray::number(offsetWidth) +
               " 2] /Index [" + index.trimmed() + "] /Filter /FlateDecode /Length " +
               QByteArray::number(qint64(data->getSize())) + " >>\nstream\n";
        out.append(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        out += "\nendstream\nendobj\n";
    }
    out += "startxref\n" + QByteArray::number(start) + "\n%%EOF\n";
    return out;
}

} // namespace sealora::pdf
