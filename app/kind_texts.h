#pragma once

// The menu texts of the seal kinds, exactly as the user sees them.

namespace sealora::text {

// clang-format off

inline constexpr char KindMenu[] = "印の種類";
inline constexpr char KindSquare[] = "角印";
inline constexpr char KindRound[] = "丸印";
inline constexpr char KindDate[] = "日付印";
inline constexpr char RoundDesignerItem[] = "丸印機能設定";
inline constexpr char DateDesignerItem[] = "日付印機能設定";

// clang-format on

} // namespace sealora::text
