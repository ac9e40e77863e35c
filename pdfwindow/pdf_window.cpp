#include "pdf_window.h"

#include "dialog_folder.h"
#include "dialogs.h"
#include "file_replace.h"
#include "pdf_texts.h"
#include "secret_text.h"
#include "settings_host.h"
#include "window_texts.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <cmath>

namespace sealora::pdfwindow {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QSize PixelsOf(double widthMm, double heightMm, const PreviewScale& scale) {
    return QSize(std::max(1, int(std::lround(scale.toPixels(widthMm)))),
                 std::max(1, int(std::lround(scale.toPixels(heightMm)))));
}

// The password prompt, the password in UTF-8; nullopt when the user gave up.
// What the prompt's line holds is overwritten before it goes.
std::optional<QByteArray> AskPassword(QWidget* parent, bool again) {
    QInputDialog prompt(parent);
    prompt.setObjectName(QStringLiteral("PdfPasswordDialog"));
    prompt.setWindowTitle(T(text::PdfPasswordCaption));
    prompt.setLabelText(T(again ? text::PdfWrongPassword : text::PdfPasswordLabel));
    prompt.setTextEchoMode(QLineEdit::Password);
    prompt.setOkButtonText(QStringLiteral("OK"));
    prompt.setCancelButtonText(QStringLiteral("キャンセル"));
    const bool given = prompt.exec() == QDialog::Accepted;
    std::optional<QByteArray> password;
    QString typed = prompt.textValue();
    if (given)
        password = typed.toUtf8();
    WipeText(typed);
    if (auto* line = prompt.findChild<QLineEdit*>()) {
        QString shown = line->text();
        WipeText(shown);
        line->clear();
    }
    return password;
}

} // namespace

PagePreview::PagePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PagePreview"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

void PagePreview::setPageSize(QSize size) {
    size_ = size;
    page_ = QImage();
    setFixedSize(size_);
    update();
}

void PagePreview::setPage(QImage page) {
    page_ = std::move(page);
    update();
}

void PagePreview::setSealImage(QImage seal) {
    seal_ = std::move(seal);
    update();
}

void PagePreview::moveSeal(QRectF rectPx) {
    sealRect_ = rectPx;
    update();
}

void PagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pages without a background of their own are white on paper.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPointF(0, 0), page_);
    // The seal image is drawn at its own size: it was rendered at the
    // preview's zoom in the screen's pixels, so it needs no second scaling.
    painter.drawImage(sealRect_.topLeft(), seal_);
    QPen frame(QColor(0, 120, 215), 1, Qt::DashLine);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sealRect_.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void PagePreview::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !sealRect_.contains(event->position()))
        return;
    pressedAt_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    if (onPress)
        onPress();
}

void PagePreview::mouseMoveEvent(QMouseEvent* event) {
    if (pressedAt_ && onDrag)
        onDrag(event->position() - *pressedAt_);
}

void PagePreview::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedAt_ && event->button() == Qt::LeftButton) {
        if (onDrag)
            onDrag(event->position() - *pressedAt_);
        pressedAt_.reset();
        setCursor(Qt::OpenHandCursor);
    }
}

void PagePreview::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    std::optional<Direction> direction;
    switch (event->key()) {
    case Qt::Key_Left:
        direction = Direction::Left;
        break;
    case Qt::Key_Right:
        direction = Direction::Right;
        break;
    case Qt::Key_Up:
        direction = Direction::Up;
        break;
    case Qt::Key_Down:
        direction = Direction::Down;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (onNudge)
        onNudge(*direction, shift);
    event->accept();
}

PdfWindow* PdfWindow::Open(const PdfWindowRequest& request) {
    auto* window = new PdfWindow(request);
    if (!window->Load()) {
        delete window;
        return nullptr;
    }
    window->BuildControls();
    window->show();
    window->raise();
    window->activateWindow();
    window->preview_->setFocus();
    return window;
}

