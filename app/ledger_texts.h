#pragma once

// The seal ledger's menu items, window and messages, as the user sees them.

namespace sealora::text {

// clang-format off

inline constexpr char LedgerSwitchItem[] = "押印記録";
inline constexpr char LedgerWindowItem[] = "押印記録...";
inline constexpr char LedgerWindowCaption[] = "押印記録";
inline constexpr char LedgerReasonPlaceholder[] = "理由（任意）";
inline constexpr char LedgerFrom[] = "期間：";
inline constexpr char LedgerTo[] = "～";
inline constexpr char LedgerKind[] = "種類：";
inline constexpr char LedgerAllKinds[] = "すべて";
inline constexpr char LedgerExport[] = "CSVに書き出す...";
inline constexpr char LedgerExportCaption[] = "押印記録をCSVに書き出す";
inline constexpr char LedgerExportFilter[] = "CSVファイル (*.csv)";
inline constexpr char LedgerExportName[] = "押印記録.csv";
inline constexpr char LedgerClose[] = "閉じる";
// %1 the number of entries.
inline constexpr char LedgerWhole[] = "記録は %1 件、改ざんは見つかりません。";
// %1 the break as Break::message() says it.
inline constexpr char LedgerBroken[] = "記録のつながりが切れています。%1";
// After a press whose line could not be written; %1 says why.
inline constexpr char LedgerNotWritten[] = "押印はしましたが、押印記録に書き込めませんでした。\r%1";

// clang-format on

} // namespace sealora::text
