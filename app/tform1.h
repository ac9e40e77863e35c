#pragma once

#include "press.h"
#include "seal_export.h"
#include "seal_kinds.h"
#include "settings_host.h"
#include "widgets.h"

#include <QImage>
#include <QMainWindow>

#include <optional>

class QAction;
class QMenu;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QPushButton;

namespace sealora {

// The main window: the seal in its drawing box, the stamp and exit buttons,
// and the two menus every other command is reached from. It is also the
// settings routines' host: their window geometry is this window's outer
// (frame) geometry.
class TForm1 : public QMainWindow, public SettingsHost {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as on the form.
    QWidget* Panel1 = nullptr;
    PaintBox* PaintBox1 = nullptr;
    BevelPanel* Panel6 = nullptr;
    EllipseShape* Shape1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button1 = nullptr;
    // 理由 for the ledger, between the seal and the buttons; there only
    // while the ledger is on. Its text stays for the next presses.
    QLineEdit* ReasonEdit = nullptr;
    QMenu* File1 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* SealListAction = nullptr; // 印の切り替え...
    QAction* SaveImageAction = nullptr; // 画像として保存...
    QAction* StampPdfAction = nullptr;  // PDFに押印...
    QAction* LedgerWindowAction = nullptr; // 押印記録...
    QAction* Exit1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* N22 = nullptr;
    QAction* N6 = nullptr;
    QAction* N15 = nullptr;
    QAction* TransparentStampAction = nullptr;    // 透過で押印
    QAction* HighResolutionStampAction = nullptr; // 高画質で押印（300dpi）
    QAction* SealLedgerAction = nullptr;          // 押印記録
    QMenu* SealKindMenu = nullptr;                // 印の種類
    QAction* SquareKindAction = nullptr;
    QAction* RoundKindAction = nullptr;
    QAction* DateKindAction = nullptr;
    QAction* RoundDesignerAction = nullptr; // 丸印機能設定
    QAction* DateDesignerAction = nullptr;  // 日付印機能設定
    QAction* UsageAction = nullptr;               // 使い方
    QAction* Help1 = nullptr;

    // The preparation before the first showing: program folder, lamp,
    // settings, check mark, layout and, when the start-up check is on, the
    // password prompt. False when the prompt's Cancel ended the program; the
    // window must then not be shown.
    bool FormShow();

    // Makes the window topmost with a title bar without buttons.
    void FormCreate();

    void FormResize();
    void PaintBox1Paint(QPainter& painter);
    // Draws CurrentSeal in the drawing box's coordinates, one seal pixel per
    // screen pixel, leaving the background to Panel1.
    void PaintSeal(QPainter& painter);
    void Button1Click();
    void Exit1Click();
    void N22Click();
    void N6Click();
    void BitBtn1Click();
    void N15Click();
    void Help1Click();
    void UsageClick();
    void N7Click();
    void N8Click();
    // 印の切り替え...: the list of saved seals; the one clicked is loaded
    // as N8 loads a file.
    void SealListClick();
    // N8's steps after its dialog: copy the chosen file over STAMP.INI,
    // reload, ask for its password when its check is on, lay out. The
    // list's folder stays as it was.
    void LoadNamedCopy(const QString& chosen);
    // N7's steps after its dialog: the .STP name, the overwrite question,
    // the copy of STAMP.INI. The file written, or an empty text.
    QString SaveNamedCopy(const QString& chosen);
    // 今の印を一覧に保存...: N7's save, its dialog opened in the list's
    // folder (made first) with the seal's text as the name. True when a
    // file was written.
    bool SaveCurrentToList(const QString& folder);
    // The seal-image commands: save as an image file, and the two stamp
    // options (ink only, 300 dpi), which live in ProgramOptions like the
    // guide flag and reach the file at the next SaveSettings.
    void SaveImageClick();
    void TransparentStampClick();
    void HighResolutionStampClick();
    // 印の種類: the kind the window shows and the stamp copies, saved at
    // once like the two stamp options.
    void KindClick(SealKind kind);
    void BuildKindMenu();
    // 丸印機能設定 and 日付印機能設定: the kind's designer; after its OK the
    // window shows the new seal.
    void KindDesignerClick(SealKind kind);
    // 押印記録: the ledger's switch, saved at once like the stamp options;
    // 押印記録...: the ledger's window.
    void SealLedgerClick();
    void LedgerWindowClick();
    // Appends a press to the ledger when it is on, with the 理由 typed; a
    // line that cannot be written is said in a box, the press stands.
    void RecordPress(ledger::Press press);
    // PDFに押印...: asks for a PDF and opens the PDF window on it.
    void StampPdfClick();
    // Opens the PDF window on `paths` (at least one) with the current seal,
    // also for PDFs dropped on the window. The window, or nullptr when it
    // did not open.
    QWidget* OpenPdfWindow(const QStringList& paths);

