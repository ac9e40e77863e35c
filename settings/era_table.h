#pragma once

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

namespace sealora {

// A Japanese era: its name (令和), the first day, and the Latin letter that
// abbreviates it on forms (R).
struct Era {
    QString name;
    QDate start;
    QString mark;
    friend bool operator==(const Era&, const Era&) = default;
};

// The eras the program knows by itself, oldest first.
std::vector<Era> BuiltInEras();

// The era table in force: the built-in eras with the entries of a settings
// file's [元号] section laid over them. An entry reads 名前=YYYY-MM-DD[,mark]
// (mark: the Latin letter; left out, the name's first letter stands alone).
// An entry naming a known era moves it; a new name adds an era. Entries that
// do not read as a date are left out. The result is sorted by start date.
std::vector<Era> EraTable(const std::vector<std::pair<QString, QString>>& entries);

// Largest number of [元号] entries read (the section is data, and a hostile
// file could hold any number of lines).
inline constexpr int MaxEraEntries = 64;

// The era `date` falls in, or nullptr before the first one.
const Era* EraOf(const std::vector<Era>& eras, QDate date);

// How a date seal writes its date.
enum class DateForm {
    EraYear = 0,    // 8.12.16
    EraLatin = 1,   // R8.12.16
    EraKanji = 2,   // 令8.12.16 (first year: 令元.5.1)
    ShortYear = 3,  // '26.12.16
    FullYear = 4,   // 2026.12.16
    Pattern = 5,    // the seal's own pattern
};
inline constexpr int DateFormCount = 6;

// The date as the form writes it. Before the first era the era forms write
// the Gregorian year in full.
//
// A pattern copies its characters, except for these fields (longest first):
//   yyyy 2026   yy 26   MM 05   M 5   dd 01   d 1
//   ggg 令和   gg 令   g R   ee 08   e 8   E 8, or 元 in an era's first year
// and text between single quotes, which is copied as it is ('' is a quote).
QString FormatSealDate(QDate date, DateForm form, const QString& pattern,
                       const std::vector<Era>& eras);

} // namespace sealora
