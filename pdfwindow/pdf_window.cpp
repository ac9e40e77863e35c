/*
 * Shows a PDF page with the seals that will go on it, lets the user place them by mouse, keys or
 * numbers, and saves stamped or signed copies. Input from the preview, the number boxes and the
 * seal panel comes back through callbacks to the window, which changes the batch and then redraws
 * from it. Reading, drawing, stamping and signing are done through worker calls, and the bytes
 * that come back are written here. The shown file's outline and password sit in `outline_` and
 * `password_`, and those of the other files wait in `aside_`. The per-seal lists `toDraw_` and
 * `sealImages_` follow the order of the batch's seals.
 */
#include "pdf_window.h"

#include "dialog_folder.h"
#include "dialogs.h"
#include "file_replace.h"
#include "ledger_texts.h"
#include "pdf_texts.h"
#include "press.h"
#include "seal_list.h"
#include "seal_use_texts.h"
#include "secret_text.h"
#include "settings_host.h"
#include "sign_dialog.h"
#include "window_texts.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

#include <sys/stat.h>

namespace sealora::pdfwindow {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QSize PixelsOf(double widthMm, double heightMm, const PreviewScale& scale) {
    // Rounded to whole pixels and never below 1, so that a tiny seal or a very narrow page still
    // gives an image that can be drawn.
    return QSize(std::max(1, int(std::lround(scale.toPixels(widthMm)))),
                 std::max(1, int(std::lround(scale.toPixels(heightMm)))));
}

// Which password a prompt asks for, and whether the last one was wrong.
enum class Asked { Open, OpenAgain, Owner, OwnerAgain };

// The password prompt, naming the file; the password in UTF-8, nullopt when
// the user gave up. What the prompt's line holds is overwritten before it goes.
std::optional<QByteArray> AskPassword(QWidget* parent, Asked asked, const QString& fileName) {
    const bool owner = asked == Asked::Owner || asked == Asked::OwnerAgain;
    const char* label = text::PdfPasswordLabel;
    if (asked == Asked::OpenAgain)
        label = text::PdfWrongPassword;
    else if (asked == Asked::Owner)
        label = text::PdfOwnerPasswordLabel;
    else if (asked == Asked::OwnerAgain)
        label = text::PdfWrongOwnerPassword;
    QInputDialog prompt(parent);
    prompt.setObjectName(QStringLiteral("PdfPasswordDialog"));
    prompt.setWindowTitle(T(owner ? text::PdfOwnerPasswordCaption : text::PdfPasswordCaption));
    prompt.setLabelText(T(label).arg(fileName));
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

// "1, 3, 4": the pages of `pages` (from 1) that `sealed` holds too.
QString SealedAmong(const std::vector<int>& sealed, int first, int last) {
    // Goes through `sealed` and keeps what lies within the span, both ends included: with 2, 5 and
    // 9 sealed, the span 3 to 9 gives "5, 9". An empty text means there is nothing to warn of.
    QStringList found;
    for (int page : sealed)
        if (page >= first && page <= last)
            found << QString::number(page);
    return found.join(QStringLiteral(", "));
}

// A new file is no more open to others than the original.
std::optional<mode_t> ModeOf(const QString& inputPath) {
    struct stat input {};
    if (::stat(QFile::encodeName(inputPath).constData(), &input) != 0)
        return std::nullopt;
    // Only the read, write and execute bits are kept: a regular file's 0100644 becomes 0644, and a
    // set-uid bit is not carried to the copy.
    return mode_t(input.st_mode & 0777);
}

} // namespace

PagePreview::PagePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PagePreview"));
    // Focus by click or Tab is what brings the arrow keys to keyPressEvent.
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
    // Which image is shown, for whoever looks from outside (the tests): the
    // one drawn for this zoom, or a stretched earlier one.
    setProperty("pageImageSize", page_.size());
    update();
}

void PagePreview::setSealImage(QImage seal) {
    seal_ = std::move(seal);
    update();
}

void PagePreview::moveSeal(QRectF rectPx, bool fits) {
    // An empty rectangle hides the seal: painting stops before the seal and its frame, and a press
    // finds nothing to grab. ShowPosition uses this for a 契印.
    sealRect_ = rectPx;
    sealFits_ = fits;
    update();
}

void PagePreview::setMarks(std::vector<PreviewMark> marks) {
    marks_ = std::move(marks);
    update();
}

void PagePreview::setSignedAreas(std::vector<SignedArea> areas) {
    signedAreas_ = std::move(areas);
    // For whoever looks from outside (the tests): each outline, and whether
    // its signature is valid.
    QVariantList shown;
    for (const SignedArea& area : signedAreas_)
        shown << QVariant(area.rect) << QVariant(area.valid);
    setProperty("signedAreas", shown);
    update();
}

void PagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pages without a background of their own are white on paper.
    painter.fillRect(rect(), Qt::white);
    // Drawn at the preview's zoom; while a new zoom's image is on its way
    // the last one stands in, stretched.
    if (!page_.isNull())
        painter.drawImage(QRectF(rect()), page_);
    const QPen sliceFrame(QColor(0, 120, 215), 1, Qt::DashLine);
    for (const PreviewMark& mark : marks_) {
        // The other seals are painted before the signature outlines and the seal being placed, so
        // neither of those is hidden by them.
        painter.drawImage(mark.target, mark.image, mark.source);
        if (mark.framed) {
            painter.setPen(sliceFrame);
            painter.setBrush(Qt::NoBrush);
            // Moved out by half a pixel, so that the one-pixel line runs around the slice and not
            // over its edge.
            painter.drawRect(mark.target.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
    // A signature's seal is part of the page image; its outline says where
    // the next seal should not go.
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (const SignedArea& area : signedAreas_) {
        const QColor colour = area.valid ? QColor(0, 140, 60) : QColor(200, 0, 0);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.rect);
        // Named above the outline, where it hides nothing of the seal.
        painter.drawText(area.rect.topLeft() + QPointF(0, -3),
                         QString::fromUtf8(area.valid ? "署名済" : "署名無効"));
    }
    if (sealRect_.isEmpty())
        return;
    // The seal image is drawn at its own size: it was rendered at the
    // preview's zoom in the screen's pixels, so it needs no second scaling
    // (until a new zoom's image comes).
    const QSizeF own = seal_.deviceIndependentSize();
    // Sizes are compared in logical pixels with some slack, as rounding makes them differ
    // slightly: an image 61 pixels wide at ratio 2 is 30.5 wide, and for a rectangle of 31 it is
    // still drawn unscaled. A null image has size 0 and normally falls through to the second test,
    // which skips it.
    if (std::abs(own.width() - sealRect_.width()) <= 1.5 &&
        std::abs(own.height() - sealRect_.height()) <= 1.5)
        painter.drawImage(sealRect_.topLeft(), seal_);
    else if (!seal_.isNull())
        painter.drawImage(sealRect_, seal_);
    // A thin blue frame means the seal fits on the page; a thicker red one means it hangs over an
    // edge.
    QPen frame(sealFits_ ? QColor(0, 120, 215) : QColor(200, 0, 0), sealFits_ ? 1 : 2,
               Qt::DashLine);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sealRect_.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void PagePreview::mousePressEvent(QMouseEvent* event) {
    // Focus is taken for a press anywhere on the page, so the arrow keys work after it, but a drag
    // starts only with the left button on the seal.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !sealRect_.contains(event->position()))
        return;
    pressedAt_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    if (onPress)
        onPress();
}

void PagePreview::mouseMoveEvent(QMouseEvent* event) {
    // The travel is measured from the press, not from the last move. The window adds it to the
    // place it noted in `onPress`, so a seal held at the page's edge comes back under the pointer
    // when the pointer returns.
    if (pressedAt_ && onDrag)
        onDrag(event->position() - *pressedAt_);
}

void PagePreview::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedAt_ && event->button() == Qt::LeftButton) {
        // Reported once more at the release point, which may lie beyond the last move event, and
        // only then is the drag ended.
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
        // Keys other than the arrows go to the base class, so that Tab and the like still reach
        // whoever handles them.
        QWidget::keyPressEvent(event);
        return;
    }
    if (onNudge)
        onNudge(*direction, shift);
    event->accept();
}