PdfWindow::PdfWindow(const PdfWindowRequest& request)
    : QWidget(request.parent, Qt::Window), request_(request) {
    setObjectName(QStringLiteral("PdfWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The seal, the settings and the program's other windows stay as they
    // were while a PDF is being stamped.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(T(text::PdfWindowCaption) + QStringLiteral(" - ") +
                   QFileInfo(request.inputPath).fileName());
}

PdfWindow::~PdfWindow() {
    delete job_;
    WipeBytes(password_);
}

bool PdfWindow::Load() {
    Dialogs& dialogs = *request_.dialogs;
    const QString name = QFileInfo(request_.inputPath).fileName();
    // qpdf reads the file first, in the worker, with the bounds of every PDF
    // from outside; nothing draws a page of a file it refused.
    for (;;) {
        try {
            outline_ = OutlineInWorker(request_.inputPath, password_);
            break;
        } catch (const pdf::PdfPasswordError& error) {
            WipeBytes(password_);
            std::optional<QByteArray> password = AskPassword(request_.parent, error.wrong());
            if (!password)
                return false;
            password_ = std::move(*password);
        } catch (const pdf::PdfStampError& error) {
            dialogs.ShowError(request_.parent, T(text::PdfNotOpened).arg(name, error.message()));
            return false;
        }
    }

    const Remembered remembered = ReadRemembered(request_.settingsPath);
    position_ = remembered.position;
    // The range the file remembers may name pages this document lacks.
    PagesWanted pages = remembered.pages;
    pages.rangeFirst = std::min(pages.rangeFirst, PageCount());
    pages.rangeLast = std::min(pages.rangeLast, PageCount());
    BuildControls();
    pagesBox_->setCurrentIndex(int(pages.choice));
    rangeFirst_->setValue(pages.rangeFirst);
    rangeLast_->setValue(pages.rangeLast);
    UpdateRangeEnabled();
    ShowPage(0);
    return true;
}

void PdfWindow::BuildControls() {
    if (preview_)
        return;
    auto* layout = new QVBoxLayout(this);

    auto* navigation = new QHBoxLayout;
    previous_ = new QPushButton(T(text::PdfPreviousPage), this);
    previous_->setObjectName(QStringLiteral("PreviousPage"));
    next_ = new QPushButton(T(text::PdfNextPage), this);
    next_->setObjectName(QStringLiteral("NextPage"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setAlignment(Qt::AlignCenter);
    navigation->addWidget(previous_);
    navigation->addWidget(pageLabel_, 1);
    navigation->addWidget(next_);
    layout->addLayout(navigation);

    preview_ = new PagePreview(this);
    layout->addWidget(preview_, 0, Qt::AlignHCenter);
    previewStatus_ = new QLabel(this);
    previewStatus_->setObjectName(QStringLiteral("PreviewStatus"));
    previewStatus_->setWordWrap(true);
    previewStatus_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    previewStatus_->hide();
    layout->addWidget(previewStatus_);

    auto* hint = new QLabel(T(text::PdfHint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* form = new QFormLayout;
    auto mmBox = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(1);
        box->setSingleStep(NudgeMm);
        box->setRange(0, pdf::MaxOffsetMm);
        box->setSuffix(T(text::PdfMmSuffix));
        box->setKeyboardTracking(false);
        return box;
    };
    xBox_ = mmBox("SealLeft");
    yBox_ = mmBox("SealTop");
    form->addRow(T(text::PdfLeftLabel), xBox_);
    form->addRow(T(text::PdfTopLabel), yBox_);

    auto* pagesRow = new QHBoxLayout;
    pagesBox_ = new QComboBox(this);
    pagesBox_->setObjectName(QStringLiteral("PageChoice"));
    // In the order of PageChoice.
    pagesBox_->addItems({T(text::PdfThisPage), T(text::PdfFirstPage), T(text::PdfLastPage),
                         T(text::PdfAllPages), T(text::PdfRangePages)});
    rangeFirst_ = new QSpinBox(this);
    rangeFirst_->setObjectName(QStringLiteral("RangeFirst"));
    rangeLast_ = new QSpinBox(this);
    rangeLast_->setObjectName(QStringLiteral("RangeLast"));
    for (QSpinBox* box : {rangeFirst_, rangeLast_})
        box->setRange(1, std::max(1, PageCount()));
    pagesRow->addWidget(pagesBox_);
    pagesRow->addWidget(rangeFirst_);
    pagesRow->addWidget(new QLabel(T(text::PdfRangeTo), this));
    pagesRow->addWidget(rangeLast_);
    pagesRow->addStretch(1);
    form->addRow(T(text::PdfPagesLabel), pagesRow);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new QPushButton(T(text::PdfSave), this);
    save_->setObjectName(QStringLiteral("Save"));
    close_ = new QPushButton(T(text::PdfClose), this);
    close_->setObjectName(QStringLiteral("Close"));
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    connect(xBox_, &QDoubleSpinBox::valueChanged, this, [this](double x) {
        PlaceSeal({x, position_.yMm});
    });
    connect(yBox_, &QDoubleSpinBox::valueChanged, this, [this](double y) {
        PlaceSeal({position_.xMm, y});
    });
    connect(pagesBox_, &QComboBox::currentIndexChanged, this, [this] { UpdateRangeEnabled(); });

    preview_->onPress = [this] { dragStart_ = position_; };
    preview_->onDrag = [this](QPointF travel) {
        PlaceSeal(Dragged(dragStart_, travel, scale_, PageSize(),
                          {request_.sealWidthMm, request_.sealHeightMm}));
    };
    preview_->onNudge = [this](Direction direction, bool shift) {
        PlaceSeal(Nudge(position_, direction, shift, PageSize(),
                        {request_.sealWidthMm, request_.sealHeightMm}));
    };
}

SizeMm PdfWindow::PageSize() const {
    const pdf::PageView& view = outline_.pages[size_t(page_)];
    return {pdf::ViewWidthMm(view), pdf::ViewHeightMm(view)};
}

void PdfWindow::ShowPage(int page) {
    page_ = std::clamp(page, 0, PageCount() - 1);
    const SizeMm size = PageSize();
    // The whole window fits on the screen: the controls take about
    // ControlsHeight below and above the page.
    int height = PreviewHeight;
    if (const QScreen* shown = screen())
        height = std::clamp(shown->availableGeometry().height() - ControlsHeight, MinPreviewHeight,
                            PreviewHeight);
    scale_ = PreviewScale::Fitting(size.width, size.height, PreviewWidth, height);
    preview_->setPageSize(PixelsOf(size.width, size.height, scale_));
    pageLabel_->setText(T(text::PdfPageOf).arg(page_ + 1).arg(PageCount()));
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < PageCount());
    PlaceSeal(position_);
    DrawPage();
    adjustSize();
}

void PdfWindow::DrawPage() {
    // A page asked for before the last one came: the last one's worker goes.
    if (job_) {
        job_->onSeal = nullptr;
        job_->onPage = nullptr;
        job_->onFailed = nullptr;
        job_->deleteLater();
        job_ = nullptr;
    }
    previewStatus_->hide();
    const SizeMm size = PageSize();
    // The page and the seal are drawn in the screen's own pixels (two by two
    // for each at 200 %), within the worker's bounds, and shown at the
    // preview's size; at 100 % the worker is asked what it always was.
    const QSize logical = PixelsOf(size.width, size.height, scale_);
    const double ratio = std::max(
        1.0, std::min({preview_->devicePixelRatioF(), MaxPixelsPerMm / scale_.pixelsPerMm,
                       double(MaxPreviewSide) / std::max(logical.width(), logical.height())}));
    PreviewScale deviceScale = scale_;
    deviceScale.pixelsPerMm *= ratio;
    PreviewJob::Request request;
    request.inputPath = request_.inputPath;
    request.password = &password_;
    request.sealPdf = request_.sealPdf;
    request.page = page_;
    request.pagePixels = ratio == 1.0 ? logical : PixelsOf(size.width, size.height, deviceScale);
    request.pixelsPerMm = deviceScale.pixelsPerMm;
    auto* job = new PreviewJob(request);
    job_ = job;
    job->onSeal = [this, ratio](QImage seal) {
        seal.setDevicePixelRatio(ratio);
        preview_->setSealImage(std::move(seal));
    };
    job->onPage = [this, ratio](QImage page) {
        page.setDevicePixelRatio(ratio);
        preview_->setPage(std::move(page));
    };
    job->onFailed = [this] {
        preview_->setPage(QImage());
        previewStatus_->setText(T(text::PdfPageNotShown));
        previewStatus_->show();
        adjustSize();
    };
    job->start();
}

void PdfWindow::PlaceSeal(pdf::SeenPoint topLeft) {
    const SizeMm seal{request_.sealWidthMm, request_.sealHeightMm};
    position_ = ClampToPage(topLeft, PageSize(), seal);
    for (auto [box, value] : {std::pair{xBox_, position_.xMm}, std::pair{yBox_, position_.yMm}}) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
    const QSize sealPx = PixelsOf(seal.width, seal.height, scale_);
    preview_->moveSeal(QRectF(
        QPointF(scale_.toPixels(position_.xMm), scale_.toPixels(position_.yMm)), QSizeF(sealPx)));
}

void PdfWindow::UpdateRangeEnabled() {
    const bool range = pagesBox_->currentIndex() == int(PageChoice::Range);
    rangeFirst_->setEnabled(range);
    rangeLast_->setEnabled(range);
}

PagesWanted PdfWindow::Wanted() const {
    return {PageChoice(pagesBox_->currentIndex()), rangeFirst_->value(), rangeLast_->value()};
}

void PdfWindow::Save() {
    Dialogs& dialogs = *request_.dialogs;
    const QString output = DefaultOutputPath(request_.inputPath);
    Dialogs::FileRequest ask;
    ask.caption = T(text::PdfSaveCaption);
    // Beside the PDF, unless that folder cannot take the stamped copy (a
    // shipped example, a read-only mount): then where the other saves go.
    ask.folder = QFileInfo(output).absolutePath();
    if (!CanWriteInFolder(ask.folder))
        ask.folder = DialogSaveFolder(RememberedDialogFolder(request_.settingsPath),
                                      CurrentDialogFolderEnvironment());
    ask.filter = T(text::PdfFilter);
    ask.fileName = QFileInfo(output).fileName();
    const std::optional<QString> chosen = dialogs.GetSaveFileName(this, ask);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    if (!target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        target += QStringLiteral(".pdf");
    const QFileInfo targetInfo(target);
    if (targetInfo.exists()) {
        const bool original =
            targetInfo.canonicalFilePath() == QFileInfo(request_.inputPath).canonicalFilePath();
        if (!dialogs.ConfirmOkCancel(
                this, T(original ? text::PdfOverwriteOriginal : text::OverwriteQuestion),
                T(text::OverwriteCaption)))
            return;
    }

    pdf::SealUse use;
    use.seal = {request_.sealPdf, request_.sealWidthMm, request_.sealHeightMm};
    use.pages.parts = {ToSelection(Wanted(), page_ + 1)};
    use.position.x = {position_.xMm, false};
    use.position.y = {position_.yMm, false};
    pdf::StampOptions options;
    options.seals = {std::move(use)};
    const QString name = QFileInfo(request_.inputPath).fileName();
    try {
        const pdf::StampedPdf stamped = StampInWorker(request_.inputPath, options, password_);
        ReplaceFileAtomically(target, stamped.bytes, FileUse::Output);
    } catch (const pdf::PdfStampError& error) {
        dialogs.ShowError(this, T(text::PdfStampFailed).arg(name, error.message()));
        return;
    } catch (const SettingsError& error) {
        dialogs.ShowError(this, error.message());
        return;
    }
    StoreRemembered(request_.settingsPath, {position_, Wanted()});
    RememberDialogFolder(request_.settingsPath, target);
    dialogs.ShowMessage(this, T(text::PdfSaved).arg(QDir::toNativeSeparators(target)));
}

} // namespace sealora::pdfwindow
