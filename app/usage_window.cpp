/*
 * Puts the usage text together as one HTML string and shows it in a modal dialog with a close
 * button. UsageWindowText appends headings, paragraphs and list items in the order the reader sees
 * them, and takes the menu paths from the shared caption constants, so a renamed menu entry is
 * renamed here too. The dialog's constructor calls it once and hands the result to the text
 * browser, which shows it unchanged for as long as the window lives.
 */
#include "usage_window.h"

#include "button_keys.h"
#include "export_texts.h"
#include "kind_texts.h"
#include "ledger_texts.h"
#include "pdf_texts.h"
#include "qt_dialogs.h"
#include "seal_list_texts.h"
#include "seal_settings.h"
#include "window_texts.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace sealora {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// 「ﾂｰﾙ」→「角印機能設定」 from the menu texts themselves.
QString Path(const char* menu, const char* item) {
    // Both names go in with one arg call, which fills the places in a single pass, so a percent
    // sign inside a caption is not taken for another place.
    return QStringLiteral("「%1」→「%2」").arg(T(menu), T(item));
}

} // namespace

QString UsageWindowText() {
    QString html;
    // The three lambdas share html by reference, so the order of the calls is the order on the
    // page. They insert their text as it is, tags included; a value that may hold < or & has to be
    // escaped before it gets here.
    const auto heading = [&html](const QString& text) {
        html += QStringLiteral("<h3>■ %1</h3>").arg(text);
    };
    const auto paragraph = [&html](const QString& text) {
        html += QStringLiteral("<p>%1</p>").arg(text);
    };
    // Writes the list entry alone: the caller opens the ul before the first call and closes it
    // after the last.
    const auto item = [&html](const QString& name, const QString& text) {
        html += QStringLiteral("<li><b>%1</b>：%2</li>").arg(name, text);
    };

    heading(QStringLiteral("はじめての印"));
    paragraph(QStringLiteral("最初に表示されるのは、文字のない既定の印（小さな赤い四角）です。"
                             "印は次の手順で作ります。"));
    html += QStringLiteral("<ol>");
    // The steps are written without item, which would put a bold name and a colon in front. The
    // browser numbers them from the ol, so their order here is their number.
    html += QStringLiteral("<li>%1を開きます。</li>").arg(Path(text::ToolMenu, text::DesignerItem));
    html += QStringLiteral(
        "<li>下の「印の文字」に印の文字全体（例：株式会社見本商事之印）を入力すると、"
        "右の列から左へ、各列の上から下へ、ます目に入ります。"
        "ます目をクリックして一文字ずつ入力することもできます。</li>");
    html += QStringLiteral(
        "<li>「角印大きさ」の▲で印を大きくし（印刷したときの大きさが mm で表示されます）、"
        "「フォントサイズ」で文字の大きさを合わせて、「OK」を押します。</li>");
    html += QStringLiteral("</ol>");
    paragraph(QStringLiteral("見本から始めるときは、%1で /usr/share/sealora/examples の見本を"
                             "読み込みます。今の設定は置き換わるので、残したいときは先に%2で"
                             "保存してください。")
                  .arg(Path(text::FileMenu, text::LoadCopyItem),
                       Path(text::FileMenu, text::SaveCopyItem)));
    // The first place takes a whole path that brings its own brackets, the second a bare caption,
    // which is why the sentence itself has brackets around %2.
    paragraph(QStringLiteral("社印、代表者印、認印など、いくつもの印を使い分けるときは、%1の一覧に"
                             "「%2」で印を加えておくと、クリック一つで切り替えられます。")
                  .arg(Path(text::FileMenu, text::SealListItem), T(text::SealListSave)));

    heading(QStringLiteral("押印"));
    paragraph(QStringLiteral(
        "「押印」を押すと、印影が画像としてクリップボードに入ります。画像は印の描画枠そのもの"
        "（外枠とその周りの余白）です。ワープロや表計算ソフトで [Ctrl]+[V] を押して貼り付けます。"
        "Sealora を終了しても、ほかのプログラムがクリップボードを使うまで印影は残ります。"));
    paragraph(QStringLiteral("LibreOffice では、貼り付けた画像を右クリックして「折り返し」→"
                             "「背景に」を選ぶと、印の下の文字が見えます。%1で印を PNG・SVG・PDF "
                             "のファイルとして保存することもできます。")
                  .arg(Path(text::FileMenu, text::SaveImageItem)));

    heading(QStringLiteral("PDFに押印"));
    paragraph(
        QStringLiteral(
            "%1で PDF を開くか、PDF をこのウィンドウにドロップします。印をドラッグするか"
            "矢印キー（0.5 mm、[Shift] を押しながらで 5 mm）で動かし、押すページ"
            "（このページ・最初・最後・すべて・範囲）を選んで「保存」を押すと、元の PDF の隣に"
            "「名前_押印.pdf」ができます。位置は「基準の角」（右上・左上・右下・左下）から"
            "の距離で、大きさの違うページでも同じ角から測ります。[Ctrl]+ホイールでページを"
            "拡大・縮小できます。パスワード付きの PDF はパスワードを聞き、保護したまま保存します。"
            "変更が制限された PDF は、保存のときに権限パスワードを聞きます。")
            .arg(Path(text::FileMenu, text::PdfStampItem)));
    // The captions quoted in this paragraph are written out, unlike the menu paths, so a renamed
    // one must be changed here by hand.
    paragraph(QStringLiteral(
        "PDF のウィンドウの「印を追加」で、今の設定の角印・丸印・日付印や保存した印（.STP）を"
        "加えると、一度の保存でいくつもの印を押せます。「押印する印」で選んだ印ごとに位置と"
        "ページを決めます。「契印（ページの継ぎ目）」は、続くページの継ぎ目にまたがって印を"
        "押します（端・奇数ページだけ・端に沿った位置・前のページに掛かる割合）。いくつもの "
        "PDF をまとめてドロップすると「前のファイル」「次のファイル」で切り替えられ、"
        "「すべて保存」でファイルごとに保存して、その結果を一行ずつ示します。"
        "「電子署名して保存...」は、置いている印を外観にして PDF に電子署名します"
        "（鍵のパスワードか PIN は毎回たずねます）。署名のある PDF では、署名の一覧と"
        "有効・無効を示し、ページ上の署名の印を枠で囲みます。"));

    heading(QStringLiteral("「%1」のスイッチと設定").arg(T(text::ToolMenu)));
    html += QStringLiteral("<ul>");
    item(T(text::GuideItem), QStringLiteral("押印のたびに、貼り付け方のガイドを表示します。"));
    item(T(text::TransparentStampItem),
         QStringLiteral("背景を透明にして、印の部分だけをコピーします。"));
    item(T(text::FineStampItem),
         QStringLiteral("印刷したときの大きさはそのままに、300dpi の画像をコピーします。"));
    // Places 1 to 3 are the kinds and 4 and 5 the two designer entries. The arguments are matched
    // by position, so a kind added in front shifts the numbers after it.
    item(T(text::KindMenu), QStringLiteral("%1・%2・%3を切り替えます。%4と%5でそれぞれを"
                                           "作ります。")
                                .arg(T(text::KindSquare), T(text::KindRound), T(text::KindDate),
                                     T(text::RoundDesignerItem), T(text::DateDesignerItem)));
    item(T(text::LedgerSwitchItem),
         QStringLiteral("押印・画像の保存・PDFへの押印のたびに、日時・種類・ファイル・理由・利用者を"
                        "押印記録（印章使用簿）に残します。入れると印の下に「%1」の欄が出ます"
                        "（空のままでも押印できます）。記録は%2で見られ、CSV にも書き出せます。")
             .arg(T(text::LedgerReasonPlaceholder), Path(text::FileMenu, text::LedgerWindowItem)));
    // Shows the initial password, not the one now set. It is escaped because it goes into HTML:
    // a<b would otherwise open a tag, and becomes a&lt;b. Passing both values in one arg call also
    // keeps a password that contains %2 intact, where a second, chained call would replace that
    // part with the menu name.
    item(T(text::PasswordItem),
         QStringLiteral("起動時のパスワードを変えます（初期値は「%1」）。パスワードを聞くかどうかは"
                        "%2の「起動時ﾊﾟｽﾜｰﾄﾞ確認する」で決めます。")
             .arg(InitialPassword().toHtmlEscaped(), T(text::DesignerItem)));
    html += QStringLiteral("</ul>");
    paragraph(
        QStringLiteral("設定はすべて STAMP.INI（ふつうは ~/.config/sealora/ の中）にあります。"
                       "詳しくは man sealora をご覧ください。"));
    return html;
}

UsageWindow::UsageWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UsageWindow"));
    setWindowTitle(T(text::UsageItem));
    setModal(true);
    resize(560, 520);

    Text = new QTextBrowser(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setHtml(UsageWindowText());
    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the browser all the extra height when the window grows, while the
    // button keeps its own height at the right edge.
    layout->addWidget(Text, 1);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    PressFocusedButtonOnEnter(*this);
}

void UsageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done on each show, after the base class has handled the event.
    CentreOnScreen(*this);
}

} // namespace sealora
