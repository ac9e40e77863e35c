#include "tform1.h"

#include "button_keys.h"
#include "clipboard_keeper.h"
#include "command_rules.h"
#include "dialog_folder.h"
#include "dialogs.h"
#include "export_texts.h"
#include "handler_guard.h"
#include "kind_texts.h"
#include "ledger_texts.h"
#include "ledger_window.h"
#include "ini_document.h"
#include "password.h"
#include "pdf_texts.h"
#include "pdf_window_loader.h"
#include "qpainter_canvas.h"
#include "round_seals.h"
#include "program_folder.h"
#include "qt_dialogs.h"
#include "seal_export.h"
#include "seal_image.h"
#include "seal_list.h"
#include "seal_list_texts.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "tform12.h"
#include "tform13.h"
#include "tform14.h"
#include "tform3.h"
#include "tform5.h"
#include "tform9.h"
#include "tform_kinds.h"
#include "usage_window.h"
#include "window_texts.h"

#include <algorithm>
#include <cmath>
#include <QAction>
#include <QActionGroup>
#include <QDate>
#include <QApplication>
#include <QCloseEvent>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace sealora {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

constexpr int ButtonBarHeight = 39;
// The 理由 box's strip, while the ledger is on.
constexpr int ReasonBarHeight = 26;

// The client area below the menu bar: the drawing area above the button bar.
// It lays the two panels out itself, then lets the form react, so the form's
// resize handling always sees the panels at their new size.
class ClientArea : public QWidget {
public:
    ClientArea(QWidget* parent, std::function<void()> onResize, std::function<void()> onFirstPaint)
        : QWidget(parent), onResize_(std::move(onResize)), onFirstPaint_(std::move(onFirstPaint)) {}

    QWidget* top = nullptr;
    QWidget* middle = nullptr; // shown or hidden; no room taken while hidden
    QWidget* bottom = nullptr;

    int MiddleHeight() const { return middle && !middle->isHidden() ? ReasonBarHeight : 0; }
    void Relayout() { resizeEvent(nullptr); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width();
        const int h = height();
        const int m = MiddleHeight();
        if (top)
            top->setGeometry(0, 0, w, std::max(0, h - ButtonBarHeight - m));
        if (middle && m > 0)
            middle->setGeometry(2, h - ButtonBarHeight - m + 2, std::max(0, w - 4), m - 4);
        if (bottom)
            bottom->setGeometry(0, h - ButtonBarHeight, w, ButtonBarHeight);
        if (onResize_)
            onResize_();
    }
    void paintEvent(QPaintEvent*) override {
        if (!painted_) {
            painted_ = true;
            if (onFirstPaint_)
                onFirstPaint_();
        }
    }

private:
    std::function<void()> onResize_;
    std::function<void()> onFirstPaint_;
    bool painted_ = false;
};

// How much of the window a stored position must leave on the desktop, so
// that the user can still reach the window and drag it back.
constexpr int ReachablePart = 48;

// The desktop the window may be placed on: every screen's area without
// panels and docks. Empty when there is no screen at all.
QRect DesktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableVirtualGeometry() : QRect();
}

// A stored outer size as the window can take it: the default for a size that
// is no size at all, at least `minimum`, at most the desktop's extent. The
// result is small, so later sums cannot overflow.
int ShownSize(int stored, int fallback, int minimum, int available) {
    int size = stored > 0 ? stored : fallback;
    size = std::max(size, std::max(minimum, 1));
    if (available > 0)
        size = std::min(size, available);
    return size;
}

// A stored position along one axis of the desktop [begin, begin + length):
// the window (`extent` long) keeps ReachablePart of itself on the desktop;
// with `leadingEdgeVisible` (the top, where the title bar is) its first
// pixel stays on the desktop too. Computed in 64 bits: the stored value may
// be anything an int holds.
int ShownPosition(int stored, int extent, int begin, int length, bool leadingEdgeVisible) {
    if (length <= 0)
        return stored;
    const qint64 part = std::min(ReachablePart, std::max(extent, 1));
    const qint64 low = leadingEdgeVisible ? qint64(begin) : qint64(begin) - extent + part;
    const qint64 high = std::max(low, qint64(begin) + length - part);
    return int(std::clamp(qint64(stored), low, high));
}

QRect ToLogical(const QRect& device, qreal ratio) {
    if (ratio == 1.0)
        return device;
    return QRect(qRound(device.x() / ratio), qRound(device.y() / ratio),
                 qRound(device.width() / ratio), qRound(device.height() / ratio));
}

