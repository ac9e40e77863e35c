/*
 * Supplies the values that loading falls back on when a key is absent, and turns the grid text
 * into a count. DefaultOptions takes its password from InitialPassword, so the build setting is
 * read in one place.
 */
#include "seal_settings.h"

#ifndef SEALORA_INITIAL_PASSWORD
#error "SEALORA_INITIAL_PASSWORD must be set by the build"
#endif

namespace sealora {

SealSettings DefaultSeal() {
    SealSettings s;
    s.FrameLeft = 1;
    s.FrameTop = 1;
    s.FrameRight = 10;
    s.FrameBottom = 10;
    s.GridSize = QStringLiteral("6");
    s.Chamfer = 0;
    s.PenColor = clRed;
    s.PenWidth = 1;
    s.LineKind = 0;
    s.LineGap = 0;
    s.FontName = QStringLiteral("ＭＳ Ｐゴシック");
    s.FontStyle = 0;
    s.FontSize = 9;
    s.FontColor = clRed;
    s.Pitch = 0;
    s.AutoPitch = QStringLiteral("Y");
    for (auto& column : s.CellText)
        column.fill(QStringLiteral("\u3000"));
    return s;
}

ProgramOptions DefaultOptions() {
    ProgramOptions o;
    o.WindowLeft = 60;
    o.WindowTop = 100;
    o.WindowWidth = 158;
    o.WindowHeight = 158;
    o.StoredPassword = InitialPassword();
    o.StartupPasswordCheck = 0;
    o.ShowGuideMessage = 1;
    return o;
}

QString InitialPassword() { return QStringLiteral(SEALORA_INITIAL_PASSWORD); }

int GridCount(const QString& gridSize) {
    // Compares with the plain decimal text of each size, so "6" gives 6 while "06", " 6" and "7"
    // fall through to 0.
    for (int n = 1; n <= GridMax; ++n)
        if (gridSize == QString::number(n))
            return n;
    return 0;
}

} // namespace sealora
