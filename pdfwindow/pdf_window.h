#pragma once

// The window that puts the seal onto pages of a PDF: the page as a viewer
// shows it, the seal over it at its printed size, moved by dragging or by
// the arrow keys, and the choice of pages. Saving hands the choice to the
// pdf layer, which does the real work; this class only shows and asks.

#include "pdf_window_entry.h"
#include "placement.h"
#include "seal_onto_pdf.h"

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
class QSpinBox;

namespace sealora::pdfwindow {

class PreviewJob;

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
    void moveSeal(QRectF rectPx, bool fits);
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

    // The largest area the page preview takes, in pixels, when the screen
    // has room for it.
    static constexpr int PreviewWidth = 520;
    static constexpr int PreviewHeight = 700;
    // The window manager's title bar and frame, before the window has them.
    static constexpr int FrameAllowance = 40;
    // Each wheel notch with Ctrl.
    static constexpr double ZoomStep = 1.25;

private:
    explicit PdfWindow(const PdfWindowRequest& request);

    bool Load();
    bool ReadOutline();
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
    std::optional<pdf::StampedPdf> Stamp(const pdf::StampOptions& options);
    void Reload();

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
    QPushButton* close_ = nullptr;
};

} // namespace sealora::pdfwindow
