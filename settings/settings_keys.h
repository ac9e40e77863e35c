#pragma once

// Section and key names of the settings file. The section "Postion" is spelled
// so in every file the program has ever written.

namespace sealora::keys {

inline constexpr char16_t SectionPosition[] = u"Postion";
inline constexpr char16_t SectionPar[] = u"Par";
inline constexpr char16_t SectionFormat[] = u"書式";
inline constexpr char16_t SectionCharacters[] = u"文字";

inline constexpr char16_t KeyFPosLeft[] = u"FPos_Left";
inline constexpr char16_t KeyFPosTop[] = u"FPos_Top";
inline constexpr char16_t KeyFPosWidth[] = u"FPos_Width";
inline constexpr char16_t KeyFPosHeight[] = u"FPos_Height";
inline constexpr char16_t KeyFrameLeft[] = u"KFX";
inline constexpr char16_t KeyFrameTop[] = u"KFY";
inline constexpr char16_t KeyFrameRight[] = u"KTX";
inline constexpr char16_t KeyFrameBottom[] = u"KTY";
inline constexpr char16_t KeyGridSize[] = u"行列";
inline constexpr char16_t KeyChamfer[] = u"面取";
inline constexpr char16_t KeyPenColor[] = u"ﾍﾟﾝｶﾗｰ";
inline constexpr char16_t KeyPenWidth[] = u"ﾍﾟﾝｻｲｽﾞ";
inline constexpr char16_t KeyLineKind[] = u"線種";
inline constexpr char16_t KeyLineGap[] = u"線幅";
inline constexpr char16_t KeyStoredPassword[] = u"$PS";
inline constexpr char16_t KeyPitch[] = u"ﾋﾟｯﾁ";
inline constexpr char16_t KeyAutoPitch[] = u"ﾋﾟｯﾁ自動";
inline constexpr char16_t KeyStartupPasswordCheck[] = u"起動時PAS確認";
inline constexpr char16_t KeyShowGuideMessage[] = u"ｶﾞｲﾄﾞMSG";
inline constexpr char16_t KeyTransparentStamp[] = u"透過押印";
inline constexpr char16_t KeyStampResolution[] = u"押印解像度";
inline constexpr char16_t KeyDialogFolder[] = u"最終ﾌｫﾙﾀﾞ";
// The folder of the 印の切り替え list, once the user has chosen one.
inline constexpr char16_t KeySealListFolder[] = u"印影ﾌｫﾙﾀﾞ";
// The PDF window's last seal position and page choice.
inline constexpr char16_t KeyPdfSealPosition[] = u"PDF押印位置";
inline constexpr char16_t KeyPdfSealPages[] = u"PDF押印ﾍﾟｰｼﾞ";
// The PDF window's last electronic signature: the key (a file's path or a
// token's URI, never its PIN), the timestamp service, the reason and the
// level. Written only once the user signs.
inline constexpr char16_t SectionSignature[] = u"電子署名";
inline constexpr char16_t KeySignKey[] = u"鍵";
inline constexpr char16_t KeySignTimestampUrl[] = u"ﾀｲﾑｽﾀﾝﾌﾟURL";
inline constexpr char16_t KeySignReason[] = u"署名理由";
inline constexpr char16_t KeySignLevel[] = u"署名ﾚﾍﾞﾙ";
// 1: every press is written to the seal ledger (印章使用簿).
inline constexpr char16_t KeySealLedger[] = u"押印記録";
inline constexpr char16_t KeyFontName[] = u"Font";
inline constexpr char16_t KeyFontStyle[] = u"FontStyle";
inline constexpr char16_t KeyFontSize[] = u"FontSize";
inline constexpr char16_t KeyFontColor[] = u"FontColor";

// The other seal kinds. The [Par] key picks the kind; each kind has its own
// section, whose pen, line and font keys are named as the 角印's are.
inline constexpr char16_t KeySealKind[] = u"印種類";
inline constexpr char16_t SectionRoundSeal[] = u"丸印";
inline constexpr char16_t SectionDateSeal[] = u"日付印";
inline constexpr char16_t SectionEras[] = u"元号";
inline constexpr char16_t KeyDiameter[] = u"直径";
inline constexpr char16_t KeyLayout[] = u"配置";
inline constexpr char16_t KeyCentreText[] = u"中央文字";
inline constexpr char16_t KeyCentreColumns[] = u"中央列数";
inline constexpr char16_t KeyRingText[] = u"外周文字";
inline constexpr char16_t KeyStartAngle[] = u"開始角度";
inline constexpr char16_t KeySpread[] = u"配置角度";
inline constexpr char16_t KeyMiddleBand[] = u"中段高さ";
inline constexpr char16_t KeyTopText[] = u"上段文字";
inline constexpr char16_t KeyBottomText[] = u"下段文字";
inline constexpr char16_t KeyDateForm[] = u"日付書式";
inline constexpr char16_t KeyDatePattern[] = u"日付ﾊﾟﾀｰﾝ";
inline constexpr char16_t KeyFixedDate[] = u"日付固定";
inline constexpr char16_t KeyDate[] = u"日付";

} // namespace sealora::keys