// The file dialogs open where the user last took or put a file (see
// DialogStartFolder), never in the hidden program folder, with the examples
// and the documents folder in the sidebar. A save dialog opens only where
// the file can be written (not in the shipped examples after one was loaded).
enum class DialogUse { Open, Save };
Dialogs::FileRequest RequestInUsersFolder(DialogUse use) {
    const DialogFolderEnvironment env = CurrentDialogFolderEnvironment();
    const std::optional<QString> remembered = RememberedDialogFolder(SettingsFilePath());
    Dialogs::FileRequest request;
    request.folder = use == DialogUse::Save ? DialogSaveFolder(remembered, env)
                                            : DialogStartFolder(remembered, env);
    if (QFileInfo(env.documents).isDir())
        request.sidebar << env.documents;
    const QString examples = ExamplesFolder(QCoreApplication::applicationDirPath());
    if (!examples.isEmpty())
        request.sidebar << examples;
    return request;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(T(text::MainCaption));
    BuildMenus();
    BuildClientArea();
    resize(150, 189 + menuBar()->sizeHint().height());
    // However small the seal, the window keeps both menus and both buttons
    // whole (a framed window on Windows is never narrower than its caption
    // allows either): FitMainWindow's size is raised to this.
    setMinimumSize(std::max(menuBar()->sizeHint().width(),
                            Button1->geometry().right() + 1 + Shape1->geometry().left()),
                   menuBar()->sizeHint().height() + ButtonBarHeight);
    PressFocusedButtonOnEnter(*this);
    FormCreate();
}

void TForm1::FormCreate() {
    // Title bar without buttons, resizable frame, above all other windows.
    // Set before the window first exists, so the position and size the
    // settings apply later are untouched.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
}

TForm1::~TForm1() = default;

