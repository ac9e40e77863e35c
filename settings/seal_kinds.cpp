/*
 * Builds the default round and date seals, and makes the date text by choosing the day first and
 * then formatting it.
 */
#include "seal_kinds.h"

namespace sealora {

SealKinds DefaultSealKinds() {
    SealKinds k;
    const QString face = DefaultSeal().FontName;
    k.Round.FontName = face;
    k.Round.CentreText = QStringLiteral("山田");
    k.Date.FontName = face;
    k.Date.TopText = QStringLiteral("総務部");
    k.Date.BottomText = QStringLiteral("山田");
    return k;
}

QDate SealDate(const DateSealSettings& date, QDate today) {
    // FixedDate 1 with an invalid Date still gives today.
    return date.FixedDate == 1 && date.Date.isValid() ? date.Date : today;
}

QString DateSealText(const SealKinds& kinds, QDate today) {
    const int form = kinds.Date.Form;
    // Form is a plain int, so one out of range, such as -1, becomes EraLatin.
    return FormatSealDate(SealDate(kinds.Date, today),
                          form >= 0 && form < DateFormCount ? DateForm(form) : DateForm::EraLatin,
                          kinds.Date.Pattern, kinds.Eras);
}

} // namespace sealora
