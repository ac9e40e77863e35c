// Several writes into one document, as a save makes them: lines added after
// lines already added, sections added at the end and then written into, and
// files large enough that the index merges repeated names while it is built.

#include "code_page.h"
#include "ini_document.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sealora {
namespace {

// One SetValue call. The names are UTF-8 and go through fromUtf8 in the test body, while the value
// is already a QString, so it can hold a character outside code page 932, which makes the document
// change its encoding.
struct Write {
    const char* section;
    const char* key;
    QString value;
};

// An expected answer of Value. nullopt means the key is not found, which is not the same as a key
// with an empty value.
struct Lookup {
    const char* section;
    const char* key;
    std::optional<QString> value;
};

// The two byte arrays are given as functions, so the inputs with 70000 repeated lines are built
// inside the test that uses them and not while the suite is being set up. The writes run in the
// order listed, and that order shows in the result: new keys stand in the order of their first
// write.
struct SequenceCase {
    const char* name;
    std::function<QByteArray()> before;
    std::vector<Write> writes;
    std::function<QByteArray()> after;
    // Looked up in the written document and in the bytes it gives.
    std::vector<Lookup> lookups;
};

// gtest finds this overload by the argument's type and uses it wherever it prints the parameter.
// Without it the failure text would show the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray Repeat(const QByteArray& unit, int times) {
    return unit.repeated(times);
}

// Names are all different while the values only run from 0 to 6, so a lookup that lands on a wrong
// line often reads a wrong digit: n12345 holds 4 and n69999 holds 6. No name occurs twice, which
// is the opposite load to the repeated lines made with Repeat.
QByteArray DistinctKeys(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "n" + QByteArray::number(i) + "=" + QByteArray::number(i % 7) + "\r\n";
    return out;
}

// The mark is put in front here, so the text passed in must not begin with one of its own.
QByteArray Utf16LeWithMark(const QString& text) {
    return QByteArray("\xFF\xFE", 2) + codepage::EncodeUtf16Le(text);
}

// More entries than the index takes before it first merges names.
constexpr int Many = 70000;

class WriteSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// The writes share one document and nothing is parsed again between them, so each write depends on
// line positions that the earlier ones have moved. A position left stale puts a later key in the
// wrong place, which the byte comparison shows.
TEST_P(WriteSequenceTest, GivesTheBytesAndReadsBack) {
    const SequenceCase& c = GetParam();
    IniDocument doc = IniDocument::FromBytes(c.before());
    for (const Write& w : c.writes)
        doc.SetValue(QString::fromUtf8(w.section), QString::fromUtf8(w.key), w.value);
    const QByteArray bytes = doc.ToBytes();
    EXPECT_EQ(bytes, c.after());
    // A second document parsed from the output. Asking both tells two failures apart: if only the
    // edited document answers wrongly, its own lookup has fallen out of step with its lines; if
    // both do, the lines themselves are wrong.
    const IniDocument reread = IniDocument::FromBytes(bytes);
    for (const Lookup& l : c.lookups) {
        const QString section = QString::fromUtf8(l.section);
        const QString key = QString::fromUtf8(l.key);
        EXPECT_EQ(doc.Value(section, key), l.value) << l.section << "/" << l.key;
        EXPECT_EQ(reread.Value(section, key), l.value) << l.section << "/" << l.key;
    }
}