PreviewArea::PreviewArea(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("PreviewArea"));
    setAlignment(Qt::AlignCenter);
    // The preview keeps the size setPageSize gave it. Stretching it to the viewport would break
    // the match between its pixels and the window's scale.
    setWidgetResizable(false);
    // The area takes no focus of its own, so that the arrow keys go on nudging the seal and do not
    // scroll.
    setFocusPolicy(Qt::NoFocus);
}

void PreviewArea::setRoom(QSize room) {
    room_ = room;
    updateGeometry();
}

QSize PreviewArea::sizeHint() const {
    // The preview's size plus the frame on both sides, cut to the room: with a frame of 1, a page
    // of 400 by 566 asks for 402 by 568. Without a widget the whole room is asked for.
    const int frame = 2 * frameWidth();
    QSize wanted = widget() ? widget()->size() + QSize(frame, frame) : room_;
    return wanted.boundedTo(room_);
}

void PreviewArea::wheelEvent(QWheelEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // A notch is 120; touchpads send smaller steps, which add up.
    wheelAngle_ += event->angleDelta().y();
    // Whole notches are taken out and the rest is kept with its sign: three touchpad steps of 50
    // make 150, which zooms by 1 and leaves 30, and -150 zooms by -1 and leaves -30.
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    // The pointer is handed over in the preview's coordinates, which take in how far the page is
    // scrolled; Zoom adds the preview's position to get back to the view.
    if (steps != 0 && onZoom && widget())
        onZoom(steps, widget()->mapFrom(viewport(), event->position()));
}

PdfWindow* PdfWindow::Open(const PdfWindowRequest& request) {
    auto* window = new PdfWindow(request);
    // Load comes before show, so a file that cannot be read never flashes a window. Nothing has
    // been shown yet, so the window is deleted directly and the caller gets nullptr.
    if (!window->Load()) {
        delete window;
        return nullptr;
    }
    window->BuildControls();
    window->show();
    window->raise();
    window->activateWindow();
    // The preview gets the focus last, so the arrow keys move the seal as soon as the window
    // opens.
    window->preview_->setFocus();
    return window;
}

PdfWindow::PdfWindow(const PdfWindowRequest& request)
    : QWidget(request.parent, Qt::Window), request_(request) {
    setObjectName(QStringLiteral("PdfWindow"));
    // The window deletes itself when closed, so the pointer Open returns is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    // The seal, the settings and the program's other windows stay as they
    // were while a PDF is being stamped.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(T(text::PdfWindowCaption) + QStringLiteral(" - ") +
                   QFileInfo(request.inputPath).fileName());
    setAcceptDrops(true);
}

PdfWindow::~PdfWindow() {
    // The job goes first, because its callbacks hold `this`. After it the passwords are
    // overwritten, both the shown file's and those set aside.
    delete job_;
    WipeBytes(password_);
    for (Aside& file : aside_)
        WipeBytes(file.password);
}

bool PdfWindow::ReadOutline() {
    return ReadOutlineOf(request_.inputPath, outline_, password_, nullptr);
}

// qpdf reads the file first, in the worker, with the bounds of every PDF
// from outside; nothing draws a page of a file it refused.
bool PdfWindow::ReadOutlineOf(const QString& path, pdf::PdfOutline& outline, QByteArray& password,
                              QStringList* refusals) {
    const QString name = QFileInfo(path).fileName();
    // Tries with the password at hand and asks again until the file opens, the user gives up or
    // another error comes. On success the password stays in the caller's variable for the later
    // previews and stamps. Giving up returns false without a message and without a line in
    // `refusals`.
    for (;;) {
        try {
            outline = OutlineInWorker(path, password);
            return true;
        } catch (const pdf::PdfPasswordError& error) {
            WipeBytes(password);
            std::optional<QByteArray> typed =
                AskPassword(isVisible() ? this : request_.parent,
                            error.wrong() ? Asked::OpenAgain : Asked::Open, name);
            if (!typed)
                return false;
            password = std::move(*typed);
        } catch (const pdf::PdfStampError& error) {
            // With a list the refusal is only noted, so that adding several files ends in one
            // message; without one it is shown at once.
            if (refusals)
                *refusals << OutcomeLine(path, std::nullopt, error.message());
            else
                request_.dialogs->ShowError(isVisible() ? this : request_.parent,
                                            T(text::PdfNotOpened).arg(name, error.message()));
            return false;
        }
    }
}

bool PdfWindow::Load() {
    // The outline has to come first: the page boxes take their range from the page count, and the
    // seal's place is worked out from the page size.
    if (!ReadOutline())
        return false;
    const Remembered remembered = ReadRemembered(request_.settingsPath);
    position_ = remembered.position;
    // The range the file remembers may name pages this document lacks.
    PagesWanted pages = remembered.pages;
    // Remembered pages 3 to 12 become 3 to 5 in a document of five pages.
    pages.rangeFirst = std::min(pages.rangeFirst, PageCount());
    pages.rangeLast = std::min(pages.rangeLast, PageCount());
    BuildControls();
    {
        // Unblocked, this would run ChangeCorner, which rewrites `position_` while it is still
        // being set up.
        const QSignalBlocker quiet(cornerBox_);
        cornerBox_->setCurrentIndex(int(CornerOf(position_)));
    }
    // These may signal freely: the batch has no seal yet, so KeepPages has nothing to overwrite.
    // The pages go into the first seal below.
    pagesBox_->setCurrentIndex(int(pages.choice));
    rangeFirst_->setValue(pages.rangeFirst);
    rangeLast_->setValue(pages.rangeLast);
    UpdateRangeEnabled();

    batch_ = FileBatch({request_.inputPath});
    // One entry for each file of the batch, under the same index. The entry of the file being
    // shown stays empty, because its outline and password are in `outline_` and `password_`.
    aside_.resize(1);
    PlacedSeal first;
    first.label = T(text::PdfSealInForce);
    first.drawing = {request_.sealPdf, request_.sealWidthMm, request_.sealHeightMm};
    first.position = position_;
    first.pages = pages;
    batch_.addSeal(first);
    // No value in `toDraw_` marks the seal in force, whose image comes from the page's worker; the
    // seals added later carry what SealImage needs to draw them. This list and `sealImages_` must
    // grow and shrink together with the batch's seals.
    toDraw_.push_back(std::nullopt);
    sealImages_.emplace_back();
    // Read before the page is shown, since DrawPage looks through the signatures to decide what to
    // ask of the worker.
    ReadSignatures();
    ShowPage(0);
    if (!request_.morePaths.isEmpty())
        AddFiles(request_.morePaths);
    panel_->showSeals(batch_.seals(), chosen_);
    return true;
}

