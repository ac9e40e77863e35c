#pragma once

// The window that puts the seal onto pages of a PDF: the page as a viewer
// shows it, the seal over it at its printed size, moved by dragging or by
// the arrow keys, and the choice of pages. Saving hands the choice to the
// pdf layer, which does the real work; this class only shows and asks.

#include "file_batch.h"
#include "pdf_window_entry.h"
#include "placement.h"
#include "seal_onto_pdf.h"
#include "seal_uses_panel.h"
#include "signing.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QPushButton;
class QGroupBox;
class QSpinBox;
class QTreeWidget;

namespace sealora::pdfwindow {

class PreviewJob;

// A seal, or a slice of one, drawn over the page besides the one being
// placed: the part of `image` (its own pixels) shown at `target`.
struct PreviewMark {
    QImage image;
    QRectF source;
    QRectF target;
    bool framed = false; // a slice of the seal being placed
};

// The page with the seal over it; it takes the mouse and the arrow keys.
class PagePreview : public QWidget {
public:
    explicit PagePreview(QWidget* parent);

    // The page's size in pixels, before its image is there; setPage shows
    // the image (a null one: the page is not drawn).
    void setPageSize(QSize size);
    void setPage(QImage page);
    // The seal drawn at the preview's zoom, and where it is in pixels.
    void setSealImage(QImage seal);
    // `fits`: the whole seal lies on the page; when not, its frame is red.
    // An empty rectangle: no seal being placed shows.
    void moveSeal(QRectF rectPx, bool fits);
    void setMarks(std::vector<PreviewMark> marks);
    // The signatures already on the page, outlined so that the next seal
    // goes beside them; `valid` picks the outline's colour.
    struct SignedArea {
        QRectF rect;
        bool valid = true;
    };
    void setSignedAreas(std::vector<SignedArea> areas);
    const std::vector<SignedArea>& signedAreas() const { return signedAreas_; }
    QRectF sealRect() const { return sealRect_; }

    std::function<void()> onPress;              // the seal was taken
    std::function<void(QPointF travel)> onDrag; // pixels since the press
    std::function<void(Direction, bool shift)> onNudge;

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize size_{400, 560};
    QImage page_;
    QImage seal_;
    QRectF sealRect_;
    bool sealFits_ = true;
    std::vector<PreviewMark> marks_;
    std::vector<SignedArea> signedAreas_;
    std::optional<QPointF> pressedAt_;
};

// The preview in a frame as large as the screen leaves room for, which
// scrolls once the zoom makes the page larger; Ctrl+wheel zooms.
class PreviewArea : public QScrollArea {
public:
    explicit PreviewArea(QWidget* parent);

    // The most the area asks for, its frame included.
    void setRoom(QSize room);
    QSize room() const { return room_; }
    QSize sizeHint() const override;

    // Wheel notches (positive: closer) at a point of the preview, in its pixels.
    std::function<void(int steps, QPointF at)> onZoom;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize room_{520, 700};
    int wheelAngle_ = 0;
};

class PdfWindow : public QWidget {
public:
    // Opens the document of `request`, asking for its password when it has
    // one. nullptr (after the reason was shown) when it cannot be shown.
    // Only the worker reads the document: qpdf checks it first, Qt PDF draws
    // its pages, and a page the worker cannot draw is said so in the window,
    // which stays usable.
    static PdfWindow* Open(const PdfWindowRequest& request);
    ~PdfWindow() override;

    int currentPage() const { return page_; } // from 0
    const pdf::SealPosition& position() const { return position_; }
    // The PDFs being stamped, and the seals the one shown gets.
    QStringList files() const { return batch_.paths(); }
    const std::vector<PlacedSeal>& seals() { return batch_.seals(); }

    // The largest area the page preview takes, in pixels, when the screen
    // has room for it.
    static constexpr int PreviewWidth = 520;
    static constexpr int PreviewHeight = 700;
    // The window manager's title bar and frame, before the window has them.
    static constexpr int FrameAllowance = 40;
    // Each wheel notch with Ctrl.
    static constexpr double ZoomStep = 1.25;

protected:
    // More PDFs dropped on the window join the ones being stamped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    explicit PdfWindow(const PdfWindowRequest& request);