// In the first case the file ends in "x=1" without a line end. Writing b/y ends that line with CR
// LF and adds "[b]" and "y=2" at the end; a/z must then go before "[b]", not at the end of the
// document; b/w follows "y=2", which has moved down by one line; a/x replaces the 1 in its place.
// The other cases vary this with blank lines, a key written twice, an empty document, a change of
// encoding and very long inputs.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WriteSequenceTest,
    ::testing::Values(
        SequenceCase{"KeysIntoAnEarlierSectionGoBeforeANewOne",
                     [] { return QByteArray("[a]\r\nx=1"); },
                     {{"b", "y", "2"}, {"a", "z", "3"}, {"b", "w", "4"}, {"a", "x", "5"}},
                     [] { return QByteArray("[a]\r\nx=5\r\nz=3\r\n[b]\r\ny=2\r\nw=4\r\n"); },
                     {{"a", "x", "5"}, {"a", "z", "3"}, {"b", "y", "2"}, {"b", "w", "4"}}},
        SequenceCase{"AddedKeysKeepTheirOrderBeforeBlankLines",
                     [] { return QByteArray("[a]\r\nx=1\r\n\r\n[c]\r\n"); },
                     {{"a", "y", "2"}, {"a", "z", "3"}, {"a", "y", "4"}, {"c", "v", "5"}},
                     [] { return QByteArray("[a]\r\nx=1\r\ny=4\r\nz=3\r\n\r\n[c]\r\nv=5\r\n"); },
                     {{"a", "y", "4"}, {"a", "z", "3"}, {"c", "v", "5"}}},
        SequenceCase{"KeyWrittenTwice",
                     [] { return QByteArray("[a]\nx=1\n"); },
                     {{"a", "x", "2"}, {"a", "X", "3"}},
                     [] { return QByteArray("[a]\nx=3\n"); },
                     {{"a", "x", "3"}}},
        SequenceCase{"EmptyDocument",
                     [] { return QByteArray(); },
                     {{"a", "x", "1"}, {"b", "y", "2"}, {"a", "z", "3"}},
                     [] { return QByteArray("[a]\r\nx=1\r\nz=3\r\n[b]\r\ny=2\r\n"); },
                     {{"a", "x", "1"}, {"a", "z", "3"}, {"b", "y", "2"}}},
        // The switch to UTF-16LE carries the lines written before it.
        SequenceCase{
            "SwitchToUtf16AfterEarlierWrites",
            [] { return QByteArray("[a]\r\nx=1\r\n"); },
            {{"a", "y", "2"}, {"a", "x", "3"}, {"b", "z", QStringLiteral("𠮷")}},
            [] { return Utf16LeWithMark(QStringLiteral("[a]\r\nx=3\r\ny=2\r\n[b]\r\nz=𠮷\r\n")); },
            {{"a", "x", "3"}, {"a", "y", "2"}, {"b", "z", QStringLiteral("𠮷")}}},
        // Only the first section of a name counts, and in it the first key
        // of a name, however many repeat them.
        SequenceCase{"ManyRepeatedSectionsAndKeys",
                     [] {
                         // The first [a] holds k 70001 times and no j. After it come 70000 more
                         // sections of the same name, each with a j that must never be found or
                         // changed.
                         return "[a]\r\nk=1\r\n" + Repeat("k=2\r\n", Many) +
                                Repeat("[a]\r\nj=3\r\n", Many);
                     },
                     {{"a", "j", "4"}, {"A", "K", "5"}},
                     [] {
                         // The write of j finds none in the first [a] and adds a line after the
                         // last "k=2", although j stands in every later [a]. The write of K then
                         // changes only "k=1", the first key of that name, and keeps the file's
                         // small letter.
                         return "[a]\r\nk=5\r\n" + Repeat("k=2\r\n", Many) + "j=4\r\n" +
                                Repeat("[a]\r\nj=3\r\n", Many);
                     },
                     {{"a", "k", "5"}, {"a", "j", "4"}, {"b", "j", std::nullopt}}},
        SequenceCase{"ManyDistinctKeys",
                     [] { return "[a]\r\n" + DistinctKeys(Many) + "[b]\r\nn5=x\r\n"; },
                     {{"a", "n69999", "new"}, {"a", "last", "1"}},
                     [] {
                         // The expected bytes are derived from the same generator as the input, so
                         // only the two written lines can differ.
                         QByteArray keys = DistinctKeys(Many);
                         // replace() changes every match, but there is only one: the numbers stop
                         // at 69999, so no other line contains "n69999=".
                         keys.replace("n69999=" + QByteArray::number(69999 % 7),
                                      QByteArray("n69999=new"));
                         // The new key closes section [a] and stays before [b]. The n5 in [b]
                         // reads "x" where the one in [a] holds 5, so a lookup that ignored the
                         // section would be noticed, and n6 exists only in [a].
                         return "[a]\r\n" + keys + "last=1\r\n[b]\r\nn5=x\r\n";
                     },
                     {{"a", "n0", "0"},
                      {"a", "N12345", QString::number(12345 % 7)},
                      {"a", "n69999", "new"},
                      {"a", "last", "1"},
                      {"b", "n5", "x"},
                      {"b", "n6", std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });


// A question to HasSection. With an empty list of writes it tests parsing alone; with writes it
// also tests that a section made or carried along by SetValue is found.
struct SectionCase {
    const char* name;
    std::function<QByteArray()> bytes;
    std::vector<Write> writes; // made before the question is asked
    QString section;
    // Expected twice: from the document after its writes and from a new one parsed from its bytes.
    bool held;
};

void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs no folder or file, since documents are made from bytes in memory.
class HasSectionTest : public ::testing::TestWithParam<SectionCase> {};

// A section is there exactly when its section line reads as that name, in
// every encoding, and once it has been written.
TEST_P(HasSectionTest, AnswersAsTheLinesRead) {
    const SectionCase& c = GetParam();
    IniDocument doc = IniDocument::FromBytes(c.bytes());
    for (const Write& w : c.writes)
        doc.SetValue(QString::fromUtf8(w.section), QString::fromUtf8(w.key), w.value);
    // Asked before ToBytes is called, so a section that was only just written has to be known to
    // the document already and not merely appear in its output.
    EXPECT_EQ(doc.HasSection(c.section), c.held);
    // The bytes the document gives hold the same sections.
    EXPECT_EQ(IniDocument::FromBytes(doc.ToBytes()).HasSection(c.section), c.held);
}

// Only for text that code page 932 can hold, because value() is called without looking first
// whether the encoding succeeded.
QByteArray Cp932(const QString& text) {
    return codepage::EncodeCp932(text).value();
}

// The false cases matter as much as the true ones: a name is not matched by its beginning ("Part",
// "Pa"), in a value, in a comment or without a closing bracket. Case is ignored for ASCII letters
// only, so "PAR" finds "[ par\t]" but full-width small letters do not find the full-width capitals
// in the file.
INSTANTIATE_TEST_SUITE_P(
    Sections, HasSectionTest,
    ::testing::Values(
        SectionCase{"Plain", [] { return QByteArray("[Par]\r\nx=1\r\n"); }, {}, "Par", true},
        SectionCase{"AsciiCaseAndBlanks", [] { return QByteArray("  [ par\t]\r\n"); }, {},
                    "PAR", true},
        SectionCase{"WithoutKeys", [] { return QByteArray("x=1\r\n[Par]"); }, {}, "Par", true},
        SectionCase{"AnotherName", [] { return QByteArray("[Part]\r\n[Pa]\r\n"); }, {}, "Par",
                    false},
        SectionCase{"EmptyFile", [] { return QByteArray(); }, {}, "Par", false},
        SectionCase{"NeverClosed", [] { return QByteArray("[Par\r\nx=1\r\n"); }, {}, "Par",
                    false},
        SectionCase{"InAValue", [] { return QByteArray("[a]\r\nx=[Par]\r\n"); }, {}, "Par",
                    false},
        SectionCase{"InAComment", [] { return QByteArray("; [Par]\r\n"); }, {}, "Par", false},
        // The last "]" closes the name.
        SectionCase{"BracketInTheName", [] { return QByteArray("[Par]x]\r\n"); }, {}, "Par",
                    false},
        SectionCase{"BracketInTheNameWhole", [] { return QByteArray("[Par]x]\r\n"); }, {},
                    "Par]x", true},
        SectionCase{"LoneCarriageReturns", [] { return QByteArray("[a]\rx=1\r[Par]\r"); }, {},
                    "Par", true},
        SectionCase{"FullWidthLettersExactly",
                    [] { return Cp932(QStringLiteral("[丸印]\r\n[ＰＡＲ]\r\n")); }, {},
                    QStringLiteral("ｐａｒ"), false},
        SectionCase{"Cp932Name", [] { return Cp932(QStringLiteral("[x]\r\n[日付印]\r\n")); }, {},
                    QStringLiteral("日付印"), true},
        SectionCase{"Utf16Le",
                    [] { return Utf16LeWithMark(QStringLiteral("[元号]\r\n令和=2019/05/01\r\n")); },
                    {}, QStringLiteral("元号"), true},
        SectionCase{"Utf16Be",
                    [] {
                        // The length of the mark is given, and the text after it is encoded high
                        // byte first to agree with that mark.
                        return QByteArray("\xFE\xFF", 2) +
                               codepage::EncodeUtf16Be(QStringLiteral("[書式]\r\nFont=x\r\n"));
                    },
                    {}, QStringLiteral("書式"), true},
        SectionCase{"Utf8",
                    [] { return "\xEF\xBB\xBF" + QStringLiteral("[文字]\r\n11=山\r\n").toUtf8(); },
                    {}, QStringLiteral("文字"), true},
        SectionCase{"Utf16LeOtherName",
                    [] { return Utf16LeWithMark(QStringLiteral("[元号x]\r\n")); }, {},
                    QStringLiteral("元号"), false},
        SectionCase{"Written", [] { return QByteArray("[a]\r\nx=1\r\n"); },
                    {{"b", "y", "2"}}, "B", true},
        SectionCase{"WrittenIntoAnother", [] { return QByteArray("[a]\r\nx=1\r\n"); },
                    {{"a", "y", "2"}}, "b", false},
        // After the document turns into UTF-16LE for a character the code
        // page cannot hold, its sections are still found.
        SectionCase{"AfterASwitchOfEncoding", [] { return QByteArray("[Par]\r\nx=1\r\n"); },
                    {{"a", "z", QStringLiteral("𠮷")}}, "Par", true},
        // Among many sections, the one named last.
        SectionCase{"LastOfMany",
                    [] { return Repeat("[a]\r\nk=1\r\n", Many) + "[Par]\r\n"; }, {}, "Par",
                    true},
        SectionCase{"NoneOfMany", [] { return Repeat("[a]\r\nk=1\r\n", Many); }, {}, "Par",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
