#pragma once

#include "era_table.h"
#include "seal_settings.h"

#include <QDate>
#include <QString>

#include <vector>

namespace sealora {

// The kind of seal the stamp puts down. The numbers are the file's values.
enum class SealKind { Square = 0, Round = 1, Date = 2 };

// Diameters a round seal can have, in millimetres.
inline constexpr int MinSealDiameterMm = 9;
inline constexpr int MaxSealDiameterMm = 30;

// 丸印: a name seal, one ring or two, with one to four characters in the
// middle, or a text set round the ring and one to six characters inside it.
// Widths and gaps are in seal pixels (96 dpi), as the 角印's are.
struct RoundSealSettings {
    int DiameterMm = 12;
    ColorValue PenColor = clRed;
    int PenWidth = 2;
    int LineKind = 0; // 0 one ring, 1 two rings
    int LineGap = 3;  // between the two rings, centre to centre
    QString FontName;
    int FontStyle = 0;
    ColorValue FontColor = clRed;
    int Layout = 0;   // 0 centre text only, 1 ring text round a centre text
    QString CentreText;
    int CentreColumns = 1; // 1 or 2 (read right to left)
    QString RingText;
    int StartAngle = -120; // degrees clockwise from the top, the first ring glyph
    int Spread = 240;      // degrees from the first ring glyph to the last

    friend bool operator==(const RoundSealSettings&, const RoundSealSettings&) = default;
};

// 日付印: a ring cut into three bands by two lines, a text in the top and
// bottom bands and the date in the middle.
struct DateSealSettings {
    int DiameterMm = 15;
    ColorValue PenColor = clRed;
    int PenWidth = 2;
    QString FontName;
    int FontStyle = 0;
    ColorValue FontColor = clRed;
    int MiddleBand = 32; // height of the middle band, percent of the diameter
    QString TopText;
    QString BottomText;
    int Form = int(DateForm::EraLatin);
    QString Pattern;
    int FixedDate = 0; // 1: Date, not today
    QDate Date;

    friend bool operator==(const DateSealSettings&, const DateSealSettings&) = default;
};

inline constexpr int MinMiddleBand = 20;
inline constexpr int MaxMiddleBand = 60;
// Longest texts the drawing takes: more could never be read on the seal.
inline constexpr int MaxCentreCharacters = 6;
inline constexpr int MaxRingCharacters = 40;

// Everything the other kinds add to a settings file.
struct SealKinds {
    SealKind Kind = SealKind::Square;
    RoundSealSettings Round;
    DateSealSettings Date;
    std::vector<Era> Eras = BuiltInEras();

    friend bool operator==(const SealKinds&, const SealKinds&) = default;
};

// What loading gives for a file that never held the kinds: a 丸印 reading
// 山田 and a 日付印 reading 総務部 / date / 山田, in the 角印's default face.
SealKinds DefaultSealKinds();

// The program-wide instance, filled by LoadSettings(SettingsHost&).
namespace program {
inline SealKinds Kinds = DefaultSealKinds();
} // namespace program

// The date a date seal shows when stamped on `today`.
QDate SealDate(const DateSealSettings& date, QDate today);

// The date seal's date text for `today`.
QString DateSealText(const SealKinds& kinds, QDate today);

} // namespace sealora