    bool Load();
    bool ReadOutline();
    // `refusals`: where a refused file's line goes instead of a message.
    bool ReadOutlineOf(const QString& path, pdf::PdfOutline& outline, QByteArray& password,
                       QStringList* refusals);
    void BuildControls();
    QLayout* BuildPositionRows();
    QLayout* BuildPageRow();
    int PageCount() const { return int(outline_.pages.size()); }
    void ShowPage(int page);
    QSize PreviewRoom() const;
    void FitWindow();
    void KeepOnScreen();
    void Zoom(int steps, QPointF at);
    void DrawPage();
    Corner ChosenCorner() const;
    void SetPosition(const pdf::SealPosition& position);
    void ShowPosition();
    void MoveSealTo(pdf::SeenPoint topLeft);
    void ChangeCorner();
    void ShowSealedWarning();
    void UpdateRangeEnabled();
    PagesWanted Wanted() const;
    SizeMm PageSize() const;
    SizeMm SealSize() const;
    void Save();
    // The file name 保存 and 電子署名して保存... ask for, after the
    // overwrite question; nullopt when the user gave up.
    std::optional<QString> AskTarget();
    void SignAndSave();
    void ReadSignatures();
    void ShowSignatures();
    void RecordInLedger(const QString& input, const QString& target, const QByteArray& written);
    std::optional<pdf::StampedPdf> Stamp(const pdf::StampOptions& options);
    void Reload();

    // Several seals and files (seal_uses_panel.h); the one seal being
    // placed is what the number boxes and the page choice show.
    PlacedSeal& Seal() { return batch_.seals()[size_t(chosen_)]; }
    bool PlacingAcross() { return !batch_.seals().empty() && Seal().across.has_value(); }
    void BuildSealUses();
    void KeepChoice();
    void ChooseSeal(int seal);
    void AddSeal(SealToAdd what);
    void RemoveSeal();
    void SetAcross(const pdf::AcrossPages& across);
    void KeepPages();
    void RefreshSeals();
    QImage SealImage(int seal);
    void AddFiles(const QStringList& paths);
    void ShowFile(int file);
    void ShowFiles();
    pdf::StampOptions OptionsOf(int file);
    void SaveAll();

    PdfWindowRequest request_;
    pdf::PdfOutline outline_;
    // Empty when the file has none; overwritten when the window goes.
    QByteArray password_;
    PreviewJob* job_ = nullptr;
    int page_ = 0;
    // The zoom that shows the page whole, and the one in use: that one
    // `zoom_` times closer.
    PreviewScale fitted_;
    PreviewScale scale_;
    double zoom_ = 1;
    // The numbers as the user gave them: each page gets the seal where they
    // put it on that page.
    pdf::SealPosition position_;
    pdf::SeenPoint dragStart_;

    PreviewArea* area_ = nullptr;
    PagePreview* preview_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* previewStatus_ = nullptr;
    QLabel* placeStatus_ = nullptr;
    QLabel* sealedWarning_ = nullptr;
    QComboBox* cornerBox_ = nullptr;
    QLabel* xLabel_ = nullptr;
    QLabel* yLabel_ = nullptr;
    QDoubleSpinBox* xBox_ = nullptr;
    QDoubleSpinBox* yBox_ = nullptr;
    QComboBox* pagesBox_ = nullptr;
    QSpinBox* rangeFirst_ = nullptr;
    QSpinBox* rangeLast_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* sign_ = nullptr;
    QGroupBox* signaturesBox_ = nullptr;
    QTreeWidget* signatures_ = nullptr;
    QLabel* signatureDetail_ = nullptr;
    // The signatures on the file shown, as the worker checked them.
    std::vector<SignatureRow> signatureRows_;
    QPushButton* close_ = nullptr;

    FileBatch batch_{QStringList()};
    // The files not shown, with what the window read of them; the shown
    // one's are outline_, password_ and page_.
    struct Aside {
        pdf::PdfOutline outline;
        QByteArray password;
        int page = 0;
    };
    std::vector<Aside> aside_;
    QStringList refused_; // a line for each PDF that could not be opened
    int chosen_ = 0;
    // Parallel to the seals: what draws each one but the first, whose image
    // the worker draws; and each one's image at the preview's zoom.
    std::vector<std::optional<SealToDraw>> toDraw_;
    std::vector<QImage> sealImages_;
    PreviewScale deviceScale_;
    double ratio_ = 1;
    SealUsesPanel* panel_ = nullptr;
};

} // namespace sealora::pdfwindow
