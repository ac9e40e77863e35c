/*
 * Holds the window's Japanese captions and messages as UTF-8 arrays, which the panel turns into
 * QString with fromUtf8. The numbered % markers are places for values filled in at run time, so a
 * changed wording must keep them. Some entries are fragments joined to other text, not whole
 * captions.
 */
#pragma once

// The texts of the PDF window's several seals, 契印 and several files.

namespace sealora::text {

// clang-format off

inline constexpr char PdfAddSeal[] = "印を追加";
inline constexpr char PdfAddSquare[] = "角印（今の設定）";
inline constexpr char PdfAddRound[] = "丸印（今の設定）";
inline constexpr char PdfAddDate[] = "日付印（今の設定）";
inline constexpr char PdfAddSavedSeal[] = "保存した印（.STP）...";
inline constexpr char PdfAddAcross[] = "契印（ページの継ぎ目）";
inline constexpr char PdfAddFiles[] = "PDFファイルを追加...";
inline constexpr char PdfSealOpenCaption[] = "押印する印の設定ファイルを開く";
inline constexpr char PdfSealFilter[] = "設定ファイル (*.STP *.stp *.INI *.ini)";
inline constexpr char PdfSealsLabel[] = "押印する印：";
inline constexpr char PdfRemoveSeal[] = "この印を外す";
inline constexpr char PdfSealInForce[] = "今の印";
// Added after the seal's label in the list, as in "2. 角印（契印）".
inline constexpr char PdfAcrossSuffix[] = "（契印）";
inline constexpr char PdfSealGuarded[] = "%1 の印は起動時のパスワードで保護されているため、ここでは使えません。\n「印の切り替え」でこの印にしてから押印してください。";
inline constexpr char PdfSealNotRead[] = "%1 の印を読み込めません。\n%2";
inline constexpr char PdfAcrossEdge[] = "継ぎ目の端：";
inline constexpr char PdfAcrossOddOnly[] = "奇数ページだけ（両面印刷）";
inline constexpr char PdfAcrossOffset[] = "端に沿った位置：";
inline constexpr char PdfAcrossOffsetTip[] = "右端・左端では上端から、上端・下端では左端から印影までの距離";
inline constexpr char PdfAcrossShare[] = "前のページに掛かる割合：";
// Follows what EdgeName returns: "右" becomes "右端".
inline constexpr char PdfAcrossEdgeSuffix[] = "端";
inline constexpr char PdfPreviousFile[] = "◀ 前のファイル";
inline constexpr char PdfNextFile[] = "次のファイル ▶";
// Filled with the file's number from 1, the count and the name: "1 / 3 ファイル：a.pdf".
inline constexpr char PdfFileOf[] = "%1 / %2 ファイル：%3";
inline constexpr char PdfOwnPlaces[] = "このファイルだけ位置を変える";
inline constexpr char PdfOutputFolderLabel[] = "保存先：";
inline constexpr char PdfBesideInput[] = "元のPDFと同じフォルダ";
// Stands in the list only until a folder is picked, whose path then replaces it.
inline constexpr char PdfChooseFolder[] = "フォルダを指定...";
inline constexpr char PdfOutputFolderCaption[] = "押印したPDFの保存先フォルダ";
inline constexpr char PdfSaveAll[] = "すべて保存";
inline constexpr char PdfOverwriteSome[] = "次のファイルはすでにあります。上書きしますか？\n%1";
inline constexpr char PdfNotOverwritten[] = "すでにあるため上書きしませんでした";
inline constexpr char PdfSavedAll[] = "押印したPDFの保存結果：\n%1";
inline constexpr char PdfSomeNotOpened[] = "次のPDFは開けないため押印しません。\n%1";

// clang-format on

} // namespace sealora::text
