#pragma once

// The choices of 電子署名して保存...: the key (a PKCS#12 file, or a
// certificate on a token or smart card as p11-kit lists it), the reason, the
// place, the level with its timestamp service, and the certification. The
// password or PIN is asked afterwards, each time, by AskKeySecret.

#include "signing.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace sealora {
class Dialogs;
}

namespace sealora::pdfwindow {

class SignDialog : public QDialog {
public:
    // `listTokens` is asked the first time the token list is wanted; it
    // throws PdfStampError when the tokens cannot be listed.
    SignDialog(QWidget* parent, Dialogs& dialogs, const SignChoice& last,
               std::function<QList<TokenEntry>()> listTokens);

    SignChoice choice() const;
    // The chosen token certificate, when the key is one.
    std::optional<TokenEntry> token() const;

    void accept() override;

private:
    void ShowTokens();
    void UpdateEnabled();

    Dialogs& dialogs_;
    std::function<QList<TokenEntry>()> listTokens_;
    QList<TokenEntry> tokens_;
    bool listed_ = false;
    QString lastTokenUri_;

    QRadioButton* fileChoice_ = nullptr;
    QRadioButton* tokenChoice_ = nullptr;
    QLineEdit* file_ = nullptr;
    QTreeWidget* tokenList_ = nullptr;
    QLabel* tokenStatus_ = nullptr;
    QComboBox* reason_ = nullptr;
    QLineEdit* location_ = nullptr;
    QComboBox* level_ = nullptr;
    QLineEdit* tsaUrl_ = nullptr;
    QCheckBox* certify_ = nullptr;
    QLabel* problem_ = nullptr;
};

// The prompt for the key's password (a file) or PIN (a token), naming the
// key and saying what the token reports of its PIN; nullopt when the user
// gave up. The prompt's own copies are overwritten before it goes.
std::optional<QByteArray> AskKeySecret(QWidget* parent, const SignChoice& choice,
                                       const std::optional<TokenEntry>& token);

} // namespace sealora::pdfwindow
