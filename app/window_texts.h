#pragma once

// The captions, menu texts and messages of the windows, exactly as the user
// sees them. Half-width katakana, full-width forms and ideographic spaces
// (written \u3000) are deliberate.

namespace sealora::text {

// clang-format off

inline constexpr char MainCaption[] = "Sealora-Ⅴ（Ver3.0）";
inline constexpr char StampButton[] = "押印";
inline constexpr char ExitButton[] = "終了";
inline constexpr char FileMenu[] = "ﾌｧｲﾙ";
inline constexpr char SaveCopyItem[] = "設定ﾌｧｲﾙ保存(名前を付けて保存)";
inline constexpr char LoadCopyItem[] = "設定ﾌｧｲﾙ読み込み";
inline constexpr char ExitItem[] = "終了";
inline constexpr char ToolMenu[] = "ﾂｰﾙ";
inline constexpr char DesignerItem[] = "角印機能設定";
inline constexpr char PasswordItem[] = "ﾊﾟｽﾜｰﾄﾞ設定";
inline constexpr char GuideItem[] = "ｶﾞｲﾄﾞﾒｯｾｰｼﾞ";
inline constexpr char HelpItem[] = "ヘルプ";
// The usage window's item and caption, just before ヘルプ.
inline constexpr char UsageItem[] = "使い方";
inline constexpr char GuideCaption[] = "Sealo－Ⅳ\u3000押印ガイドメッセージ";
inline constexpr char GuideLabel1[] = "■クリップボードに印影を貼り付けました。";
inline constexpr char GuideLabel2[] =
    "■カーソルを押印する位置に合わせて、お使いのワープロソフトや表計算ソフトの";
inline constexpr char GuideLabel3[] =
    "\u3000「編集」「貼り付け」メニューを選択するか、[Ctrl]キーを押しながら[Ｖ]キーを";
inline constexpr char GuideLabel4[] = "\u3000押すと印影を貼り付けることができます。";
inline constexpr char GuideLabel5[] =
    "■貼り付けた印影を自由な位置に移動したり、透明化するにはワープロや表計算";
inline constexpr char GuideLabel6[] = "\u3000ソフトの機能を利用します。";
inline constexpr char GuideLabel10[] =
    "■エクセルやワードﾞに貼り付ける場合は、印影をクリックした後に「表示」・「ﾂｰﾙﾊﾞｰ」";
inline constexpr char GuideLabel7[] =
    "\u3000・「図」で、図のメニューボタンを表示し、｢ﾃｷｽﾄの折り返し」のﾄﾞﾛｯﾌﾟﾀﾞｳﾝﾒﾆｭｰの";
inline constexpr char GuideLabel8[] =
    "\u3000｢前面」を選択すると自由な位置に印影を移動でき、また図のメニューボタンの";
inline constexpr char GuideLabel9[] =
    "\u3000｢透明な色に設定」機能で印影を透明にすることができます。";
inline constexpr char GuideCheckBox[] = "今後このメッセージは表示しない。";
inline constexpr char GuideLabel11[] =
    "(★再表示するのは「ﾂｰﾙ｣ﾒﾆｭｰの「押印ｶﾞｲﾄﾞﾒｯｾｰｼﾞ」をｸﾘｯｸして下さい。)";
inline constexpr char GuideOk[] = "ＯＫ";
// %1 stands for the largest side of a stamp image in pixels.
inline constexpr char StampTooLarge[] =
    "印影が大きすぎるため押印できません。\r印影の縦横は%1ピクセル以下にして下さい。";
inline constexpr char HelpLine1[] =
    "\u3000\u3000\u3000\u3000\u3000\u3000■■■ \u3000Sealora－Ⅴ（角印） ■■■";
inline constexpr char HelpLine2[] =
    "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000(Ver3.0)2019.01.08";
inline constexpr char HelpLine3Start[] = "■Sealora－Ⅴ（以下本ソフトと言う）は";
inline constexpr char HelpLine3End[] = "が開発したソフトです。";
inline constexpr char HelpLine5[] = "■ツール「ガイドメッセージ」のメニューでチェックを入れて、「押印」ボタンを押すと、エクセルやワードなどでの具体的使い方を説明したガイドが表示されます。";
inline constexpr char SaveFilter[] = "日付印設定ﾌｧｲﾙ|*.STP";
inline constexpr char LoadFilter[] = "日付印ﾌｧｲﾙ|*.STP";
inline constexpr char OverwriteQuestion[] = "既にファイルが存在しますが、上書きしますか？";
inline constexpr char OverwriteCaption[] = "確認";
// After the error of a 終了 (or a close) whose geometry could not be stored.
inline constexpr char QuitWithoutGeometryQuestion[] =
    "ウィンドウの位置と大きさを保存できませんでした。\r保存せずに終了しますか？";
inline constexpr char QuitWithoutGeometryCaption[] = "確認";
inline constexpr char PromptCaption[] = "Sealora－Ⅳ";
inline constexpr char PromptLabel[] = "パスワード：";
inline constexpr char PromptOk[] = "ＯＫ";
inline constexpr char PromptCancel[] = "ｷｬﾝｾﾙ";
inline constexpr char PasswordDialogCaption[] = "ﾊﾟｽﾜｰﾄﾞ設定";
inline constexpr char OldPasswordLabel[] = "旧ﾊﾟｽﾜｰﾄﾞ：";
inline constexpr char NewPasswordLabel[] = "新ﾊﾟｽﾜｰﾄﾞ：";
inline constexpr char ConfirmPasswordLabel[] = "新ﾊﾟｽﾜｰﾄﾞ確認：";
// %1 stands for the initial password (a build setting).
inline constexpr char PasswordHintTemplate[] = "★旧ﾊﾟｽﾜｰﾄﾞの初期値は｢%1」です。";
inline constexpr char PasswordDialogOk[] = "OK";
inline constexpr char PasswordDialogCancel[] = "ｷｬﾝｾﾙ";
inline constexpr char PasswordDialogHelp[] = "ﾍﾙﾌﾟ";
inline constexpr char WrongPassword[] = "パスワードが違います";
inline constexpr char WrongOldPassword[] = "旧パスワードが違います。";
inline constexpr char EmptyNewPassword[] = "新パスワードを入力して下さい。";
inline constexpr char ConfirmationDiffers[] = "新パスワードを再確認して下さい。";
inline constexpr char PasswordHelpTemplate[] = "初期ﾊﾟｽﾜｰﾄﾞ(旧ﾊﾟｽﾜｰﾄﾞ)は、｢%1｣です。";

// The developer named in the third line of the help message.
inline constexpr char Developer[] = "Sealora開発チーム";

// clang-format on

} // namespace sealora::text
