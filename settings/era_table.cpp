/*
 * Builds a table of Japanese eras and writes dates with it. Settings entries are laid over the
 * built-in eras and the result is sorted, which the era lookup depends on. Formatting finds the
 * era of the date, turns the chosen form into a pattern, and scans that pattern from left to
 * right, replacing fields and copying the rest.
 */
#include "era_table.h"

#include <algorithm>

namespace sealora {

std::vector<Era> BuiltInEras() {
    return {
        {QStringLiteral("昭和"), QDate(1926, 12, 25), QStringLiteral("S")},
        {QStringLiteral("平成"), QDate(1989, 1, 8), QStringLiteral("H")},
        {QStringLiteral("令和"), QDate(2019, 5, 1), QStringLiteral("R")},
    };
}

// Entries apply in order, so a later entry for the same name overrides an earlier one, whether
// that era was built in or added.
std::vector<Era> EraTable(const std::vector<std::pair<QString, QString>>& entries) {
    std::vector<Era> eras = BuiltInEras();
    int read = 0;
    for (const auto& [key, value] : entries) {
        // Skipped entries count towards the limit too, so it bounds the work done and not just the
        // eras added.
        if (++read > MaxEraEntries)
            break;
        const QString name = key.trimmed();
        if (name.isEmpty())
            continue;
        const qsizetype comma = value.indexOf(u',');
        const QString dateText = (comma < 0 ? value : value.first(comma)).trimmed();
        const QDate start = QDate::fromString(dateText, Qt::ISODate);
        // The length test demands exactly the ten characters of YYYY-MM-DD, so an entry with more
        // text before the comma is dropped.
        if (!start.isValid() || dateText.size() != 10)
            continue;
        const QString mark = comma < 0 ? QString() : value.sliced(comma + 1).trimmed();
        const auto known = std::find_if(eras.begin(), eras.end(),
                                        [&name](const Era& era) { return era.name == name; });
        if (known != eras.end()) {
            // Without a comma the era keeps its mark. A comma with nothing after it clears the
            // mark, and the "g" field then falls back to the name's first letter.
            known->start = start;
            if (comma >= 0)
                known->mark = mark;
        } else {
            eras.push_back({name, start, mark});
        }
    }
    // Eras with equal starts keep their order of insertion, so an added era comes after a built-in
    // one and wins in EraOf.
    std::stable_sort(eras.begin(), eras.end(),
                     [](const Era& a, const Era& b) { return a.start < b.start; });
    return eras;
}

// The last era starting on or before the date wins, which is right only for a table in ascending
// order: 1989-01-07 gives 昭和 and 1989-01-08 gives 平成. The pointer refers into `eras` and is valid
// only while that vector lives unchanged.
const Era* EraOf(const std::vector<Era>& eras, QDate date) {
    const Era* found = nullptr;
    for (const Era& era : eras)
        if (era.start.isValid() && era.start <= date)
            found = &era;
    return found;
}

namespace {

QString Padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Takes two units when the text starts with a surrogate pair, so that a character is not cut in
// half.
QString FirstLetter(const QString& text) {
    if (text.isEmpty())
        return {};
    return text.first(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// The fields a pattern can hold, longest first so that "yyyy" is not read
// as two "yy".
constexpr const char* Fields[] = {"yyyy", "ggg", "yy", "MM", "dd", "gg", "ee",
                                  "M",    "d",   "g",  "e",  "E"};

// Era years follow calendar years, not anniversaries: for 令和, 2019 gives 1 and 2026 gives 2026 -
// 2019 + 1 = 8. With a null era the era-year fields write the Gregorian year and the name fields
// write nothing.
QString Field(QStringView field, QDate date, const Era* era) {
    const int eraYear = era ? date.year() - era->start.year() + 1 : date.year();
    if (field == u"yyyy")
        return QString::number(date.year());
    // The second remainder keeps years before 1 in range: -44 gives 56.
    if (field == u"yy")
        return Padded(((date.year() % 100) + 100) % 100, 2);
    if (field == u"MM")
        return Padded(date.month(), 2);
    if (field == u"M")
        return QString::number(date.month());
    if (field == u"dd")
        return Padded(date.day(), 2);
    if (field == u"d")
        return QString::number(date.day());
    if (field == u"ggg")
        return era ? era->name : QString();
    if (field == u"gg")
        return era ? FirstLetter(era->name) : QString();
    if (field == u"g")
        return era ? (era->mark.isEmpty() ? FirstLetter(era->name) : era->mark) : QString();
    if (field == u"ee")
        return Padded(eraYear, 2);
    if (field == u"e")
        return QString::number(eraYear);
    if (field == u"E")
        return era && eraYear == 1 ? QStringLiteral("元") : QString::number(eraYear);
    return {};
}

// Each pass consumes at least one character, so the scan ends for any pattern. For the 5th of a
// month, "'d''M'd" gives "d'M5". A quote that is never closed makes the rest of the pattern
// literal.
QString ApplyPattern(QDate date, const QString& pattern, const Era* era) {
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar ch = pattern.at(i);
        if (ch == u'\'') {
            // Quoted text; a doubled quote stands for one quote.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            ++i;
            while (i < pattern.size()) {
                if (pattern.at(i) == u'\'') {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern.at(i++);
            }
            continue;
        }
        // The first field that fits is taken, case-sensitively, and a character that starts none
        // is copied: in 2026 "yyy" gives "26y".
        bool matched = false;
        for (const char* field : Fields) {
            const QLatin1StringView name(field);
            if (QStringView(pattern).sliced(i).startsWith(name)) {
                out += Field(QString(name), date, era);
                i += name.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += pattern.at(i++);
    }
    return out;
}

} // namespace

QString FormatSealDate(QDate date, DateForm form, const QString& pattern,
                       const std::vector<Era>& eras) {
    if (!date.isValid())
        return {};
    const Era* era = EraOf(eras, date);
    switch (form) {
    case DateForm::EraYear:
        return ApplyPattern(date, era ? QStringLiteral("e.M.d") : QStringLiteral("yyyy.M.d"), era);
    case DateForm::EraLatin:
        return ApplyPattern(date, era ? QStringLiteral("ge.M.d") : QStringLiteral("yyyy.M.d"), era);
    case DateForm::EraKanji:
        return ApplyPattern(date, era ? QStringLiteral("ggE.M.d") : QStringLiteral("yyyy.M.d"), era);
    case DateForm::ShortYear:
        return ApplyPattern(date, QStringLiteral("''yy.M.d"), era);
    case DateForm::FullYear:
        return ApplyPattern(date, QStringLiteral("yyyy.M.d"), era);
    case DateForm::Pattern:
        return ApplyPattern(date, pattern, era);
    }
    // Reached only when `form` holds a number outside the enumerators, such as one cast from an
    // integer.
    return {};
}

} // namespace sealora
