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
inline constexpr char PdfRightLabel[] = "右端から：";
inline constexpr char PdfBottomLabel[] = "下端から：";
// The corner the two distances are measured from, in the order of Corner.
inline constexpr char PdfCornerLabel[] = "基準の角：";
inline constexpr char PdfCornerTopRight[] = "右上";
inline constexpr char PdfCornerTopLeft[] = "左上";
inline constexpr char PdfCornerBottomRight[] = "右下";
inline constexpr char PdfCornerBottomLeft[] = "左下";
// Said under the preview when the seal lies off the page shown.
inline constexpr char PdfSealOffPage[] = "この位置では印影がこのページに収まりません。";
// %1 stands for the page numbers, "1, 3" (the pages chosen that already carry a seal).
inline constexpr char PdfAlreadySealed[] = "このPDFの %1 ページ目にはすでに印影があります。";
inline constexpr char PdfMmSuffix[] = " mm";
inline constexpr char PdfPagesLabel[] = "押印するページ：";
inline constexpr char PdfThisPage[] = "このページ";
inline constexpr char PdfFirstPage[] = "最初のページ";
inline constexpr char PdfLastPage[] = "最後のページ";
inline constexpr char PdfAllPages[] = "すべてのページ";
inline constexpr char PdfRangePages[] = "範囲指定";
inline constexpr char PdfRangeTo[] = "～";
inline constexpr char PdfHint[] = "印影はドラッグで移動できます。矢印キーで0.5mm、Shiftを押しながらで5mm動きます。Ctrl+ホイールでページを拡大・縮小します。";
inline constexpr char PdfSave[] = "保存";
inline constexpr char PdfClose[] = "閉じる";
inline constexpr char PdfSaveCaption[] = "押印したPDFを保存";
inline constexpr char PdfOverwriteOriginal[] = "元のPDFに上書きしますか？\n元のファイルは押印したものに置き換わります。";
inline constexpr char PdfSaved[] = "押印したPDFを保存しました。\n%1";
// The password prompts; %1 stands for the file's name. A file that opens
// with one password may still want its 権限パスワード (Acrobat's word for
// the owner password) for a change such as the seal.
inline constexpr char PdfPasswordCaption[] = "PDFのパスワード";
inline constexpr char PdfPasswordLabel[] = "%1 はパスワードで保護されています。\n変更が制限されている場合、押印して保存するには権限パスワードが必要です。\nパスワードを入力してください：";
inline constexpr char PdfWrongPassword[] = "%1 のパスワードが違います。\nもう一度入力してください：";
inline constexpr char PdfOwnerPasswordCaption[] = "PDFの権限パスワード";
inline constexpr char PdfOwnerPasswordLabel[] = "%1 は権限パスワードで変更が制限されています。\n押印するには権限パスワードを入力してください：";
inline constexpr char PdfWrongOwnerPassword[] = "%1 の権限パスワードが違います。\nもう一度入力してください：";
// %1 stands for the file's name, %2 for the reason.
inline constexpr char PdfNotOpened[] = "%1 を開けません。\n%2";
// Said in the window when the preview could not draw the page.
inline constexpr char PdfPageNotShown[] = "このページは表示できません（PDFの内容を読み取れませんでした）。\n印影の位置は数値で指定して保存できます。";
// %1 stands for the file's name, %2 for the reason.
inline constexpr char PdfStampFailed[] = "%1 に押印できません。\n%2";

// clang-format on

} // namespace sealora::text