void TForm1::BuildMenus() {
    QMenuBar* bar = menuBar();
    File1 = bar->addMenu(T(text::FileMenu));
    File1->setObjectName(QStringLiteral("File1"));
    N7 = File1->addAction(T(text::SaveCopyItem));
    N8 = File1->addAction(T(text::LoadCopyItem));
    SaveImageAction = File1->addAction(T(text::SaveImageItem));
    StampPdfAction = File1->addAction(T(text::PdfStampItem));
    // After the older items, whose places the keyboard and the manual know.
    SealListAction = File1->addAction(T(text::SealListItem));
    LedgerWindowAction = File1->addAction(T(text::LedgerWindowItem));
    LedgerWindowAction->setObjectName(QStringLiteral("LedgerWindowAction"));
    connect(LedgerWindowAction, &QAction::triggered, this, [this] { LedgerWindowClick(); });
    Exit1 = File1->addAction(T(text::ExitItem));
    Edit1 = bar->addMenu(T(text::ToolMenu));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    N22 = Edit1->addAction(T(text::DesignerItem));
    N6 = Edit1->addAction(T(text::PasswordItem));
    N15 = Edit1->addAction(T(text::GuideItem));
    TransparentStampAction = Edit1->addAction(T(text::TransparentStampItem));
    HighResolutionStampAction = Edit1->addAction(T(text::FineStampItem));
    BuildKindMenu();
    // After the kinds' items, whose places the keyboard and the manual know.
    SealLedgerAction = Edit1->addAction(T(text::LedgerSwitchItem));
    SealLedgerAction->setObjectName(QStringLiteral("SealLedgerAction"));
    SealLedgerAction->setCheckable(true);
    connect(SealLedgerAction, &QAction::triggered, this, [this] { SealLedgerClick(); });
    // The usage window comes before ヘルプ, which stays the last item.
    UsageAction = Edit1->addAction(T(text::UsageItem));
    UsageAction->setObjectName(QStringLiteral("UsageAction"));
    connect(UsageAction, &QAction::triggered, this, [this] { UsageClick(); });
    Help1 = Edit1->addAction(T(text::HelpItem));
    N15->setCheckable(true);
    TransparentStampAction->setCheckable(true);
    HighResolutionStampAction->setCheckable(true);
    SaveImageAction->setObjectName(QStringLiteral("SaveImageAction"));
    TransparentStampAction->setObjectName(QStringLiteral("TransparentStampAction"));
    HighResolutionStampAction->setObjectName(QStringLiteral("HighResolutionStampAction"));
    connect(SaveImageAction, &QAction::triggered, this, [this] { SaveImageClick(); });
    connect(TransparentStampAction, &QAction::triggered, this, [this] { TransparentStampClick(); });
    connect(HighResolutionStampAction, &QAction::triggered, this,
            [this] { HighResolutionStampClick(); });
    StampPdfAction->setObjectName(QStringLiteral("StampPdfAction"));
    connect(StampPdfAction, &QAction::triggered, this, [this] { StampPdfClick(); });
    setAcceptDrops(true);

    N7->setObjectName(QStringLiteral("N7"));
    N8->setObjectName(QStringLiteral("N8"));
    SealListAction->setObjectName(QStringLiteral("SealListAction"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    N22->setObjectName(QStringLiteral("N22"));
    N6->setObjectName(QStringLiteral("N6"));
    N15->setObjectName(QStringLiteral("N15"));
    Help1->setObjectName(QStringLiteral("Help1"));

    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(SealListAction, &QAction::triggered, this, [this] { SealListClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(N22, &QAction::triggered, this, [this] { N22Click(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N15, &QAction::triggered, this, [this] { N15Click(); });
    connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
}

void TForm1::BuildKindMenu() {
    SealKindMenu = Edit1->addMenu(T(text::KindMenu));
    SealKindMenu->setObjectName(QStringLiteral("SealKindMenu"));
    auto* group = new QActionGroup(SealKindMenu);
    const auto add = [this, group](const char* caption, SealKind kind, const char* name) {
        QAction* action = SealKindMenu->addAction(T(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, kind] { KindClick(kind); });
        return action;
    };
    SquareKindAction = add(text::KindSquare, SealKind::Square, "SquareKindAction");
    RoundKindAction = add(text::KindRound, SealKind::Round, "RoundKindAction");
    DateKindAction = add(text::KindDate, SealKind::Date, "DateKindAction");
    RoundDesignerAction = Edit1->addAction(T(text::RoundDesignerItem));
    RoundDesignerAction->setObjectName(QStringLiteral("RoundDesignerAction"));
    DateDesignerAction = Edit1->addAction(T(text::DateDesignerItem));
    DateDesignerAction->setObjectName(QStringLiteral("DateDesignerAction"));
    connect(RoundDesignerAction, &QAction::triggered, this,
            [this] { KindDesignerClick(SealKind::Round); });
    connect(DateDesignerAction, &QAction::triggered, this,
            [this] { KindDesignerClick(SealKind::Date); });
}

void TForm1::KindDesignerClick(SealKind kind) {
    bool accepted = false;
    RunGuarded(this, [&] {
        TFormKinds designer(kind, program::Kinds, SettingsFilePath(), *this, this);
        accepted = designer.exec() == QDialog::Accepted;
    });
    if (!accepted)
        return;
    LayoutSealBox();
    FitMainWindow();
    PaintBox1->repaint();
}

void TForm1::BuildClientArea() {
    auto* client = new ClientArea(
        this, [this] { FormResize(); },
        [this] {
            // Not from inside the paint event: applying the geometry resizes.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ApplyPendingGeometry();
                    SignalFirstFrame();
                },
                Qt::QueuedConnection);
        });
    client->setObjectName(QStringLiteral("ClientArea"));

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetBackground(*Panel1, ResolveColor(clWindow));

    PaintBox1 = new PaintBox([this](QPainter& painter) { PaintBox1Paint(painter); }, Panel1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));

    Panel6 = new BevelPanel(ResolveColor(clTeal), 2, client);
    Panel6->setObjectName(QStringLiteral("Panel6"));

    Shape1 = new EllipseShape(Panel6);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(6, 13, 9, 9);

    BitBtn1 = new QPushButton(T(text::StampButton), Panel6);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(16, 7, 42, 23);
    Button1 = new QPushButton(T(text::ExitButton), Panel6);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(59, 7, 44, 23);
    setTabOrder(BitBtn1, Button1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    ReasonEdit = new QLineEdit(client);
    ReasonEdit->setObjectName(QStringLiteral("ReasonEdit"));
    ReasonEdit->setPlaceholderText(T(text::LedgerReasonPlaceholder));
    ReasonEdit->setHidden(true);

    client->top = Panel1;
    client->middle = ReasonEdit;
    client->bottom = Panel6;
    setCentralWidget(client);
}

bool TForm1::FormShow() {
    program::ProgramFolder = QDir::currentPath() + QLatin1Char('/');
    // Temporaries that killed saves left here go now rather than at the
    // next save in this folder, which may be long in coming.
    RemoveOrphanedTemporaries(QDir::currentPath());
    Shape1->setBrushColour(ResolveColor(clRed));
    // LoadSettings reads the password keys before anything that can fail, so
    // the start-up check below is in force even when the load stops early.
    const bool loaded = ReloadSettings();
    if (loaded) {
        SetGuideCheckMark();
        LayoutSealBox();
        PaintBox1->repaint();
    }
    if (program::ProgramOptions.StartupPasswordCheck == 1)
        return RunPasswordPrompt();
    return true;
}

void TForm1::FormResize() {
    LayoutSealBox();
}

void TForm1::PaintBox1Paint(QPainter& painter) {
    PaintSeal(painter);
}

void TForm1::PaintSeal(QPainter& painter) {
    // No error box from inside a paint event: it would repaint the window
    // behind it and fail again. A seal that cannot be drawn leaves the box
    // empty.
    (void)CaptureError([&] {
        const qreal ratio = PixelRatio();
        if (program::Kinds.Kind != SealKind::Square) {
            QImage image = RenderSealImage(CurrentSealToDraw(), SealImageOptions{});
            image.setDevicePixelRatio(ratio);
            painter.drawImage(QPoint(0, 0), image);
        } else if (ratio == 1.0) {
            // The same canvas set-up as the stamp image, whose background is
            // the window colour that Panel1 shows here.
            QPainterCanvas canvas(painter, WindowFont(), ResolveColor(clWindow));
            DrawSeal(canvas, program::CurrentSeal);
        } else {
            // The seal is measured in device pixels; on a scaled screen it is
            // drawn off-screen and put up one image pixel per screen pixel.
            QImage image = RenderSealImage(program::CurrentSeal);
            image.setDevicePixelRatio(ratio);
            painter.drawImage(QPoint(0, 0), image);
        }
    });
}

void TForm1::LayoutSealBox() {
    const qreal ratio = PixelRatio();
    const QSize area(qRound(Panel1->width() * ratio), qRound(Panel1->height() * ratio));
    const SealKinds& kinds = program::Kinds;
    const int side = RoundSealBoxSide(kinds.Kind == SealKind::Date ? kinds.Date.DiameterMm
                                                                  : kinds.Round.DiameterMm);
    const QRect box = kinds.Kind == SealKind::Square
                          ? SealBoxGeometry(program::CurrentSeal, area)
                          : SealBoxGeometry(QSize(side, side), area);
    PaintBox1->setGeometry(ToLogical(box, ratio));
}

void TForm1::FitMainWindow() {
    LayoutSealBox();
    const qreal ratio = PixelRatio();
    const QSize box(qRound(PaintBox1->width() * ratio), qRound(PaintBox1->height() * ratio));
    const QSize area = FittedDrawingArea(box);
    if (QLayout* mainLayout = layout())
        mainLayout->activate();
    const QSize aroundClient = size() - centralWidget()->size();
    ApplyPendingGeometry();
    const int reasonBar = ReasonEdit->isHidden() ? 0 : ReasonBarHeight;
    resize(qRound(area.width() / ratio) + aroundClient.width(),
           qRound(area.height() / ratio) + ButtonBarHeight + reasonBar + aroundClient.height());
}

void TForm1::SetGuideCheckMark() {
    N15->setChecked(GuideCheckMark(program::ProgramOptions.ShowGuideMessage));
    const SealImageOptions stamp = StampImageOptions(program::ProgramOptions);
    TransparentStampAction->setChecked(stamp.transparent);
    HighResolutionStampAction->setChecked(stamp.dpi == 300);
    SealLedgerAction->setChecked(program::ProgramOptions.SealLedger == 1);
    UpdateReasonBar();
    const SealKind kind = program::Kinds.Kind;
    SquareKindAction->setChecked(kind == SealKind::Square);
    RoundKindAction->setChecked(kind == SealKind::Round);
    DateKindAction->setChecked(kind == SealKind::Date);
}

SealToDraw TForm1::CurrentSealToDraw() {
    SealToDraw seal;
    seal.kind = program::Kinds.Kind;
    seal.square = program::CurrentSeal;
    seal.kinds = program::Kinds;
    // Only the date stamp reads the clock (and the time zone with it).
    if (seal.kind == SealKind::Date)
        seal.today = QDate::currentDate();
    return seal;
}

void TForm1::KindClick(SealKind kind) {
    program::Kinds.Kind = kind;
    SetGuideCheckMark();
    RunGuarded(this, [] { SaveSealKinds(); });
    LayoutSealBox();
    FitMainWindow();
    PaintBox1->repaint();
}

bool TForm1::SettingsFileSetAside() {
    return IsSetAside(SettingsFilePath());
}

bool TForm1::ReloadSettings() {
    return RunGuarded(this, [this] {
        // The load went to its end with defaults for what it could not read:
        // the user is told, and the steps after it go on with the rest.
        try {
            LoadSettings(*this);
        } catch (const DefaultsTaken& taken) {
            dialogs().ShowError(this, taken.message());
        }
    });
}

bool TForm1::SaveGeometryForExit() {
    if (RunGuarded(this, [this] { SaveWindowPosition(*this); }))
        return true;
    // A settings file set aside takes no write in this run, which the user
    // was told when it was set aside: asking again would help nothing.
    if (SettingsFileSetAside())
        return true;
    // The geometry is all an exit saves, so quitting without it loses
    // nothing else; refusing outright would keep a window that has no close
    // button above every other for as long as the file cannot be written.
    return dialogs().ConfirmOkCancel(this, T(text::QuitWithoutGeometryQuestion),
                                     T(text::QuitWithoutGeometryCaption));
}

bool TForm1::ExitCommand() {
    if (!SaveGeometryForExit())
        return false;
    ending_ = true;
    close();
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // 終了 and the ends at start-up have stored the geometry already; a
    // refused write is handled as it is for 終了.
    if (!ending_) {
        if (!SaveGeometryForExit()) {
            event->ignore();
            return;
        }
        ending_ = true;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::EndSession() {
    if (!ending_) {
        (void)CaptureError([this] { SaveWindowPosition(*this); });
        ending_ = true;
    }
    close();
    QCoreApplication::exit(0);
}

void TForm1::Button1Click() {
    ExitCommand();
}

void TForm1::Exit1Click() {
    ExitCommand();
}

bool TForm1::RunPasswordPrompt() {
    // A stored password that cannot be checked is not asked for: no answer
    // could pass, so the user is told why and the program ends as after
    // ｷｬﾝｾﾙ.
    const QString problem = StoredPasswordProblem(program::ProgramOptions.StoredPassword);
    if (!problem.isEmpty()) {
        dialogs().ShowError(this, problem);
        exitStatus_ = 1;
    } else {
        TForm5 prompt(this);
        if (prompt.exec() == QDialog::Accepted)
            return true;
    }
    // Cancel, or any other way of closing the prompt, ends the program; the
    // geometry is stored first, but its failure does not keep the program
    // running.
    RunGuarded(this, [this] { SaveWindowPosition(*this); });
    ending_ = true;
    close();
    if (exitStatus_ != 0)
        QCoreApplication::exit(exitStatus_);
    else
        QCoreApplication::quit();
    return false;
}

void TForm1::N22Click() {
    // The designer state keeps whether this backup was made: its ｷｬﾝｾﾙ must
    // not put back a TEMP.INI left over from an earlier opening.
    RunGuarded(this, [this] { ProgramDesignerState().TakeBackup(*this); });
    RunGuarded(this, [this] {
        TForm12 designer(*this, this);
        designer.exec();
    });
    if (!ReloadSettings())
        return;
    SetGuideCheckMark();
    LayoutSealBox();
    FitMainWindow();
    PaintBox1->repaint();
}

void TForm1::N6Click() {
    TForm3 dialog(this);
    dialog.exec();
}

void TForm1::BitBtn1Click() {
    // A seal too large to make an image of is refused before anything
    // changes, so the lamp does not claim a stamp that never happened.
    if (program::Kinds.Kind == SealKind::Square &&
        !StampFits(program::CurrentSeal, StampImageOptions(program::ProgramOptions).dpi)) {
        dialogs().ShowMessage(this, StampTooLargeMessage());
        return;
    }
    // The control that had the keyboard focus gets it back after the guide,
    // so that a second Space or Enter stamps again.
    const QPointer<QWidget> hadFocus = focusWidget();
    Shape1->setBrushColour(ResolveColor(clLime));
    bool copied = false;
    RunGuarded(this, [this, &copied] {
        // Drawn afresh off-screen rather than read back from the screen, so
        // the image holds the whole box even where the window hides part of
        // it, at one image pixel per seal pixel (or at 300 dpi, ink only, as
        // the two stamp switches ask).
        // A 日付印 shows the day of this press.
        QImage stamp =
            RenderSealImage(CurrentSealToDraw(), StampImageOptions(program::ProgramOptions));
        if (stamp.isNull()) {
            // Memory for an image within the size limit may still be
            // lacking; the clipboard keeps what it had, and the user is told.
            dialogs().ShowMessage(this, StampTooLargeMessage());
            return;
        }
        stamp.setDevicePixelRatio(1.0);
        QGuiApplication::clipboard()->setMimeData(MakeStampMimeData(stamp), QClipboard::Clipboard);
        lastStamp_ = stamp;
        copied = true;
    });
    if (copied) {
        ledger::Press press;
        press.kind = program::Kinds.Kind;
        RecordPress(press);
    }
    // The guide comes after the copy: its first line says the impression is
    // on the clipboard, and while it is open the user may paste already.
    if (copied && program::ProgramOptions.ShowGuideMessage == 1) {
        TForm9 guide(N15, this);
        guide.exec();
    }
    activateWindow();
    if (hadFocus)
        hadFocus->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus();
}

void TForm1::N15Click() {
    program::ProgramOptions.ShowGuideMessage =
        ToggledGuideFlag(program::ProgramOptions.ShowGuideMessage);
    SetGuideCheckMark();
    RunGuarded(this, [] { SaveGuideMessage(); });
}

// The two image switches, like the guide switch above, are no part of the
// designer, so they are saved as soon as they are switched rather than
// waiting for a designer OK.
void TForm1::TransparentStampClick() {
    int& flag = program::ProgramOptions.TransparentStamp;
    flag = flag == 1 ? 0 : 1;
    SetGuideCheckMark();
    RunGuarded(this, [] { SaveStampImageOptions(); });
}

void TForm1::HighResolutionStampClick() {
    int& dpi = program::ProgramOptions.StampResolution;
    dpi = dpi == 300 ? StandardDpi : 300;
    SetGuideCheckMark();
    RunGuarded(this, [] { SaveStampImageOptions(); });
}

void TForm1::SaveImageClick() {
    TForm13 choices(this);
    if (choices.exec() != QDialog::Accepted)
        return;
    const SealFileOptions options = choices.Options();
    const char* filters[] = {text::ExportPngFilter, text::ExportSvgFilter, text::ExportPdfFilter};
    Dialogs::FileRequest request = RequestInUsersFolder(DialogUse::Save);
    request.caption = T(text::ExportCaption);
    request.filter = T(filters[int(options.format)]);
    const QString extension = FormatExtension(options.format);
    request.fileName = T(text::ExportDefaultName) + QLatin1Char('.') + extension;
    const std::optional<QString> chosen = dialogs().GetSaveFileName(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    // The file gets the extension of its format unless it has it already.
    QString target = *chosen;
    if (FormatFromPath(target) != options.format)
        target += QLatin1Char('.') + extension;
    if (QFileInfo::exists(target) &&
        !dialogs().ConfirmOkCancel(this, T(text::OverwriteQuestion), T(text::OverwriteCaption)))
        return;
    QString problem;
    const std::optional<QByteArray> bytes =
        RenderSealFile(CurrentSealToDraw(), options, &problem);
    if (!bytes) {
        dialogs().ShowError(this, T(text::ExportTooLarge));
        return;
    }
    bool written = false;
    RunGuarded(this, [&] {
        ReplaceFileAtomically(target, *bytes, FileUse::Output);
        written = true;
    });
    if (!written)
        return;
    ledger::Press press;
    press.kind = program::Kinds.Kind;
    press.action = ledger::Action::Image;
    press.file = target;
    press.written = *bytes;
    RecordPress(press);
    RememberDialogFolder(SettingsFilePath(), target);
}

namespace {

// The local PDF files among dropped URLs, in the order dropped.
QStringList DroppedPdfs(const QMimeData* data) {
    QStringList pdfs;
    if (!data || !data->hasUrls())
        return pdfs;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            pdfs << url.toLocalFile();
    return pdfs;
}

} // namespace

void TForm1::StampPdfClick() {
    Dialogs::FileRequest request = RequestInUsersFolder(DialogUse::Open);
    request.caption = T(text::PdfOpenCaption);
    request.filter = T(text::PdfFilter);
    const std::optional<QStringList> chosen = dialogs().GetOpenFileNames(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    RememberDialogFolder(SettingsFilePath(), chosen->front());
    OpenPdfWindow(*chosen);
}

QWidget* TForm1::OpenPdfWindow(const QStringList& paths) {
    const PdfWindowLibrary library = LoadPdfWindowLibrary();
    if (!library.open) {
        dialogs().ShowError(this, T(text::PdfWindowMissing).arg(library.problem));
        return nullptr;
    }
    const SealSettings& seal = program::CurrentSeal;
    const QSizeF size = SealPageSizeMm(seal);
    PdfWindowRequest request;
    request.parent = this;
    request.dialogs = &dialogs();
    request.inputPath = paths.front();
    request.morePaths = paths.mid(1);
    request.settingsPath = SettingsFilePath();
    request.sealPdf = RenderSealPdf(seal, [&seal](int c, int r) { return seal.cell(c, r); });
    request.sealWidthMm = size.width();
    request.sealHeightMm = size.height();
    // The window draws the 角印 whichever kind is chosen.
    request.sealKind = int(SealKind::Square);
    if (program::ProgramOptions.SealLedger == 1)
        request.ledgerReason = ReasonEdit->text();
    return library.open(&request);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedPdfs(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPdfs(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Not from inside the drop: the window's password prompt runs its own
    // event loop.
    QMetaObject::invokeMethod(
        this, [this, paths] { OpenPdfWindow(paths); }, Qt::QueuedConnection);
}

void TForm1::SealLedgerClick() {
    int& flag = program::ProgramOptions.SealLedger;
    flag = flag == 1 ? 0 : 1;
    SetGuideCheckMark();
    RunGuarded(this, [] { SaveSealLedger(); });
}

void TForm1::UpdateReasonBar() {
    const bool wanted = program::ProgramOptions.SealLedger == 1;
    if (ReasonEdit->isHidden() != wanted)
        return;
    ReasonEdit->setHidden(!wanted);
    const int change = wanted ? ReasonBarHeight : -ReasonBarHeight;
    setMinimumHeight(minimumHeight() + change);
    static_cast<ClientArea*>(centralWidget())->Relayout();
    if (!GeometryPending())
        resize(width(), height() + change);
}

void TForm1::RecordPress(ledger::Press press) {
    if (program::ProgramOptions.SealLedger != 1)
        return;
    press.ledgerOn = true;
    press.reason = ReasonEdit->text();
    const std::optional<ledger::LedgerError> problem =
        ledger::RecordPress(SettingsFilePath(), press);
    if (problem)
        dialogs().ShowError(this, T(text::LedgerNotWritten).arg(problem->japanese()));
}

void TForm1::LedgerWindowClick() {
    LedgerWindow window(ledger::DefaultLedgerPath(), this);
    window.exec();
}

void TForm1::Help1Click() {
    dialogs().ShowMessage(this, HelpMessage());
}

void TForm1::UsageClick() {
    UsageWindow usage(this);
    usage.exec();
}

void TForm1::N7Click() {
    Dialogs::FileRequest request = RequestInUsersFolder(DialogUse::Save);
    request.filter = QtNameFilter(T(text::SaveFilter));
    const std::optional<QString> chosen = dialogs().GetSaveFileName(this, request);
    if (!chosen)
        return;
    const QString target = SaveNamedCopy(*chosen);
    // After the copy, so that the copy holds the settings as they were.
    if (!target.isEmpty())
        RememberDialogFolder(SettingsFilePath(), target);
}

QString TForm1::SaveNamedCopy(const QString& chosen) {
    const QString target = NamedCopyTarget(chosen);
    if (QFileInfo::exists(target) &&
        !dialogs().ConfirmOkCancel(this, T(text::OverwriteQuestion), T(text::OverwriteCaption)))
        return QString();
    bool copied = false;
    RunGuarded(this, [&] {
        copied = CopySettingsFile(SettingsFilePath(), target, FileUse::Output, *this);
    });
    return copied ? target : QString();
}

void TForm1::N8Click() {
    Dialogs::FileRequest request = RequestInUsersFolder(DialogUse::Open);
    request.filter = QtNameFilter(T(text::LoadFilter));
    const std::optional<QString> chosen = dialogs().GetOpenFileName(this, request);
    if (!chosen)
        return;
    LoadNamedCopy(*chosen);
}

void TForm1::LoadNamedCopy(const QString& chosen) {
    const QString source = TrimSpacesAndControls(chosen);
    // The list's folder is the user's, not the seal's: the file copied in
    // brings the one it was saved with, or none.
    const std::optional<QString> listFolder = StoredSealListFolder(SettingsFilePath());
    bool copied = false;
    RunGuarded(this, [&] {
        copied = CopySettingsFile(source, SettingsFilePath(), FileUse::Settings, *this);
    });
    const bool loaded = ReloadSettings();
    if (loaded)
        SetGuideCheckMark();
    // The loaded file's password guards its settings even when the load
    // stopped early.
    const bool passed = program::ProgramOptions.StartupPasswordCheck != 1 || RunPasswordPrompt();
    // Only now: the copy replaced the file, remembered folder and all, and
    // the password prompt reads the loaded file as it came. Like the
    // remembered folder, the list's is a convenience: a file that cannot
    // take it has shown its problem already.
    if (copied)
        (void)CaptureError([&] { KeepSealListFolder(SettingsFilePath(), listFolder); });
    if (!passed)
        return;
    if (copied)
        RememberDialogFolder(SettingsFilePath(), source);
    if (!loaded)
        return;
    LayoutSealBox();
    PaintBox1->repaint();
    FitMainWindow();
}

void TForm1::SealListClick() {
    QString chosen;
    {
        TForm14 list(
            SettingsFilePath(), [this](const QString& folder) { return SaveCurrentToList(folder); },
            this);
        if (list.exec() != QDialog::Accepted || list.Chosen().isEmpty())
            return;
        chosen = list.Chosen();
    }
    // The list is gone before the load: the password prompt's ｷｬﾝｾﾙ ends
    // the program, which no window of it should outlive.
    LoadNamedCopy(chosen);
}

bool TForm1::SaveCurrentToList(const QString& folder) {
    // The folder is made only now that a seal goes into it.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        dialogs().ShowError(this,
                            T(text::SealListFolderUnmade).arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    Dialogs::FileRequest request;
    request.caption = T(text::SealListSave);
    request.folder = folder;
    request.filter = QtNameFilter(T(text::SaveFilter));
    request.fileName = TForm14::ProposedName(CurrentSealToDraw());
    const std::optional<QString> chosen = dialogs().GetSaveFileName(this, request);
    if (!chosen)
        return false;
    return !SaveNamedCopy(*chosen).isEmpty();
}

// --- SettingsHost ----------------------------------------------------------
//
// The settings hold the outer geometry: frame position and frame size. The
// window manager's frame is not known before the window is on the screen, so
// until its first paint the geometry the settings applied is kept as given,
// read back unchanged, and applied for real once the frame can be measured.

// On Wayland the frame is the program's own decoration, whose size Qt knows
// only some time after the window is shown, and the size applied then may be
// undone by the compositor's first configure: the frame measured there would
// be counted again at every start. The settings hold the window's own size
// there, which needs no measuring.
QSize TForm1::FrameExtent() const {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QSize(0, 0);
    return frameGeometry().size() - geometry().size();
}

int TForm1::windowLeft() const {
    return geometryPending_ ? pendingOuter_.x() : frameGeometry().x();
}
int TForm1::windowTop() const {
    return geometryPending_ ? pendingOuter_.y() : frameGeometry().y();
}

int TForm1::OuterWidth() const {
    return geometryPending_ ? pendingOuter_.width() : geometry().width() + FrameExtent().width();
}

int TForm1::OuterHeight() const {
    return geometryPending_ ? pendingOuter_.height() : geometry().height() + FrameExtent().height();
}

// The seal box and FitMainWindow count screen pixels, so the stored size
// does too: on a scaled screen (150 %, 200 %) the window opens at the size
// it was fitted to, not at that many logical pixels with the seal small in
// white space. At 100 % both are the same.
int TForm1::ToStoredSize(int logical) const {
    const qreal ratio = PixelRatio();
    return ratio == 1.0 ? logical : int(std::lround(logical * ratio));
}

int TForm1::FromStoredSize(int stored) const {
    const qreal ratio = PixelRatio();
    return ratio == 1.0 || stored <= 0 ? stored : int(std::lround(stored / ratio));
}

int TForm1::windowWidth() const {
    return ToStoredSize(OuterWidth());
}

int TForm1::windowHeight() const {
    return ToStoredSize(OuterHeight());
}

void TForm1::BeginPendingGeometry() {
    if (!geometryPending_ && !firstPaintDone_) {
        pendingOuter_ = QRect(frameGeometry().topLeft(), geometry().size() + FrameExtent());
        geometryPending_ = true;
    }
}

// The setters take what a settings file holds, which may be any int: each
// value is first brought to what the desktop can show (see ShownSize and
// ShownPosition), so the window always appears with a positive size within
// reach, and no arithmetic below can overflow. ProgramOptions and the file
// keep the values as stored.

void TForm1::setWindowLeft(int left) {
    BeginPendingGeometry();
    wantedLeft_ = left;
    const QRect desktop = DesktopArea();
    left = ShownPosition(left, OuterWidth(), desktop.x(), desktop.width(), false);
    if (geometryPending_) {
        pendingOuter_.moveLeft(left);
        move(pendingOuter_.topLeft());
    } else {
        move(left, frameGeometry().y());
    }
}

void TForm1::setWindowTop(int top) {
    BeginPendingGeometry();
    wantedTop_ = top;
    const QRect desktop = DesktopArea();
    top = ShownPosition(top, OuterHeight(), desktop.y(), desktop.height(), true);
    if (geometryPending_) {
        pendingOuter_.moveTop(top);
        move(pendingOuter_.topLeft());
    } else {
        move(frameGeometry().x(), top);
    }
}

void TForm1::setWindowWidth(int width) {
    BeginPendingGeometry();
    width = ShownSize(FromStoredSize(width), FromStoredSize(DefaultOptions().WindowWidth),
                      minimumWidth(), DesktopArea().width());
    if (geometryPending_) {
        pendingOuter_.setWidth(width);
        resize(width, height());
    } else {
        resize(std::max(1, width - FrameExtent().width()), height());
    }
    // The position stored is placed again for the new size: a position that
    // was out of reach with the old size may be within it now, and back.
    setWindowLeft(wantedLeft_.value_or(windowLeft()));
}

void TForm1::setWindowHeight(int height) {
    BeginPendingGeometry();
    height = ShownSize(FromStoredSize(height), FromStoredSize(DefaultOptions().WindowHeight),
                       minimumHeight(), DesktopArea().height());
    if (geometryPending_) {
        pendingOuter_.setHeight(height);
        resize(width(), height);
    } else {
        resize(width(), std::max(1, height - FrameExtent().height()));
    }
    setWindowTop(wantedTop_.value_or(windowTop()));
}

void TForm1::ApplyPendingGeometry() {
    firstPaintDone_ = true;
    if (!geometryPending_)
        return;
    geometryPending_ = false;
    if (frameGeometry().topLeft() != pendingOuter_.topLeft())
        move(pendingOuter_.topLeft());
    const QSize client = (pendingOuter_.size() - FrameExtent()).expandedTo(QSize(1, 1));
    if (client != size())
        resize(client);
}

void TForm1::SignalFirstFrame() {
    if (firstFrameSignalled_)
        return;
    firstFrameSignalled_ = true;
    emit firstFrameShown();
}

void TForm1::showMessage(const QString& text) {
    dialogs().ShowMessage(this, text);
}

qreal TForm1::PixelRatio() const {
    return devicePixelRatioF();
}

} // namespace sealora
