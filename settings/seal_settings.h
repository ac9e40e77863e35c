#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace sealora {

// A colour as the settings file holds it: 0x00BBGGRR for ordinary colours,
// 0xFF000000 + index for the display's system colours, plus the two special
// values below.
using ColorValue = std::uint32_t;

inline constexpr ColorValue clBlack = 0x00000000;
inline constexpr ColorValue clRed = 0x000000FF;
inline constexpr ColorValue clBlue = 0x00FF0000;
inline constexpr ColorValue clWhite = 0x00FFFFFF;
inline constexpr ColorValue clTeal = 0x00808000;
inline constexpr ColorValue clLime = 0x0000FF00;
inline constexpr ColorValue clAqua = 0x00FFFF00;
inline constexpr ColorValue clNone = 0x1FFFFFFF;
inline constexpr ColorValue clDefault = 0x20000000;
inline constexpr ColorValue SystemColorBase = 0xFF000000;
inline constexpr ColorValue clWindow = SystemColorBase + 5;
inline constexpr ColorValue clBtnFace = SystemColorBase + 15;

inline constexpr int GridMax = 6;

struct CellOffsetXY {
    int x = 0;
    int y = 0;
    friend bool operator==(const CellOffsetXY&, const CellOffsetXY&) = default;
};

// One seal. Cells are addressed (c, r), both 1..6: c counts columns from the
// right, r rows from the top. The arrays are 0-based, so use cell()/offset().
struct SealSettings {
    int FrameLeft = 0;
    int FrameTop = 0;
    int FrameRight = 0;
    int FrameBottom = 0;
    QString GridSize;
    int Chamfer = 0;
    ColorValue PenColor = 0;
    int PenWidth = 0;
    int LineKind = 0;
    int LineGap = 0;
    QString FontName;
    int FontStyle = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    int FontSize = 0;
    ColorValue FontColor = 0;
    int Pitch = 0;
    QString AutoPitch;
    std::array<std::array<QString, GridMax>, GridMax> CellText{};
    std::array<std::array<CellOffsetXY, GridMax>, GridMax> CellOffset{};

    QString& cell(int c, int r) { return CellText[c - 1][r - 1]; }
    const QString& cell(int c, int r) const { return CellText[c - 1][r - 1]; }
    CellOffsetXY& offset(int c, int r) { return CellOffset[c - 1][r - 1]; }
    const CellOffsetXY& offset(int c, int r) const { return CellOffset[c - 1][r - 1]; }

    friend bool operator==(const SealSettings&, const SealSettings&) = default;
};

// The program-wide options kept in the same file as the seal.
struct ProgramOptions {
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
    QString StoredPassword;
    int StartupPasswordCheck = 0;
    int ShowGuideMessage = 0;
    // The stamp's image: 1 puts the ink alone on the clipboard (transparent
    // background); 300 draws it at 300 dpi. Other values: the plain 96-dpi
    // stamp. A file without the keys gives these defaults.
    int TransparentStamp = 0;
    int StampResolution = 96;
    // 1: each press goes into the seal ledger; any other value: no ledger.
    int SealLedger = 0;

    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// The defaults that loading applies for keys the file lacks.
SealSettings DefaultSeal();
ProgramOptions DefaultOptions();

// Password in force while the settings file holds none (a build setting).
QString InitialPassword();

// Number of columns and rows that GridSize gives: 1..6 for exactly the texts
// "1".."6", 0 for any other text (nothing is drawn then).
int GridCount(const QString& gridSize);


// The single program-wide instances. They start zeroed; LoadSettings fills them.
namespace program {
inline SealSettings CurrentSeal;
inline SealSettings WorkingSeal;
inline ::sealora::ProgramOptions ProgramOptions;
inline QString ProgramFolder; // with a trailing separator
} // namespace program

} // namespace sealora
