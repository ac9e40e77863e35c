/*
 * Works out file names, window geometry, guide flags and messages from plain values, keeping no
 * state between calls. The frame overload of SealBoxGeometry bounds the box and hands it to the
 * size overload, which centres it. MaxSealImageSide is both the bound used there and the figure
 * named in the message for a stamp that is too large.
 */
#include "command_rules.h"

#include "draw_seal.h"
#include "seal_image.h"
#include "window_texts.h"

#include <algorithm>

namespace sealora {

namespace {
// Covers ASCII blanks and controls only; the full-width space U+3000 is kept, so it survives
// trimming in a Japanese file name.
bool IsSpaceOrControl(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

QString WithInitialPassword(const char* templateText) {
    return QString::fromUtf8(templateText).arg(InitialPassword());
}
} // namespace

QString StripExtension(const QString& path) {
    // Without a slash lastIndexOf gives -1, so the name starts at 0. In `/a.b/c.d.e` the search
    // starts after the last slash and leaves `/a.b/c`.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.indexOf(QLatin1Char('.'), nameStart);
    return dot < 0 ? path : path.left(dot);
}

QString TrimSpacesAndControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsSpaceOrControl(text.at(begin)))
        ++begin;
    while (end > begin && IsSpaceOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString NamedCopyTarget(const QString& chosenPath) {
    return TrimSpacesAndControls(StripExtension(chosenPath)) + QStringLiteral(".STP");
}

QRect SealBoxGeometry(const SealSettings& seal, QSize area) {
    // Computed wide: a hand-edited frame may hold any 32-bit values.
    auto side = [](int from, int to) {
        // Widening comes before the subtraction, and the clamp before the narrowing, so neither
        // can overflow an int. A frame from 0 to 100 gives 108; one from 50 to 10 gives -32, which
        // becomes 1.
        const long long length = static_cast<long long>(to) - from + 8;
        return static_cast<int>(std::clamp<long long>(length, 1, MaxSealImageSide));
    };
    return SealBoxGeometry(QSize(side(seal.FrameLeft, seal.FrameRight),
                                 side(seal.FrameTop, seal.FrameBottom)),
                           area);
}

QRect SealBoxGeometry(QSize box, QSize area) {
    // Dividing by 2.0 keeps the half for the rounding: a difference of 5 gives 2.5 and so 2, while
    // 7 gives 3.5 and so 4.
    const int left = RoundHalfEven((area.width() - box.width()) / 2.0);
    const int top = RoundHalfEven((area.height() - box.height()) / 2.0);
    return QRect(left, top, box.width(), box.height());
}

// The width gains 20 - 16 = 4 and the height 100 - 59 - 39 = 2, so a 108 x 108 box gets an area of
// 112 x 110.
QSize FittedDrawingArea(QSize box) {
    constexpr int outerExtraWidth = 20;
    constexpr int outerExtraHeight = 100;
    constexpr int referenceSideFrames = 2 * 8;
    constexpr int referenceTitleMenuAndBottomFrame = 31 + 20 + 8;
    constexpr int buttonBar = 39;
    return QSize(box.width() + outerExtraWidth - referenceSideFrames,
                 box.height() + outerExtraHeight - referenceTitleMenuAndBottomFrame - buttonBar);
}

bool StampFits(const SealSettings& seal, int dpi) {
    return SealImageSizeAt(seal, dpi).fits();
}

QString StampTooLargeMessage() {
    return QString::fromUtf8(text::StampTooLarge).arg(MaxSealImageSide);
}

bool GuideCheckMark(int showGuideMessage) {
    return showGuideMessage == 1;
}

int ToggledGuideFlag(int showGuideMessage) {
    return showGuideMessage == 1 ? 0 : 1;
}

// An unticked box returns the flag as it came, so OK never turns the guide on.
int GuideFlagAfterOk(int showGuideMessage, bool dontShowAgainTicked) {
    return dontShowAgainTicked ? 0 : showGuideMessage;
}

QString HelpMessage() {
    const QString cr = QStringLiteral("\r");
    return QString::fromUtf8(text::HelpLine1) + cr + QString::fromUtf8(text::HelpLine2) + cr +
           QString::fromUtf8(text::HelpLine3Start) + QString::fromUtf8(text::Developer) +
           QString::fromUtf8(text::HelpLine3End) + cr + cr + QString::fromUtf8(text::HelpLine5);
}

QString PasswordHintText() {
    return WithInitialPassword(text::PasswordHintTemplate);
}

QString PasswordHelpText() {
    return WithInitialPassword(text::PasswordHelpTemplate);
}

// The old password is judged first, so a wrong one is reported even when the new one is empty. The
// confirmation must match exactly, case and spaces included.
QString CheckPasswordChange(const std::function<bool(const QString&)>& oldMatches,
                            const QString& oldPassword, const QString& newPassword,
                            const QString& confirmation) {
    if (!oldMatches(oldPassword))
        return QString::fromUtf8(text::WrongOldPassword);
    if (newPassword.isEmpty())
        return QString::fromUtf8(text::EmptyNewPassword);
    if (newPassword != confirmation)
        return QString::fromUtf8(text::ConfirmationDiffers);
    return {};
}

} // namespace sealora
