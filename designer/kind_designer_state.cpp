#include "kind_designer_state.h"

#include "settings_file.h"

#include <algorithm>

namespace sealora {

namespace {

// A text cut to `limit` characters (a surrogate pair counts once) and to
// its first line.
QString Cut(const QString& text, int limit) {
    QString out;
    int count = 0;
    for (qsizetype i = 0; i < text.size() && count < limit; ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r' || ch == u'\n' || ch == QChar(0))
            break;
        out += ch;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            out += text.at(++i);
        ++count;
    }
    return out;
}

constexpr int MaxBandText = 20;
constexpr int MaxPattern = 40;

} // namespace

KindDesignerState::KindDesignerState(SealKind kind, SealKinds& current, const QString& path)
    : kind_(kind), current_(current), working_(current), path_(path) {
    // Any colour but the three named ones opens as その他 and is kept.
    const ColorValue pen = PenColor();
    penColourItem_ = pen == clRed     ? PenColourRed
                     : pen == clBlack ? PenColourBlack
                     : pen == clBlue  ? PenColourBlue
                                      : PenColourOther;
}

ColorValue& KindDesignerState::PenColor() {
    return kind_ == SealKind::Date ? working_.Date.PenColor : working_.Round.PenColor;
}

QString& KindDesignerState::FontName() {
    return kind_ == SealKind::Date ? working_.Date.FontName : working_.Round.FontName;
}

int& KindDesignerState::FontStyle() {
    return kind_ == SealKind::Date ? working_.Date.FontStyle : working_.Round.FontStyle;
}

ColorValue& KindDesignerState::FontColor() {
    return kind_ == SealKind::Date ? working_.Date.FontColor : working_.Round.FontColor;
}

void KindDesignerState::SelectPenColour(int item) {
    switch (item) {
    case PenColourRed:
        PenColor() = clRed;
        break;
    case PenColourBlack:
        PenColor() = clBlack;
        break;
    case PenColourBlue:
        PenColor() = clBlue;
        break;
    case PenColourOther:
        break; // the colour stays until the colour dialog gives another
    default:
        return;
    }
    penColourItem_ = item;
}

void KindDesignerState::ChooseOutlineColour(DesignerPickers& pickers) {
    if (!OutlineColourEnabled())
        return;
    PenColor() = pickers.ChooseColor(PenColor());
}

void KindDesignerState::ChooseFont(DesignerPickers& pickers) {
    // These seals fit their texts to the ring, so they have no font size:
    // the dialog shows its own, and what it returns is not kept.
    const FontChoice chosen = pickers.ChooseFont({FontName(), FontStyle(), 0, FontColor()});
    FontName() = chosen.name;
    // Only the low byte is a style, as loading the file takes it.
    FontStyle() = chosen.style & 0xFF;
    FontColor() = chosen.color;
}

void KindDesignerState::SetDiameter(int mm) {
    const int d = std::clamp(mm, MinSealDiameterMm, MaxSealDiameterMm);
    (kind_ == SealKind::Date ? working_.Date.DiameterMm : working_.Round.DiameterMm) = d;
}

void KindDesignerState::SetPenWidth(int pixels) {
    const int w = std::clamp(pixels, 1, MaxPenWidth);
    (kind_ == SealKind::Date ? working_.Date.PenWidth : working_.Round.PenWidth) = w;
}

void KindDesignerState::SetDoubleRing(bool on) { working_.Round.LineKind = on ? 1 : 0; }

void KindDesignerState::SetRingGap(int pixels) {
    working_.Round.LineGap = std::clamp(pixels, 1, MaxRingGap);
}

void KindDesignerState::SetRingLayout(bool ringText) { working_.Round.Layout = ringText ? 1 : 0; }

void KindDesignerState::SetCentreText(const QString& text) {
    working_.Round.CentreText = Cut(text, MaxCentreCharacters);
}

void KindDesignerState::SetCentreColumns(int columns) {
    working_.Round.CentreColumns = columns == 2 ? 2 : 1;
}

void KindDesignerState::SetRingText(const QString& text) {
    working_.Round.RingText = Cut(text, MaxRingCharacters);
}

void KindDesignerState::SetStartAngle(int degrees) {
    working_.Round.StartAngle = std::clamp(degrees, -360, 360);
}

void KindDesignerState::SetSpread(int degrees) {
    working_.Round.Spread = std::clamp(degrees, 0, 360);
}

void KindDesignerState::SetMiddleBand(int percent) {
    working_.Date.MiddleBand = std::clamp(percent, MinMiddleBand, MaxMiddleBand);
}

void KindDesignerState::SetTopText(const QString& text) {
    working_.Date.TopText = Cut(text, MaxBandText);
}

void KindDesignerState::SetBottomText(const QString& text) {
    working_.Date.BottomText = Cut(text, MaxBandText);
}

void KindDesignerState::SetDateForm(int form) {
    if (form >= 0 && form < DateFormCount)
        working_.Date.Form = form;
}

void KindDesignerState::SetPattern(const QString& pattern) {
    working_.Date.Pattern = Cut(pattern, MaxPattern);
}

void KindDesignerState::SetFixedDate(bool on, QDate date) {
    working_.Date.FixedDate = on ? 1 : 0;
    if (date.isValid())
        working_.Date.Date = date;
}

void KindDesignerState::Ok() {
    // Written first: a refused write leaves the seal in force untouched.
    SaveSealKinds(path_, working_);
    current_ = working_;
}

} // namespace sealora
