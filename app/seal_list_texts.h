#pragma once

// The texts of the 印の切り替え list: the menu item, its window and the
// boxes it shows.

namespace sealora::text {

// clang-format off

inline constexpr char SealListItem[] = "印の切り替え...";
inline constexpr char SealListCaption[] = "印の切り替え";
inline constexpr char SealListHint[] = "クリックした印に切り替えます。";
// %1 stands for the folder.
inline constexpr char SealListFolderLabel[] = "ﾌｫﾙﾀﾞ：%1";
inline constexpr char SealListEmpty[] =
    "一覧に印がありません。\r「今の印を一覧に保存...」で今の印を加えて下さい。";
inline constexpr char SealListSave[] = "今の印を一覧に保存...";
inline constexpr char SealListChangeFolder[] = "ﾌｫﾙﾀﾞ変更...";
inline constexpr char SealListClose[] = "閉じる";
inline constexpr char SealListGuarded[] = "（ﾊﾟｽﾜｰﾄﾞ付き）";
inline constexpr char SealListFolderCaption[] = "印の一覧のﾌｫﾙﾀﾞ";
// %1 stands for the folder.
inline constexpr char SealListFolderUnmade[] = "印の一覧のﾌｫﾙﾀﾞを作れません。\r%1";
// The name proposed for a 日付印, whose text changes every day.
inline constexpr char SealListDateName[] = "日付印";

// clang-format on

} // namespace sealora::text