void PdfWindow::BuildControls() {
    // Load already calls this, as it needs the boxes to put the remembered values in. The call in
    // Open then finds the preview built and does nothing.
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

    area_ = new PreviewArea(this);
    preview_ = new PagePreview(area_);
    area_->setWidget(preview_);
    layout->addWidget(area_, 1);
    const auto statusLabel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
        label->hide();
        return label;
    };
    previewStatus_ = statusLabel("PreviewStatus");
    layout->addWidget(previewStatus_);
    placeStatus_ = statusLabel("PlaceStatus");
    // The text never changes; ShowPosition only shows or hides the line.
    placeStatus_->setText(T(text::PdfSealOffPage));
    layout->addWidget(placeStatus_);

    auto* hint = new QLabel(T(text::PdfHint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* form = new QFormLayout;
    form->addRow(T(text::PdfCornerLabel), BuildPositionRows());
    form->addRow(xLabel_, xBox_);
    form->addRow(yLabel_, yBox_);
    form->addRow(T(text::PdfPagesLabel), BuildPageRow());
    layout->addLayout(form);
    sealedWarning_ = statusLabel("SealedWarning");
    layout->addWidget(sealedWarning_);
    // Shown only for a file that carries signatures.
    signaturesBox_ = new QGroupBox(T("この PDF の電子署名"), this);
    signaturesBox_->setObjectName(QStringLiteral("SignaturesBox"));
    auto* signaturesLayout = new QVBoxLayout(signaturesBox_);
    signatures_ = new QTreeWidget(signaturesBox_);
    signatures_->setObjectName(QStringLiteral("Signatures"));
    signatures_->setHeaderLabels({T("押印者"), T("日時"), T("状態"), T("理由")});
    signatures_->setRootIsDecorated(false);
    // The reason takes what room is left; its whole text is its tooltip.
    signatures_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    signatures_->header()->setStretchLastSection(true);
    signatures_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    signatures_->setMaximumHeight(110);
    signaturesLayout->addWidget(signatures_);
    // The chosen signature's 理由 in full: the list is as narrow as the page.
    signatureDetail_ = new QLabel(signaturesBox_);
    signatureDetail_->setObjectName(QStringLiteral("SignatureDetail"));
    signatureDetail_->setWordWrap(true);
    signaturesLayout->addWidget(signatureDetail_);
    connect(signatures_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        signatureDetail_->setText(item ? item->text(0) + QStringLiteral(": ") + item->text(2) +
                                             QStringLiteral("。") + item->text(3)
                                       : QString());
    });
    signaturesBox_->hide();
    layout->addWidget(signaturesBox_);
    panel_ = new SealUsesPanel(this);
    layout->addWidget(panel_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(panel_->addButton());
    buttons->addStretch(1);
    save_ = new QPushButton(T(text::PdfSave), this);
    save_->setObjectName(QStringLiteral("Save"));
    close_ = new QPushButton(T(text::PdfClose), this);
    close_->setObjectName(QStringLiteral("Close"));
    sign_ = new QPushButton(T("電子署名して保存..."), this);
    sign_->setObjectName(QStringLiteral("SignAndSave"));
    buttons->addWidget(save_);
    buttons->addWidget(sign_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // Tab goes from the page choice to 保存 as it always did; 印を追加 comes
    // after 閉じる.
    setTabOrder(close_, panel_->addButton());

    connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(sign_, &QPushButton::clicked, this, [this] { SignAndSave(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });

    // Notes where the seal lies in millimetres when it is grabbed. Each drag step is worked out
    // from this and not from the seal's latest place.
    preview_->onPress = [this] { dragStart_ = LandsAt(position_, PageSize(), SealSize()); };
    // A 契印 goes where its edge and offset say: it is not dragged.
    preview_->onDrag = [this](QPointF travel) {
        if (!PlacingAcross())
            MoveSealTo(Dragged(dragStart_, travel, scale_, PageSize(), SealSize()));
    };
    preview_->onNudge = [this](Direction direction, bool shift) {
        if (!PlacingAcross())
            MoveSealTo(Nudge(LandsAt(position_, PageSize(), SealSize()), direction, shift,
                             PageSize(), SealSize()));
    };
    area_->onZoom = [this](int steps, QPointF at) { Zoom(steps, at); };
    // Comes last, since it connects the panel and the page boxes, which must exist by then.
    BuildSealUses();
}

void PdfWindow::BuildSealUses() {
    // The page boxes now have two listeners: the ones from BuildPageRow refresh the warning, and
    // these write the choice into the seal being placed.
    for (QSpinBox* box : {rangeFirst_, rangeLast_})
        connect(box, &QSpinBox::valueChanged, this, [this] { KeepPages(); });
    connect(pagesBox_, &QComboBox::currentIndexChanged, this, [this] { KeepPages(); });
    panel_->onChoose = [this](int seal) { ChooseSeal(seal); };
    panel_->onAdd = [this](SealToAdd what) { AddSeal(what); };
    panel_->onRemove = [this] { RemoveSeal(); };
    panel_->onAcross = [this](const pdf::AcrossPages& across) { SetAcross(across); };
    panel_->onAddFiles = [this] {
        Dialogs::FileRequest ask;
        ask.caption = T(text::PdfOpenCaption);
        ask.filter = T(text::PdfFilter);
        ask.folder = QFileInfo(request_.inputPath).absolutePath();
        if (const auto chosen = request_.dialogs->GetOpenFileNames(this, ask))
            AddFiles(*chosen);
    };
    panel_->onStepFile = [this](int step) { ShowFile(batch_.current() + step); };
    panel_->onOwnPlaces = [this](bool own) {
        // From here on `seals()` may mean another list, so the seal is chosen again to bring the
        // boxes and the preview to that list's values.
        batch_.setOwnPlaces(batch_.current(), own);
        ChooseSeal(chosen_);
    };
    panel_->onPickFolder = [this]() -> std::optional<QString> {
        Dialogs::FileRequest ask;
        ask.caption = T(text::PdfOutputFolderCaption);
        ask.folder = QFileInfo(request_.inputPath).absolutePath();
        return request_.dialogs->GetExistingFolder(this, ask);
    };
    panel_->onSaveAll = [this] { SaveAll(); };
}

// The corner and the two distances from its edges; returns the corner's row.
QLayout* PdfWindow::BuildPositionRows() {
    cornerBox_ = new QComboBox(this);
    cornerBox_->setObjectName(QStringLiteral("SealCorner"));
    // In the order of Corner.
    cornerBox_->addItems({T(text::PdfCornerTopRight), T(text::PdfCornerTopLeft),
                          T(text::PdfCornerBottomRight), T(text::PdfCornerBottomLeft)});
    auto mmBox = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(1);
        box->setSingleStep(NudgeMm);
        box->setRange(0, pdf::MaxOffsetMm);
        box->setSuffix(T(text::PdfMmSuffix));
        // The value is reported when the entry is finished and not at each key: typing 12.5 would
        // otherwise send the seal to 1 and then 12 on the way.
        box->setKeyboardTracking(false);
        return box;
    };
    // The names say what the boxes held before there were corners: the
    // first is across the page, the second down it.
    xBox_ = mmBox("SealLeft");
    yBox_ = mmBox("SealTop");
    xLabel_ = new QLabel(this);
    xLabel_->setObjectName(QStringLiteral("SealXLabel"));
    yLabel_ = new QLabel(this);
    yLabel_->setObjectName(QStringLiteral("SealYLabel"));
    connect(cornerBox_, &QComboBox::currentIndexChanged, this, [this] { ChangeCorner(); });
    for (QDoubleSpinBox* box : {xBox_, yBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // Both boxes are read whichever one changed, because a position is the corner and its
            // two distances together.
            SetPosition(MeasuredFrom(ChosenCorner(), xBox_->value(), yBox_->value()));
        });
    auto* row = new QHBoxLayout;
    row->addWidget(cornerBox_);
    row->addStretch(1);
    return row;
}

QLayout* PdfWindow::BuildPageRow() {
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
    for (QSpinBox* box : {rangeFirst_, rangeLast_}) {
        // The upper end is never below 1, so the range stays valid whatever the page count.
        box->setRange(1, std::max(1, PageCount()));
        connect(box, &QSpinBox::valueChanged, this, [this] { ShowSealedWarning(); });
    }
    pagesRow->addWidget(pagesBox_);
    pagesRow->addWidget(rangeFirst_);
    pagesRow->addWidget(new QLabel(T(text::PdfRangeTo), this));
    pagesRow->addWidget(rangeLast_);
    pagesRow->addStretch(1);
    connect(pagesBox_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateRangeEnabled();
        ShowSealedWarning();
    });
    return pagesRow;
}

SizeMm PdfWindow::PageSize() const {
    // `page_` has to be an index into the current outline. ShowPage clamps it, and ShowFile sets
    // it together with the outline it belongs to.
    const pdf::PageView& view = outline_.pages[size_t(page_)];
    return {pdf::ViewWidthMm(view), pdf::ViewHeightMm(view)};
}

SizeMm PdfWindow::SealSize() const {
    // The cast is there only because `seals()` is not const; nothing is changed through it. While
    // no seal has been added, the size from the request stands in.
    const std::vector<PlacedSeal>& seals = const_cast<FileBatch&>(batch_).seals();
    if (seals.empty())
        return {request_.sealWidthMm, request_.sealHeightMm};
    return seals[size_t(chosen_)].size();
}

void PdfWindow::ShowPage(int page) {
    // Any number may be passed, as from the page buttons: it is held within the document. The
    // steps below depend on their order: the room decides the scale, the scale the preview's size
    // and the seal's place, and the window is fitted last, once the warning lines are shown or
    // hidden.
    page_ = std::clamp(page, 0, PageCount() - 1);
    const SizeMm size = PageSize();
    const QSize room = PreviewRoom();
    area_->setRoom(room);
    const int frame = 2 * area_->frameWidth();
    // The frame is taken off the room first; otherwise a page that just fits would lose a few
    // pixels to it and start to scroll.
    fitted_ =
        PreviewScale::Fitting(size.width, size.height, room.width() - frame, room.height() - frame);
    // The zoom is kept from page to page, but applied to this page's own fitted scale.
    scale_ = fitted_.Zoomed(zoom_, size.width, size.height);
    preview_->setPageSize(PixelsOf(size.width, size.height, scale_));
    pageLabel_->setText(T(text::PdfPageOf).arg(page_ + 1).arg(PageCount()));
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < PageCount());
    ShowPosition();
    ShowSealedWarning();
    DrawPage();
    FitWindow();
}

