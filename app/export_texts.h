/*
 * Holds the wording for saving the seal as PNG, SVG or PDF and for the stamp options, as narrow
 * strings with Japanese characters that have to be decoded with the source's encoding before
 * display. Being inline, each has one definition however many files include it.
 */
#pragma once

// The texts of the seal-image commands: the menu items and the save dialog.

namespace sealora::text {

// clang-format off

inline constexpr char SaveImageItem[] = "画像として保存...";
inline constexpr char TransparentStampItem[] = "透過で押印";
inline constexpr char FineStampItem[] = "高画質で押印（300dpi）";

inline constexpr char ExportCaption[] = "画像として保存";
inline constexpr char ExportFormatLabel[] = "保存形式：";
inline constexpr char ExportPng[] = "PNG画像";
inline constexpr char ExportSvg[] = "SVG（ベクター形式）";
inline constexpr char ExportPdf[] = "PDF（ベクター形式）";
inline constexpr char ExportResolutionLabel[] = "解像度：";
inline constexpr char ExportDpi96[] = "96dpi（画面と同じ）";
inline constexpr char ExportDpi300[] = "300dpi（印刷用）";
inline constexpr char ExportDpi600[] = "600dpi（高精細印刷用）";
inline constexpr char ExportTransparent[] = "背景を透過する";
inline constexpr char ExportVectorNote[] = "※SVG・PDFは背景なし（印影のみ）で保存されます。";
inline constexpr char ExportOk[] = "保存...";
inline constexpr char ExportCancel[] = "ｷｬﾝｾﾙ";
// Qt's file dialogs read the patterns between the ASCII parentheses, so those must stay half-width
// and `*.png` intact when the wording changes.
inline constexpr char ExportPngFilter[] = "PNG画像 (*.png)";
inline constexpr char ExportSvgFilter[] = "SVG画像 (*.svg)";
inline constexpr char ExportPdfFilter[] = "PDFファイル (*.pdf)";
inline constexpr char ExportDefaultName[] = "印影";
inline constexpr char ExportTooLarge[] = "印影が大きすぎるため、この解像度では保存できません。";

// clang-format on

} // namespace sealora::text