    void LayoutSealBox();
    void FitMainWindow();

    // Sets N15's check mark from ShowGuideMessage (and TransparentStampAction's and
    // HighResolutionStampAction's from the stamp options, which are loaded at the same moments).
    void SetGuideCheckMark();

    // The seal of the chosen kind as the stamp draws it now: a 日付印
    // without a fixed date shows today.
    static SealToDraw CurrentSealToDraw();

    // True until the geometry the settings applied before the first paint
    // has been applied with the window manager's frame measured.
    bool GeometryPending() const { return geometryPending_; }

    // True once the password prompt's Cancel has ended the program.
    bool IsEnding() const { return ending_; }

    // The session is ending or the program was told to stop (SIGTERM and
    // the like): the geometry is stored as at 終了, without a message box
    // nobody could answer, and every event loop is left, so that main goes
    // on to hand the stamp to the clipboard keeper.
    void EndSession();

    // The program's exit status when FormShow ended it: 0 after the prompt's
    // ｷｬﾝｾﾙ, 1 when the stored password cannot be checked.
    int ExitStatus() const { return exitStatus_; }

    // The image of the last stamp (null before the first), which the program
    // hands to the clipboard keeper at exit.
    const QImage& LastStamp() const { return lastStamp_; }

    // SettingsHost
    int windowLeft() const override;
    int windowTop() const override;
    int windowWidth() const override;
    int windowHeight() const override;
    void setWindowLeft(int left) override;
    void setWindowTop(int top) override;
    void setWindowWidth(int width) override;
    void setWindowHeight(int height) override;
    void showMessage(const QString& text) override;

signals:
    // Sent once, right after the window's first frame. What no first frame
    // needs (the window icon, Qt's translations) is set up from here, so
    // that it does not delay the window.
    void firstFrameShown();

protected:
    // A close that did not come through 終了 (the ✕ a window manager puts on
    // the title bar) stores the geometry too.
    void closeEvent(QCloseEvent* event) override;
    // A PDF dropped on the window opens the PDF window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildClientArea();
    // Shows the 理由 box while the ledger is on, and fits the window to it.
    void UpdateReasonBar();
    // The exit command: store the geometry, then close. False (window still
    // open) when the geometry could not be stored and the user chose not to
    // quit without it.
    bool ExitCommand();
    // Stores the geometry for 終了 or a close. When it cannot be stored, the
    // error is shown and the user is asked whether to quit without it; true
    // when the program may end.
    bool SaveGeometryForExit();
    // True when STAMP.INI could not be read and is kept from every write.
    static bool SettingsFileSetAside();
    // The password prompt, modally; on its Cancel the geometry is stored and
    // the program ends. True when the right password was given.
    bool RunPasswordPrompt();
    // Calls LoadSettings, showing its error. True when it completed, also
    // after values it could not read were given their defaults and named.
    bool ReloadSettings();
    void BeginPendingGeometry();
    void ApplyPendingGeometry();
    // What the window manager's frame adds to the window's own size.
    QSize FrameExtent() const;
    qreal PixelRatio() const;
    // The outer size in the window's own (logical) pixels; the settings hold
    // it in screen pixels, as the seal box is measured.
    int OuterWidth() const;
    int OuterHeight() const;
    int ToStoredSize(int logical) const;
    int FromStoredSize(int stored) const;

    bool ending_ = false;
    int exitStatus_ = 0;
    QImage lastStamp_;
    // The outer geometry the settings applied before the window manager's
    // frame could be measured (see the SettingsHost part of tform1.cpp).
    QRect pendingOuter_;
    bool geometryPending_ = false;
    // The position the settings asked for last, before it was brought onto
    // the desktop; placed again whenever they change the size.
    std::optional<int> wantedLeft_;
    std::optional<int> wantedTop_;
    bool firstPaintDone_ = false;
    bool firstFrameSignalled_ = false;
    void SignalFirstFrame();
};

} // namespace sealora