// The window at the size its contents ask for, on the screen. (adjustSize
// would cut a window whose preview may grow to two thirds of the screen,
// and leave the preview's frame scrolling a page it had room for.)
void PdfWindow::FitWindow() {
    QSize wanted = sizeHint();
    // Labels that wrap get taller as the window gets narrower, so the plain size hint can be too
    // low for the width it asks for.
    if (layout() && layout()->hasHeightForWidth())
        wanted.setHeight(std::max(wanted.height(), layout()->totalHeightForWidth(wanted.width())));
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() -
                                  QSize(FrameAllowance / 4, FrameAllowance));
    resize(wanted.expandedTo(minimumSizeHint()));
    KeepOnScreen();
}

// The room the screen leaves the preview once the rest of the window is
// there: at most PreviewWidth x PreviewHeight, so that a page of any size
// leaves the number boxes, the page choice and 保存 on the screen.
QSize PdfWindow::PreviewRoom() const {
    const QSize largest(PreviewWidth, PreviewHeight);
    const QScreen* shown = screen();
    if (!shown || !layout())
        return largest;
    const QRect free = shown->availableGeometry();
    // What the window needs besides the preview: the whole layout's height less the preview area's
    // share of it.
    int others = layout()->sizeHint().height() - area_->sizeHint().height();
    // The lines that come and go as the seal moves or the pages change keep
    // their room, so that they never push the page into scrolling.
    for (const QLabel* line : {placeStatus_, sealedWarning_})
        if (line->isHidden())
            others += line->sizeHint().height() + std::max(0, layout()->spacing());
    const QMargins margins = layout()->contentsMargins();
    // Before the window is shown its frame cannot be measured, so an allowance is used; afterwards
    // the real title bar counts.
    const int titleBar = isVisible() && frameGeometry().height() > height()
                             ? frameGeometry().height() - height()
                             : FrameAllowance;
    const int sides = isVisible() && frameGeometry().width() > width()
                          ? frameGeometry().width() - width()
                          : FrameAllowance / 4;
    const QSize room(free.width() - margins.left() - margins.right() - sides,
                     free.height() - others - titleBar);
    // A screen too small for any of it still gets a page it can show.
    return room.boundedTo(largest).expandedTo(QSize(120, 120));
}

void PdfWindow::KeepOnScreen() {
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect free = shown->availableGeometry();
    const QRect frame = frameGeometry();
    if (free.contains(frame))
        return;
    // QRect's right edge is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
    // frame 800 wide may start at 1120 at most. A frame wider than the screen keeps its left edge
    // visible, and below it is the same with the top.
    const int left = std::clamp(frame.left(), free.left(),
                                std::max(free.left(), free.right() + 1 - frame.width()));
    const int top = std::clamp(frame.top(), free.top(),
                               std::max(free.top(), free.bottom() + 1 - frame.height()));
    move(pos() + QPoint(left, top) - frame.topLeft());
}

// Zooms about the point `at` of the preview, which stays under the pointer.
void PdfWindow::Zoom(int steps, QPointF at) {
    const SizeMm size = PageSize();
    // Zoom 1 is the fitted page, and nothing smaller is offered. At either limit the value does
    // not change, and the return below saves a needless redraw.
    const double zoom = std::clamp(zoom_ * std::pow(ZoomStep, steps), 1.0,
                                   fitted_.MaxZoom(size.width, size.height));
    if (zoom == zoom_)
        return;
    // Two things are noted before the scale changes: where the pointer is in the view, and which
    // spot of the page in millimetres lies under it.
    const QPointF inView = at + QPointF(preview_->pos());
    const QPointF mm(scale_.toMm(at.x()), scale_.toMm(at.y()));
    zoom_ = zoom;
    scale_ = fitted_.Zoomed(zoom_, size.width, size.height);
    preview_->setPageSize(PixelsOf(size.width, size.height, scale_));
    area_->updateGeometry();
    // The scroll is the spot's new place less the pointer's place in the view: a spot that moves
    // from 200 to 400 pixels, seen at 150, needs a scroll of 250. The preview is resized before
    // this, because the scroll bars cut values to a range that follows its size.
    area_->horizontalScrollBar()->setValue(int(std::lround(scale_.toPixels(mm.x()) - inView.x())));
    area_->verticalScrollBar()->setValue(int(std::lround(scale_.toPixels(mm.y()) - inView.y())));
    ShowPosition();
    DrawPage();
}

