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

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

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
    void moveSeal(QRectF rectPx); // empty: no seal being placed shows
    void setMarks(std::vector<PreviewMark> marks);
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
    std::vector<PreviewMark> marks_;
    std::optional<QPointF> pressedAt_;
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
    pdf::SeenPoint position() const { return position_; }
    // The PDFs being stamped, and the seals the one shown gets.
    QStringList files() const { return batch_.paths(); }
    const std::vector<PlacedSeal>& seals() { return batch_.seals(); }

    // The largest area the page preview takes, in pixels.
    static constexpr int PreviewWidth = 520;
    static constexpr int PreviewHeight = 700;
    static constexpr int MinPreviewHeight = 300;
    static constexpr int ControlsHeight = 260;

protected:
    // More PDFs dropped on the window join the ones being stamped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    explicit PdfWindow(const PdfWindowRequest& request);

    bool Load();
    void BuildControls();
    int PageCount() const { return int(outline_.pages.size()); }
    void ShowPage(int page);
    void DrawPage();
    void PlaceSeal(pdf::SeenPoint topLeft);
    void UpdateRangeEnabled();
    PagesWanted Wanted() const;
    SizeMm PageSize() const;
    void Save();

    // Several seals and files (seal_uses_panel.h); the one seal being
    // placed is what the number boxes and the page choice show.
    bool ReadOutline(const QString& path, pdf::PdfOutline& outline, QByteArray& password,
                     bool showRefusal);
    PlacedSeal& Seal() { return batch_.seals()[size_t(chosen_)]; }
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
    PreviewScale scale_;
    pdf::SeenPoint position_;
    pdf::SeenPoint dragStart_;

    PagePreview* preview_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* previewStatus_ = nullptr;
    QDoubleSpinBox* xBox_ = nullptr;
    QDoubleSpinBox* yBox_ = nullptr;
    QComboBox* pagesBox_ = nullptr;
    QSpinBox* rangeFirst_ = nullptr;
    QSpinBox* rangeLast_ = nullptr;
    QPushButton* save_ = nullptr;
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
