#pragma once

#include "seal_settings.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// The rules behind the main window's commands, kept apart from the windows so
// that they can be checked without a display.
namespace sealora {

// --- Settings file commands -------------------------------------------------

// The path with its file name cut before the file name's first "."; a file
// name without "." is returned whole. The folder part is never cut.
QString StripExtension(const QString& path);

// The text without the spaces and control characters (U+0000..U+0020, U+007F)
// at either end.
QString TrimSpacesAndControls(const QString& text);

// Where a named copy is written for the path the save dialog returned:
// StripExtension, trimmed, + ".STP".
QString NamedCopyTarget(const QString& chosenPath);

// --- Main window layout -------------------------------------------------------

// The drawing box for `seal` centred in a drawing area of `area`, all in
// plain pixels. The box is FrameRight - FrameLeft + 8 by FrameBottom -
// FrameTop + 8, but never less than 1 x 1 nor more than MaxSealImageSide
// (the largest seal that is drawn at all); each offset is half the difference,
// ties to even, negative when the area is smaller than the box.
QRect SealBoxGeometry(const SealSettings& seal, QSize area);
// The same for a drawing box of any size (a round seal's square box).
QRect SealBoxGeometry(QSize box, QSize area);

// The drawing-area size FitMainWindow gives: the outer size box + 20 by
// box + 100, less a reference Windows frame (8 px each side, a 31 px title and
// a 20 px menu bar) and the 39 px button bar, so the area is 4 px wider and
// 2 px higher than the box whatever the window manager draws around it.
QSize FittedDrawingArea(QSize box);

// --- Stamping -------------------------------------------------------------------

// Whether the stamp image of `seal` at `dpi` stays within MaxSealImageSide on
// both sides, so that the stamp can make it.
bool StampFits(const SealSettings& seal, int dpi = 96);

// The message a stamp that does not fit shows.
QString StampTooLargeMessage();

// --- Guide message -------------------------------------------------------------

// The check mark of the guide menu item shows whether the flag is exactly 1.
bool GuideCheckMark(int showGuideMessage);
// The guide menu item's toggle: 1 becomes 0, anything else becomes 1.
int ToggledGuideFlag(int showGuideMessage);
// The guide dialog's OK: a ticked check box turns the flag off.
int GuideFlagAfterOk(int showGuideMessage, bool dontShowAgainTicked);

// The help message, five lines separated by single carriage returns.
QString HelpMessage();

// --- Password -------------------------------------------------------------------

// The password dialog's hint label and help message, naming InitialPassword().
QString PasswordHintText();
QString PasswordHelpText();

// The password dialog's OK tests, in order, stopping at the first failure:
// the old password (asked of `oldMatches`, which is called only then), a
// non-empty new password, the confirmation. The failure's message, or an
// empty text when all three pass.
QString CheckPasswordChange(const std::function<bool(const QString&)>& oldMatches,
                            const QString& oldPassword, const QString& newPassword,
                            const QString& confirmation);

} // namespace sealora