void PdfWindow::DrawPage() {
    // A page asked for before the last one came: the last one's worker goes.
    if (job_) {
        // The callbacks are cut before deleteLater, since the job lives on until the event loop
        // runs again and could otherwise still deliver the old page over the new one.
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
    // The screen's pixel ratio, lowered where the drawing would be too fine or too large, but
    // never below 1: if MaxPreviewSide were 3000, a page 2000 pixels high on a screen of ratio 2
    // would be drawn at 1.5.
    const double ratio = std::max(
        1.0, std::min({preview_->devicePixelRatioF(), MaxPixelsPerMm / scale_.pixelsPerMm,
                       double(MaxPreviewSide) / std::max(logical.width(), logical.height())}));
    PreviewScale deviceScale = scale_;
    deviceScale.pixelsPerMm *= ratio;
    // Images drawn at another scale would come out the wrong size, so they are dropped, and
    // SealImage draws them again on demand. The seal in force is left alone, because its new image
    // comes with this job.
    if (deviceScale.pixelsPerMm != deviceScale_.pixelsPerMm || ratio != ratio_)
        for (size_t seal = 0; seal < sealImages_.size(); ++seal)
            if (toDraw_[seal])
                sealImages_[seal] = QImage();
    deviceScale_ = deviceScale;
    ratio_ = ratio;
    PreviewJob::Request request;
    request.inputPath = request_.inputPath;
    request.password = &password_;
    request.sealPdf = request_.sealPdf;
    request.page = page_;
    request.pagePixels = ratio == 1.0 ? logical : PixelsOf(size.width, size.height, deviceScale);
    request.pixelsPerMm = deviceScale.pixelsPerMm;
    // Set only when a signature's field lies on this page. Signature rows count pages from 1,
    // `page_` from 0.
    request.widgets =
        std::any_of(signatureRows_.begin(), signatureRows_.end(),
                    [this](const SignatureRow& row) { return row.page == page_ + 1; });
    auto* job = new PreviewJob(request);
    job_ = job;
    job->onSeal = [this, ratio](QImage seal) {
        // Marks how many image pixels go to one logical pixel, so the finer drawing takes the same
        // space on the page. The ratio is captured by value and is the one this job was asked for.
        seal.setDevicePixelRatio(ratio);
        // The seal in force, unless it was taken off.
        if (!toDraw_.empty() && !toDraw_[0])
            sealImages_[0] = std::move(seal);
        RefreshSeals();
    };
    job->onPage = [this, ratio](QImage page) {
        page.setDevicePixelRatio(ratio);
        preview_->setPage(std::move(page));
    };
    job->onFailed = [this] {
        // The old image is cleared, so that no other page's picture stands under this page's
        // number. The window is fitted again because the message takes a line.
        preview_->setPage(QImage());
        previewStatus_->setText(T(text::PdfPageNotShown));
        previewStatus_->show();
        FitWindow();
    };
    job->start();
}

Corner PdfWindow::ChosenCorner() const {
    // A combo box without a choice has index -1, which becomes the first corner instead of a value
    // outside the enum.
    return Corner(std::clamp(cornerBox_->currentIndex(), 0, int(Corner::BottomLeft)));
}

void PdfWindow::SetPosition(const pdf::SealPosition& position) {
    // Typed numbers, drags, nudges and a change of corner all end here, so `position_` and the
    // chosen seal stay the same. A 契印 is placed by its edge and offset, so its position is left as
    // it was.
    position_ = position;
    if (!batch_.seals().empty() && !Seal().across)
        Seal().position = position_;
    ShowPosition();
}

// The numbers as given, and the seal where they put it on the page shown.
void PdfWindow::ShowPosition() {
    const Corner corner = CornerOf(position_);
    for (auto [box, value] : {std::pair{xBox_, position_.x.mm}, std::pair{yBox_, position_.y.mm}}) {
        // Blocked for two reasons: setting one box would signal and read the other while it still
        // holds its old number, and the box rounds to one decimal, which would go back into
        // `position_`.
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
    {
        const QSignalBlocker quiet(cornerBox_);
        cornerBox_->setCurrentIndex(int(corner));
    }
    // The labels name the edge each number is measured from, which changes with the corner.
    xLabel_->setText(T(position_.x.fromFarEdge ? text::PdfRightLabel : text::PdfLeftLabel));
    yLabel_->setText(T(position_.y.fromFarEdge ? text::PdfBottomLabel : text::PdfTopLabel));
    const SizeMm seal = SealSize();
    const pdf::SeenPoint topLeft = LandsAt(position_, PageSize(), seal);
    const bool fits = FitsOn(topLeft, PageSize(), seal);
    const QSize sealPx = PixelsOf(seal.width, seal.height, scale_);
    if (PlacingAcross()) {
        // A 契印 shows as its slices, not where the numbers put a seal.
        preview_->moveSeal(QRectF(), true);
        placeStatus_->hide();
    } else {
        preview_->moveSeal(
            QRectF(QPointF(scale_.toPixels(topLeft.xMm), scale_.toPixels(topLeft.yMm)),
                   QSizeF(sealPx)),
            fits);
        // A seal over the edge is only pointed out, here by the line and in the preview by the red
        // frame; the typed numbers stay as they are.
        placeStatus_->setVisible(!fits);
    }
    RefreshSeals();
}

// A drag or a nudge: the seal on the page shown, measured from the corner
// chosen.
void PdfWindow::MoveSealTo(pdf::SeenPoint topLeft) {
    const SizeMm seal = SealSize();
    // Clamped before it is turned into numbers, so unlike typed values a drag or a nudge cannot
    // leave the seal off the page.
    SetPosition(
        PositionOf(ClampToPage(topLeft, PageSize(), seal), ChosenCorner(), PageSize(), seal));
}

// Another corner keeps the seal where it is on the page shown, in numbers
// from the new corner; a seal off the page keeps the numbers instead.
void PdfWindow::ChangeCorner() {
    const SizeMm seal = SealSize();
    // The corner box already shows the new corner here, while `position_` is still measured from
    // the old one. That is why the place on the page can be found first and then expressed from
    // the new corner.
    const pdf::SeenPoint topLeft = LandsAt(position_, PageSize(), seal);
    if (FitsOn(topLeft, PageSize(), seal))
        SetPosition(PositionOf(topLeft, ChosenCorner(), PageSize(), seal));
    else
        SetPosition(MeasuredFrom(ChosenCorner(), position_.x.mm, position_.y.mm));
}

void PdfWindow::ShowSealedWarning() {
    // The page boxes are built before the warning label, so a signal from them could come while
    // either is still missing.
    if (!sealedWarning_ || !rangeLast_)
        return;
    // The choice is resolved against the page shown, so "this page" warns of that page alone. A
    // choice that names no pages of the document gives no warning.
    const std::optional<pdf::PageSpan> span =
        pdf::ResolvePages(ToSelection(Wanted(), page_ + 1), PageCount());
    const QString pages =
        span ? SealedAmong(outline_.sealedPages, span->first, span->last) : QString();
    sealedWarning_->setText(T(text::PdfAlreadySealed).arg(pages));
    sealedWarning_->setVisible(!pages.isEmpty());
}

void PdfWindow::UpdateRangeEnabled() {
    const bool range = pagesBox_->currentIndex() == int(PageChoice::Range);
    rangeFirst_->setEnabled(range);
    rangeLast_->setEnabled(range);
}

PagesWanted PdfWindow::Wanted() const {
    // The cast relies on the box listing its items in the order of PageChoice.
    return {PageChoice(pagesBox_->currentIndex()), rangeFirst_->value(), rangeLast_->value()};
}

std::optional<QString> PdfWindow::AskTarget() {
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
        return std::nullopt;
    QString target = *chosen;
    // Added before the check below, so that the question is about the file that will be written:
    // "report" asks about "report.pdf".
    if (!target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        target += QStringLiteral(".pdf");
    const QFileInfo targetInfo(target);
    if (targetInfo.exists()) {
        // Canonical paths see through links and relative parts, so the original is recognised
        // under another name and gets its own, stronger question.
        const bool original =
            targetInfo.canonicalFilePath() == QFileInfo(request_.inputPath).canonicalFilePath();
        if (!dialogs.ConfirmOkCancel(
                this, T(original ? text::PdfOverwriteOriginal : text::OverwriteQuestion),
                T(text::OverwriteCaption)))
            return std::nullopt;
    }
    return target;
}

void PdfWindow::Save() {
    Dialogs& dialogs = *request_.dialogs;
    const std::optional<QString> asked = AskTarget();
    if (!asked)
        return;
    const QString target = *asked;

    const std::optional<pdf::StampedPdf> stamped = Stamp(OptionsOf(batch_.current()));
    // Stamp has already shown the reason, or the user gave up at the password, so nothing more is
    // said here.
    if (!stamped)
        return;
    try {
        ReplaceFileAtomically(target, stamped->bytes, FileUse::Output, ModeOf(request_.inputPath));
    } catch (const SettingsError& error) {
        dialogs.ShowError(this, error.message());
        return;
    }
    // Recorded once the file is in place, so a save that failed leaves no line and does not change
    // the remembered choices.
    RecordInLedger(request_.inputPath, target, stamped->bytes);
    KeepChoice();
    RememberDialogFolder(request_.settingsPath, target);
    const bool original =
        QFileInfo(target).canonicalFilePath() == QFileInfo(request_.inputPath).canonicalFilePath();
    // What the stamp had to say (a repaired file, pages sealed before)
    // follows, a line each.
    QStringList lines{T(text::PdfSaved).arg(QDir::toNativeSeparators(target))};
    lines += stamped->warnings;
    dialogs.ShowMessage(this, lines.join(QLatin1Char('\n')));
    // The window shows the file as it now is, with the seal just saved.
    if (original)
        Reload();
}

// The seal being placed becomes the appearance of an electronic signature,
// where 保存 would stamp it, on the first of its pages. The key's password
// or PIN is asked each time and goes to the worker on its descriptor; the
// settings keep only which key was used.
void PdfWindow::SignAndSave() {
    Dialogs& dialogs = *request_.dialogs;
    const QString name = QFileInfo(request_.inputPath).fileName();
    // A signature has a single appearance, so exactly one seal is taken, and not a 契印, which is
    // spread over the pages.
    if (batch_.seals().size() != 1 || PlacingAcross()) {
        dialogs.ShowError(this, T("電子署名の外観にできる印は 1 つです。ほかの印や契印は先に"
                                  "「保存」で押してから、その PDF に署名してください。"));
        return;
    }
    const std::vector<int> pages = WantedPages(Seal().pages, page_ + 1, PageCount());
    if (pages.empty()) {
        dialogs.ShowError(this, T(text::PdfStampFailed).arg(name, T("そのページはありません")));
        return;
    }
    SignDialog choose(this, dialogs, ReadSignChoice(request_.settingsPath),
                      [] { return TokensInWorker(); });
    if (choose.exec() != QDialog::Accepted)
        return;
    const SignChoice choice = choose.choice();
    const std::optional<TokenEntry> token = choose.token();
    // The target is asked for before the secret, so that cancelling here means no password was
    // typed and the secret is held for a shorter time.
    const std::optional<QString> asked = AskTarget();
    if (!asked)
        return;
    const QString target = *asked;
    std::optional<QByteArray> secret = AskKeySecret(this, choice, token);
    if (!secret)
        return;
    SignJob job;
    job.choice = choice;
    job.seal = Seal().drawing;
    job.position = Seal().position;
    // A signature sits on one page: with all pages chosen this is page 1, and with the range 3 to
    // 5 it is page 3.
    job.page = pages.front();
    pdf::StampedPdf signedPdf;
    try {
        signedPdf = SignInWorker(request_.inputPath, job, *secret);
        // Overwritten as soon as the worker is done with it, both here and when signing fails,
        // before any message waits for the user.
        WipeBytes(*secret);
    } catch (const pdf::PdfStampError& error) {
        WipeBytes(*secret);
        dialogs.ShowError(this, T("%1 に電子署名できません。\n%2").arg(name, error.message()));
        return;
    }
    try {
        ReplaceFileAtomically(target, signedPdf.bytes, FileUse::Output, ModeOf(request_.inputPath));
    } catch (const SettingsError& error) {
        dialogs.ShowError(this, error.message());
        return;
    }
    RecordInLedger(request_.inputPath, target, signedPdf.bytes);
    // The key choice is stored only after the signed file is written; a failed or cancelled
    // signing leaves the last one remembered.
    StoreSignChoice(request_.settingsPath, choice);
    KeepChoice();
    RememberDialogFolder(request_.settingsPath, target);
    const bool original =
        QFileInfo(target).canonicalFilePath() == QFileInfo(request_.inputPath).canonicalFilePath();
    QStringList lines{
        T("電子署名した PDF を保存しました。\n%1").arg(QDir::toNativeSeparators(target))};
    lines += signedPdf.warnings;
    dialogs.ShowMessage(this, lines.join(QLatin1Char('\n')));
    if (original)
        Reload();
}

// The worker checks the file's signatures; a file it cannot check shows
// none, as the page itself still shows every seal.
void PdfWindow::ReadSignatures() {
    try {
        signatureRows_ = SignaturesInWorker(request_.inputPath);
    } catch (const pdf::PdfStampError&) {
        signatureRows_.clear();
    }
    ShowSignatures();
}

void PdfWindow::ShowSignatures() {
    signatures_->clear();
    for (const SignatureRow& row : signatureRows_) {
        // The time is turned into local time for display, and a row without a readable time shows
        // an empty cell. The mark after it sets a timestamped time apart from the others.
        const QString when =
            row.time.isValid()
                ? row.time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) +
                      (row.timestamped ? T("（タイムスタンプ）") : QString())
                : QString();
        QString signer = row.signer;
        if (row.documentTimestamp)
            signer = T("文書タイムスタンプ: ") + signer;
        auto* item =
            new QTreeWidgetItem(signatures_, {signer, when, StatusText(row), ReasonText(row)});
        item->setForeground(2, row.valid ? QColor(0, 120, 50) : QColor(200, 0, 0));
        item->setToolTip(3, ReasonText(row));
        if (row.page > 0)
            item->setToolTip(0, T("%1 ページ目").arg(row.page));
    }
    // Choosing the first row fires currentItemChanged, which fills the detail line below the list.
    if (signatures_->topLevelItemCount() > 0)
        signatures_->setCurrentItem(signatures_->topLevelItem(0));
    const bool any = !signatureRows_.empty();
    if (any != signaturesBox_->isVisible()) {
        signaturesBox_->setVisible(any);
        // Fitted only once the window is on the screen; during Load the ShowPage that follows does
        // it.
        if (preview_ && isVisible())
            FitWindow();
    }
    // The outlines on the page are made from these same rows, so they are renewed with the list.
    RefreshSeals();
}

// The stamp in the worker; a file whose permissions forbid the change asks
// for its owner password, which then serves the previews too. nullopt when
// it failed (the reason shown) or the user gave up.
std::optional<pdf::StampedPdf> PdfWindow::Stamp(const pdf::StampOptions& options) {
    const QString name = QFileInfo(request_.inputPath).fileName();
    QByteArray tried;
    std::optional<Asked> ask;
    // The first round uses the window's own password. If the file is locked, `ask` is set and each
    // later round prompts: a wrong entry asks again with the other label, the right one ends the
    // loop, and giving up returns nullopt.
    for (;;) {
        if (ask) {
            std::optional<QByteArray> owner = AskPassword(this, *ask, name);
            // The attempt that was turned down is overwritten before the next one takes its place.
            WipeBytes(tried);
            if (!owner)
                return std::nullopt;
            tried = std::move(*owner);
        }
        try {
            std::optional<pdf::StampedPdf> stamped =
                StampInWorker(request_.inputPath, options, ask ? tried : password_);
            if (ask) {
                // The owner password worked, so it replaces the one that could only open the file,
                // and later previews and stamps use it without asking.
                WipeBytes(password_);
                password_ = std::move(tried);
            }
            return stamped;
        } catch (const pdf::PdfLockedError&) {
            ask = ask ? Asked::OwnerAgain : Asked::Owner;
        } catch (const pdf::PdfPasswordError& error) {
            // A password typed here that is neither of the file's; the
            // window's own opened the file, so only a file changed since
            // turns it down.
            if (!ask) {
                request_.dialogs->ShowError(this,
                                            T(text::PdfStampFailed).arg(name, error.message()));
                return std::nullopt;
            }
            ask = Asked::OwnerAgain;
        } catch (const pdf::PdfStampError& error) {
            WipeBytes(tried);
            request_.dialogs->ShowError(this, T(text::PdfStampFailed).arg(name, error.message()));
            return std::nullopt;
        }
    }
}

// The seal ledger's line for a saved PDF, when the settings turn it on. A
// line that cannot be written is said; the PDF stays saved.
void PdfWindow::RecordInLedger(const QString& input, const QString& target,
                               const QByteArray& written) {
    ledger::Press press;
    press.kind = SealKind(request_.sealKind);
    press.action = ledger::Action::Pdf;
    press.file = target;
    press.inputPdf = input;
    press.written = written;
    press.reason = request_.ledgerReason;
    if (const auto problem = ledger::RecordPress(request_.settingsPath, press))
        request_.dialogs->ShowError(this, T(text::LedgerNotWritten).arg(problem->japanese()));
}

// The document read again after the original was overwritten; the choices
// in the window stay as they are.
void PdfWindow::Reload() {
    if (!ReadOutline()) {
        // The reason was already shown, or the user gave up at the password. The outline no longer
        // matches the file on disk, so the window does not stay open.
        close();
        return;
    }
    for (QSpinBox* box : {rangeFirst_, rangeLast_})
        box->setMaximum(std::max(1, PageCount()));
    ReadSignatures();
    ShowPage(page_);
}

// The settings file remembers where the seal in force went, as it did when
// there was only that one; a save without it leaves the file as it was.
void PdfWindow::KeepChoice() {
    // A value in the first entry means the seal in force was removed and another moved up to its
    // place. That one's position is not remembered, and neither is a 契印's.
    if (toDraw_.empty() || toDraw_[0] || batch_.shared().front().across)
        return;
    // Taken from the shared list, so places adjusted for one file do not become the default for
    // the next document.
    StoreRemembered(request_.settingsPath,
                    {batch_.shared().front().position, batch_.shared().front().pages});
}

void PdfWindow::KeepPages() {
    if (!batch_.seals().empty())
        Seal().pages = Wanted();
    RefreshSeals();
}

void PdfWindow::ChooseSeal(int seal) {
    // There must be at least one seal, which RemoveSeal sees to by keeping the last.
    chosen_ = std::clamp(seal, 0, int(batch_.seals().size()) - 1);
    const PlacedSeal& chosen = Seal();
    {
        // Each box is set in turn. Unblocked, the first would make KeepPages store the new choice
        // together with the previous seal's range in the seal just chosen.
        const QSignalBlocker quietPages(pagesBox_), quietFirst(rangeFirst_), quietLast(rangeLast_);
        pagesBox_->setCurrentIndex(int(chosen.pages.choice));
        rangeFirst_->setValue(chosen.pages.rangeFirst);
        rangeLast_->setValue(chosen.pages.rangeLast);
    }
    UpdateRangeEnabled();
    // The position boxes mean nothing for a 契印, which is set by its edge and offset in the panel.
    for (QWidget* box : std::initializer_list<QWidget*>{cornerBox_, xBox_, yBox_})
        box->setEnabled(!chosen.across);
    panel_->showSeals(batch_.seals(), chosen_);
    SetPosition(chosen.position);
    ShowSealedWarning();
}

void PdfWindow::AddSeal(SealToAdd what) {
    QString from = request_.settingsPath;
    // Without a kind the user picks a seal file; with one the seal is made from the program's own
    // settings file.
    if (!what.kind) {
        Dialogs::FileRequest ask;
        ask.caption = T(text::PdfSealOpenCaption);
        ask.filter = T(text::PdfSealFilter);
        ask.folder = SealListFolder(request_.settingsPath, CurrentDialogFolderEnvironment());
        const std::optional<QString> chosen = request_.dialogs->GetOpenFileName(this, ask);
        if (!chosen || chosen->isEmpty())
            return;
        from = *chosen;
    }
    MadeSeal made = MakeSeal(from, what.kind, QDate::currentDate());
    const QString name = QFileInfo(from).fileName();
    if (made.guarded) {
        request_.dialogs->ShowError(this, T(text::PdfSealGuarded).arg(name));
        return;
    }
    if (!made.placed) {
        request_.dialogs->ShowError(this, T(text::PdfSealNotRead).arg(name, made.problem));
        return;
    }
    PlacedSeal& placed = *made.placed;
    const SizeMm page = PageSize();
    if (what.across) {
        // Half way down the right edge of every page, where a 契印 usually goes.
        placed.across = pdf::AcrossPages{};
        // On a page 297 mm high, a seal of 20 mm starts at 138.5. A seal taller than the page
        // starts at 0.
        placed.across->offsetMm = std::max(0.0, (page.height - placed.drawing.heightMm) / 2);
        placed.pages = {PageChoice::All, 1, PageCount()};
    } else {
        // Below the seal being placed, so that neither hides the other, and
        // from the same corner.
        const pdf::SeenPoint now = LandsAt(Seal().position, page, Seal().size());
        // Leaves 5 mm between the two: a seal 20 mm from the top and 20 mm high puts the new one
        // at 45 mm. Near the bottom edge the clamp pulls it back up, and the two may then overlap.
        const pdf::SeenPoint below =
            ClampToPage({now.xMm, now.yMm + Seal().size().height + 5}, page, placed.size());
        placed.position = PositionOf(below, CornerOf(Seal().position), page, placed.size());
        placed.pages = Seal().pages;
    }
    // The batch and the two lists below grow together, which keeps one index valid for all three.
    batch_.addSeal(placed);
    toDraw_.push_back(made.toDraw);
    sealImages_.emplace_back();
    ChooseSeal(int(batch_.seals().size()) - 1);
    // The window makes room for the rows that came.
    ShowPage(page_);
}

void PdfWindow::RemoveSeal() {
    // The last seal stays, since the window reads the chosen seal in many places without asking
    // whether there is one.
    if (batch_.seals().size() < 2)
        return;
    batch_.removeSeal(chosen_);
    toDraw_.erase(toDraw_.begin() + chosen_);
    sealImages_.erase(sealImages_.begin() + chosen_);
    // The seal after the removed one takes its index and becomes the chosen one. If the last of
    // three was removed, index 2 becomes 1.
    ChooseSeal(std::min(chosen_, int(batch_.seals().size()) - 1));
    ShowPage(page_);
}

void PdfWindow::SetAcross(const pdf::AcrossPages& across) {
    // The panel's 契印 settings are ignored while an ordinary seal is chosen, so they cannot turn it
    // into one.
    if (Seal().across)
        Seal().across = across;
    RefreshSeals();
}

QImage PdfWindow::SealImage(int seal) {
    QImage& image = sealImages_[size_t(seal)];
    // Drawn at first use and kept until DrawPage drops it for another scale. The seal in force has
    // nothing to draw from here and stays null until its worker delivers it.
    if (image.isNull() && toDraw_[size_t(seal)]) {
        const PlacedSeal& placed = batch_.seals()[size_t(seal)];
        image = SealPreviewImage(
            *toDraw_[size_t(seal)],
            PixelsOf(placed.drawing.widthMm, placed.drawing.heightMm, deviceScale_));
        image.setDevicePixelRatio(ratio_);
    }
    return image;
}

void PdfWindow::RefreshSeals() {
    if (!preview_)
        return;
    std::vector<PagePreview::SignedArea> signedAreas;
    for (const SignatureRow& row : signatureRows_) {
        // Signatures without a visible place on this page get no outline. The page count is
        // checked as well, because the row comes from another reading of the file than the
        // outline.
        if (row.page != page_ + 1 || row.page > PageCount() || row.rect.empty())
            continue;
        const QRectF mm = SeenRectMm(outline_.pages[size_t(page_)], row.rect);
        signedAreas.push_back({QRectF(scale_.toPixels(mm.x()), scale_.toPixels(mm.y()),
                                      scale_.toPixels(mm.width()), scale_.toPixels(mm.height())),
                               row.valid});
    }
    preview_->setSignedAreas(std::move(signedAreas));
    if (batch_.seals().empty())
        return;
    const std::vector<PlacedSeal>& seals = batch_.seals();
    const int page = page_ + 1;
    std::vector<PreviewMark> marks;
    QString acrossProblem;
    for (int i = 0; i < int(seals.size()); ++i) {
        const PlacedSeal& seal = seals[size_t(i)];
        const QImage image = SealImage(i);
        // The chosen seal is left out because the preview paints it with its frame, so it would
        // appear twice. A chosen 契印 does go through here, as slices. Seals without an image yet
        // are passed over until RefreshSeals runs again.
        if (image.isNull() || (i == chosen_ && !seal.across))
            continue;
        const std::vector<int> pages = WantedPages(seal.pages, page, PageCount());
        std::vector<SealSlice> slices;
        if (seal.across) {
            const QRectF share = InkShare(image);
            // The inked part as fractions of the image, turned into millimetres: a share that
            // starts at 0.1 and is 0.8 wide gives, for a 20 mm seal, ink from 2 mm on and 16 mm
            // wide.
            const QRectF ink(share.x() * seal.drawing.widthMm, share.y() * seal.drawing.heightMm,
                             share.width() * seal.drawing.widthMm,
                             share.height() * seal.drawing.heightMm);
            // Only the chosen seal's problem is collected, since the panel shows the settings of
            // that one.
            slices = AcrossSlices(*seal.across, pages, page, outline_.pages, seal.size(), ink,
                                  i == chosen_ ? &acrossProblem : nullptr);
        } else if (std::find(pages.begin(), pages.end(), page) != pages.end()) {
            // An ordinary seal is a single slice: the whole drawing, moved to where its numbers
            // put it on this page.
            const QRectF whole(QPointF(0, 0), QSizeF(seal.drawing.widthMm, seal.drawing.heightMm));
            const pdf::SeenPoint at = LandsAt(seal.position, PageSize(), seal.size());
            slices.push_back({whole, whole.translated(at.xMm, at.yMm)});
        }
        // The image's own pixels a millimetre of the drawing.
        const double xScale = image.width() / seal.drawing.widthMm;
        const double yScale = image.height() / seal.drawing.heightMm;
        for (const SealSlice& slice : slices)
            marks.push_back(
                {image,
                 QRectF(slice.part.x() * xScale, slice.part.y() * yScale,
                        slice.part.width() * xScale, slice.part.height() * yScale),
                 QRectF(scale_.toPixels(slice.onPage.x()), scale_.toPixels(slice.onPage.y()),
                        scale_.toPixels(slice.onPage.width()),
                        scale_.toPixels(slice.onPage.height())),
                 i == chosen_});
    }
    preview_->setMarks(std::move(marks));
    panel_->showAcrossProblem(acrossProblem);
    // The seal being placed is where ShowPosition put its frame.
    preview_->setSealImage(Seal().across ? QImage() : SealImage(chosen_));
}

void PdfWindow::AddFiles(const QStringList& paths) {
    const QStringList known = batch_.paths();
    QStringList refused;
    for (const QString& path : paths) {
        // A throwaway batch of the known paths does the comparison, so a file already there under
        // another spelling is found before it is opened or a password is asked for.
        if (known.contains(path) || !FileBatch(known).add({path}))
            continue;
        Aside opened;
        if (!ReadOutlineOf(path, opened.outline, opened.password, &refused)) {
            WipeBytes(opened.password);
            continue;
        }
        // Added only after the outline was read, so a refused file never becomes one the window
        // can step to.
        batch_.add({path});
        aside_.push_back(std::move(opened));
    }
    // Kept for the whole session of the window, so that SaveAll can begin its report with the
    // files that never got in.
    refused_ << refused;
    if (!refused.isEmpty())
        request_.dialogs->ShowError(this, T(text::PdfSomeNotOpened).arg(refused.join('\n')));
    ShowFiles();
    ShowPage(page_);
}

void PdfWindow::ShowFiles() {
    panel_->showFiles(batch_.current(), batch_.count(),
                      QFileInfo(batch_.path(batch_.current())).fileName(),
                      batch_.ownPlaces(batch_.current()));
}

void PdfWindow::ShowFile(int file) {
    file = std::clamp(file, 0, batch_.count() - 1);
    if (file == batch_.current())
        return;
    Aside& leaving = aside_[size_t(batch_.current())];
    // Swapped rather than copied, so the password stays in one place. Going from file 0 to file 1,
    // entry 0 takes what was shown and hands over its empty values, which then end up in entry 1.
    std::swap(leaving.outline, outline_);
    std::swap(leaving.password, password_);
    leaving.page = page_;
    batch_.show(file);
    Aside& coming = aside_[size_t(file)];
    std::swap(coming.outline, outline_);
    std::swap(coming.password, password_);
    request_.inputPath = batch_.path(file);
    setWindowTitle(T(text::PdfWindowCaption) + QStringLiteral(" - ") +
                   QFileInfo(request_.inputPath).fileName());
    for (QSpinBox* box : {rangeFirst_, rangeLast_}) {
        // A narrower range changes the boxes' values; unblocked, that would be written into the
        // seal's pages for this file.
        const QSignalBlocker quiet(box);
        box->setRange(1, std::max(1, PageCount()));
    }
    ShowFiles();
    // Set before the signatures and the seal are refreshed, because both look up the page in the
    // outline that has just been swapped in.
    page_ = coming.page;
    ReadSignatures();
    // The same index, but perhaps another list: the new file may have its own places, so the boxes
    // are filled again from them.
    ChooseSeal(chosen_);
    ShowPage(coming.page);
}

pdf::StampOptions PdfWindow::OptionsOf(int file) {
    // Each file keeps the page it was last shown at, so "this page" can mean page 3 in one file
    // and page 1 in another.
    const int page = file == batch_.current() ? page_ : aside_[size_t(file)].page;
    pdf::StampOptions options;
    for (const PlacedSeal& seal : batch_.sealsOf(file))
        options.seals.push_back(ToSealUse(seal, page + 1));
    return options;
}

void PdfWindow::SaveAll() {
    Dialogs& dialogs = *request_.dialogs;
    // One plan for each file in the batch's order, so the index of a plan also finds that file's
    // password and seals.
    std::vector<PlannedOutput> plans = PlanOutputs(batch_.paths(), panel_->outputFolder());
    QStringList existing;
    for (const PlannedOutput& plan : plans)
        if (!plan.output.isEmpty() && QFileInfo::exists(plan.output))
            existing << QDir::toNativeSeparators(plan.output);
    // One question covers all the files that exist. A refusal does not stop the run: those files
    // are skipped and the rest are still written.
    const bool overwrite =
        existing.isEmpty() ||
        dialogs.ConfirmOkCancel(this, T(text::PdfOverwriteSome).arg(existing.join('\n')),
                                T(text::OverwriteCaption));
    QStringList lines = refused_;
    bool anySaved = false;
    for (int file = 0; file < int(plans.size()); ++file) {
        const PlannedOutput& plan = plans[size_t(file)];
        QString problem = plan.problem;
        QStringList warnings;
        // Looked up again for each file, so a copy that has appeared since the question is not
        // overwritten after a refusal either.
        if (problem.isEmpty() && !overwrite && QFileInfo::exists(plan.output))
            problem = T(text::PdfNotOverwritten);
        if (problem.isEmpty()) {
            try {
                const QByteArray& password =
                    file == batch_.current() ? password_ : aside_[size_t(file)].password;
                // Called directly and not through Stamp, so the run never stops for an owner
                // password. An error becomes this file's line in the report, and the next file
                // goes on.
                const pdf::StampedPdf stamped =
                    StampInWorker(plan.input, OptionsOf(file), password);
                ReplaceFileAtomically(plan.output, stamped.bytes, FileUse::Output,
                                      ModeOf(plan.input));
                RecordInLedger(plan.input, plan.output, stamped.bytes);
                warnings = stamped.warnings;
            } catch (const pdf::PdfStampError& error) {
                problem = error.message();
            } catch (const SettingsError& error) {
                problem = error.message();
            }
        }
        anySaved = anySaved || problem.isEmpty();
        lines << OutcomeLine(plan.input,
                             problem.isEmpty() ? std::optional<QString>(plan.output) : std::nullopt,
                             problem, warnings);
    }
    if (anySaved)
        KeepChoice();
    const QString report = T(text::PdfSavedAll).arg(lines.join('\n'));
    // One saved file is enough for the plain message; the lines in it still name each file that
    // failed.
    if (anySaved)
        dialogs.ShowMessage(this, report);
    else
        dialogs.ShowError(this, report);
}

void PdfWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() &&
                url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
                // One local PDF among the dragged items is enough to accept them; dropEvent then
                // takes the PDFs and leaves the others.
                event->acceptProposedAction();
                return;
            }
}

void PdfWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Not from inside the drop: a password prompt runs its own event loop.
    QMetaObject::invokeMethod(
        this, [this, paths] { AddFiles(paths); }, Qt::QueuedConnection);
}

} // namespace sealora::pdfwindow
