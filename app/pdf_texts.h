#pragma once

// The texts of the seal onto a PDF: the menu item, the open dialog and the
// PDF window.

namespace sealora::text {

// clang-format off

inline constexpr char PdfStampItem[] = "PDFに押印...";
inline constexpr char PdfOpenCaption[] = "押印するPDFを開く";
inline constexpr char PdfFilter[] = "PDFファイル (*.pdf)";
// %1 stands for the reason the window's library could not be opened.
inline constexpr char PdfWindowMissing[] = "PDFに押印する機能を読み込めません。\n%1";

inline constexpr char PdfWindowCaption[] = "PDFに押印";
inline constexpr char PdfPreviousPage[] = "◀ 前のページ";
inline constexpr char PdfNextPage[] = "次のページ ▶";
// %1 stands for the page shown, %2 for the number of pages.
inline constexpr char PdfPageOf[] = "%1 / %2 ページ";
inline constexpr char PdfLeftLabel[] = "左端から：";
inline constexpr char PdfTopLabel[] = "上端から：";
inline constexpr char PdfMmSuffix[] = " mm";
inline constexpr char PdfPagesLabel[] = "押印するページ：";
inline constexpr char PdfThisPage[] = "このページ";
inline constexpr char PdfFirstPage[] = "最初のページ";
inline constexpr char PdfLastPage[] = "最後のページ";
inline constexpr char PdfAllPages[] = "すべてのページ";
inline constexpr char PdfRangePages[] = "範囲指定";
inline constexpr char PdfRangeTo[] = "～";
inline constexpr char PdfHint[] = "印影はドラッグで移動できます。矢印キーで0.5mm、Shiftを押しながらで5mm動きます。";
inline constexpr char PdfSave[] = "保存";
inline constexpr char PdfClose[] = "閉じる";
inline constexpr char PdfSaveCaption[] = "押印したPDFを保存";
inline constexpr char PdfOverwriteOriginal[] = "元のPDFに上書きしますか？\n元のファイルは押印したものに置き換わります。";
inline constexpr char PdfSaved[] = "押印したPDFを保存しました。\n%1";
inline constexpr char PdfPasswordCaption[] = "PDFのパスワード";
inline constexpr char PdfPasswordLabel[] = "このPDFはパスワードで保護されています。\nパスワードを入力してください：";
inline constexpr char PdfWrongPassword[] = "パスワードが違います。\nもう一度入力してください：";
// %1 stands for the file's name, %2 for the reason.
inline constexpr char PdfNotOpened[] = "%1 を開けません。\n%2";
// Said in the window when the preview could not draw the page.
inline constexpr char PdfPageNotShown[] = "このページは表示できません（PDFの内容を読み取れませんでした）。\n印影の位置は数値で指定して保存できます。";
// %1 stands for the file's name, %2 for the reason.
inline constexpr char PdfStampFailed[] = "%1 に押印できません。\n%2";

// clang-format on

} // namespace sealora::text
