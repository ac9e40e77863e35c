/*
 * Lets the user pick the key, reason, place, level and timestamp service of a signature, and
 * prompts separately for the key's password or PIN. The constructor builds the widgets, fills them
 * from the previous choice and only then connects the signals. From there UpdateEnabled follows
 * the radio buttons and the level, and calls ShowTokens the first time the token side is chosen.
 * The widgets hold the state: choice() and token() read them afresh on each call, and accept()
 * closes the dialog only when what they give passes its checks. AskKeySecret takes a finished
 * choice and its token and depends on nothing else in the dialog.
 */
#include "sign_dialog.h"

#include "dialogs.h"
#include "secret_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sealora::pdfwindow {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Suggestions only: the box is editable, and choice() takes whatever text stands in it.
const char* const Reasons[] = {"承認", "請求書発行", "受領"};
// In the order of SignLevel, because the row number is cast to the enum and back: row 1 is
// Timestamped. A new level has to be put at the same place in both.
const char* const Levels[] = {"署名のみ", "タイムスタンプ付き", "長期検証 (LTV)"};

QString Display(const TokenEntry& token) {
    return token.commonName.isEmpty() ? token.tokenLabel : token.commonName;
}

} // namespace

// `listTokens` may be called before the constructor returns: when the last key was on a token, the
// UpdateEnabled at the end already lists the tokens.
SignDialog::SignDialog(QWidget* parent, Dialogs& dialogs, const SignChoice& last,
                       std::function<QList<TokenEntry>()> listTokens)
    : QDialog(parent), dialogs_(dialogs), listTokens_(std::move(listTokens)) {
    setObjectName(QStringLiteral("SignDialog"));
    setWindowTitle(T("電子署名して保存"));
    auto* layout = new QVBoxLayout(this);

    auto* keyBox = new QVBoxLayout;
    fileChoice_ = new QRadioButton(T("PKCS#12 ファイル（.p12 / .pfx）"), this);
    fileChoice_->setObjectName(QStringLiteral("SignKeyIsFile"));
    keyBox->addWidget(fileChoice_);
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("SignKeyFile"));
    auto* browse = new QPushButton(T("参照..."), this);
    browse->setObjectName(QStringLiteral("SignKeyBrowse"));
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);
    keyBox->addLayout(fileRow);
    tokenChoice_ = new QRadioButton(T("トークン・IC カードの証明書"), this);
    tokenChoice_->setObjectName(QStringLiteral("SignKeyIsToken"));
    keyBox->addWidget(tokenChoice_);
    tokenList_ = new QTreeWidget(this);
    tokenList_->setObjectName(QStringLiteral("SignTokens"));
    tokenList_->setHeaderLabels({T("名前"), T("組織"), T("有効期限")});
    tokenList_->setRootIsDecorated(false);
    tokenList_->setMinimumHeight(70);
    tokenList_->setMaximumHeight(120);
    tokenList_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    keyBox->addWidget(tokenList_);
    tokenStatus_ = new QLabel(this);
    tokenStatus_->setObjectName(QStringLiteral("SignTokenStatus"));
    tokenStatus_->setWordWrap(true);
    tokenStatus_->hide();
    keyBox->addWidget(tokenStatus_);

    auto* form = new QFormLayout;
    form->addRow(T("署名に使う鍵:"), keyBox);
    reason_ = new QComboBox(this);
    reason_->setObjectName(QStringLiteral("SignReason"));
    reason_->setEditable(true);
    for (const char* reason : Reasons)
        reason_->addItem(T(reason));
    form->addRow(T("署名理由:"), reason_);
    location_ = new QLineEdit(this);
    location_->setObjectName(QStringLiteral("SignLocation"));
    form->addRow(T("場所:"), location_);
    level_ = new QComboBox(this);
    level_->setObjectName(QStringLiteral("SignLevel"));
    for (const char* level : Levels)
        level_->addItem(T(level));
    form->addRow(T("署名の種類:"), level_);
    tsaUrl_ = new QLineEdit(this);
    tsaUrl_->setObjectName(QStringLiteral("SignTimestampUrl"));
    tsaUrl_->setPlaceholderText(QStringLiteral("https://"));
    form->addRow(T("タイムスタンプサービスの URL:"), tsaUrl_);
    layout->addLayout(form);
    certify_ = new QCheckBox(T("文書を認証する（この後は署名だけを許可）"), this);
    certify_->setObjectName(QStringLiteral("SignCertify"));
    layout->addWidget(certify_);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("SignProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("SignOk"));
    buttons->addButton(T("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // What was used last time, the password or PIN never among it.
    if (last.onToken())
        lastTokenUri_ = last.key;
    else
        file_->setText(last.key);
    (last.onToken() ? tokenChoice_ : fileChoice_)->setChecked(true);
    // An empty reason leaves the first suggestion, 承認, which the box selected when it was filled.
    if (!last.reason.isEmpty())
        reason_->setEditText(last.reason);
    level_->setCurrentIndex(int(last.level));
    tsaUrl_->setText(last.tsaUrl);

    connect(buttons, &QDialogButtonBox::accepted, this, &SignDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        Dialogs::FileRequest ask;
        ask.caption = T("署名に使う鍵のファイル");
        ask.filter = T("PKCS#12 ファイル (*.p12 *.pfx *.P12 *.PFX)");
        // The file dialog opens in the folder of the path now in the field; with an empty field
        // the request's own default stands.
        if (!file_->text().isEmpty())
            ask.folder = QFileInfo(file_->text()).absolutePath();
        // A cancelled dialog changes nothing. The browse button stays enabled on the token side
        // too, so a picked file also has to switch the choice back to the file.
        if (const auto chosen = dialogs_.GetOpenFileName(this, ask); chosen && !chosen->isEmpty()) {
            file_->setText(*chosen);
            fileChoice_->setChecked(true);
        }
    });
    // The two radio buttons share a parent and so exclude each other; watching one of them catches
    // a change in either direction.
    connect(tokenChoice_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(level_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    // The fields were filled before the signals were connected, so the first enabled state has to
    // be set by hand.
    UpdateEnabled();
}

void SignDialog::UpdateEnabled() {
    const bool token = tokenChoice_->isChecked();
    file_->setEnabled(!token);
    tokenList_->setEnabled(token);
    // Disabling the field keeps its text, and choice() still returns it, so a service typed
    // earlier survives a signature without a timestamp.
    tsaUrl_->setEnabled(level_->currentIndex() != int(SignLevel::SignatureOnly));
    if (token && !listed_)
        ShowTokens();
}

// The tokens are listed once, when first wanted: p11-kit loads every
// module it is configured with, which takes a moment.
void SignDialog::ShowTokens() {
    // Set before the call, so that an empty or failed listing is not repeated each time the user
    // switches back to the token side. A token plugged in later appears when the dialog is opened
    // anew.
    listed_ = true;
    QString status;
    try {
        // Without a lister the list is empty and the status says that no token was found. If the
        // call throws, the assignment does not happen and tokens_ stays empty, so the loop below
        // adds no rows.
        tokens_ = listTokens_ ? listTokens_() : QList<TokenEntry>();
        if (tokens_.isEmpty())
            status = T("証明書の入ったトークン・IC カードが見つかりません。");
    } catch (const pdf::PdfStampError& error) {
        status = T("トークンの一覧を取得できません: %1").arg(error.message());
    }
    // Rows go in the order of tokens_, and token() uses the row number as the index into it.
    // Sorting or filtering the tree alone would make it return another certificate than the one
    // shown.
    for (const TokenEntry& token : tokens_) {
        auto* item = new QTreeWidgetItem(
            tokenList_, {Display(token), token.organization,
                         token.notAfter.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"))});
        item->setToolTip(0, token.tokenLabel);
        // Preselects the certificate used last time. If it is not among the tokens now, the first
        // row is taken instead, so a non-empty list starts with a selection.
        if (token.uri == lastTokenUri_)
            tokenList_->setCurrentItem(item);
    }
    if (!tokenList_->currentItem() && tokenList_->topLevelItemCount() > 0)
        tokenList_->setCurrentItem(tokenList_->topLevelItem(0));
    tokenStatus_->setText(status);
    tokenStatus_->setVisible(!status.isEmpty());
}

// nullopt on the file side, and also on the token side when no row is current: indexOfTopLevelItem
// gives -1 for a null item.
std::optional<TokenEntry> SignDialog::token() const {
    if (!tokenChoice_->isChecked())
        return std::nullopt;
    const int row = tokenList_->indexOfTopLevelItem(tokenList_->currentItem());
    if (row < 0 || row >= tokens_.size())
        return std::nullopt;
    return tokens_[row];
}

// On the token side without a selected row the key stays empty, which ChoiceProblem reports as no
// key chosen. Nothing else in the result tells file from token: SignChoice::onToken() goes by the
// start of the key.
SignChoice SignDialog::choice() const {
    SignChoice choice;
    if (tokenChoice_->isChecked()) {
        if (const auto chosen = token())
            choice.key = chosen->uri;
    } else {
        choice.key = file_->text().trimmed();
    }
    choice.reason = reason_->currentText().trimmed();
    choice.location = location_->text().trimmed();
    // A box without a current row gives -1, which becomes 0 (SignatureOnly); the upper end is 2,
    // the last level.
    choice.level = SignLevel(std::clamp(level_->currentIndex(), 0, SignLevelCount - 1));
    choice.tsaUrl = tsaUrl_->text().trimmed();
    choice.certify = certify_->isChecked();
    return choice;
}

// Checks from the general to the particular and shows the first problem found, leaving the dialog
// open. ChoiceProblem runs without touching the disk, so whether the key file exists is looked up
// here.
void SignDialog::accept() {
    QString problem = ChoiceProblem(choice());
    if (problem.isEmpty() && !tokenChoice_->isChecked() && !QFileInfo(choice().key).isFile())
        problem = T("鍵のファイルが見つかりません。");
    // A locked PIN is stopped here, before AskKeySecret would ask for a PIN the token cannot
    // accept.
    if (problem.isEmpty())
        if (const auto chosen = token(); chosen && chosen->pinLocked)
            problem = T("このトークンは PIN がロックされています。ロックを解除してください。");
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        QDialog::accept();
}

std::optional<QByteArray> AskKeySecret(QWidget* parent, const SignChoice& choice,
                                       const std::optional<TokenEntry>& token) {
    QString label;
    if (choice.onToken()) {
        // Without a token entry the pkcs11: URI itself names the key.
        const QString name = token ? Display(*token) : choice.key;
        label = T("「%1」（トークン・IC カード）の PIN を入力してください。").arg(name);
        // The final try is tested first, because a token may report it together with the low count
        // and only the stronger warning should show.
        if (token && token->pinFinalTry)
            label += u'\n' + T("最後の 1 回です。間違えるとロックされます。");
        else if (token && token->pinCountLow)
            label += u'\n' + T("残り回数が少なくなっています。");
    } else {
        label = T("鍵のファイル「%1」のパスワードを入力してください。")
                    .arg(QFileInfo(choice.key).fileName());
    }
    QInputDialog prompt(parent);
    prompt.setObjectName(QStringLiteral("SignPasswordDialog"));
    prompt.setWindowTitle(T(choice.onToken() ? "PIN の入力" : "パスワードの入力"));
    prompt.setLabelText(label);
    prompt.setTextEchoMode(QLineEdit::Password);
    prompt.setOkButtonText(QStringLiteral("OK"));
    prompt.setCancelButtonText(T("キャンセル"));
    const bool given = prompt.exec() == QDialog::Accepted;
    // Stays nullopt when the prompt is cancelled. OK on an empty field gives an empty value
    // instead, so a caller can tell a key without a password from a user who gave up.
    std::optional<QByteArray> secret;
    QString typed = prompt.textValue();
    if (given)
        secret = typed.toUtf8();
    WipeText(typed);
    if (auto* line = prompt.findChild<QLineEdit*>()) {
        QString shown = line->text();
        WipeText(shown);
        line->clear();
    }
    return secret;
}

} // namespace sealora::pdfwindow
