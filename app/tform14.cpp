/*
 * Shows the saved seals of one folder as clickable pictures and hands back the path of the one
 * picked. Refresh is the centre: it works out the folder, reads its entries and builds one item
 * for each, with the file's path kept in the item's user data, where ItemChosen finds it later.
 * The save and folder buttons act on the disk and then call Refresh again, so the list is rebuilt
 * from the files, not patched. After an accepted dialog the caller reads Chosen(); the close
 * button rejects and leaves that text empty.
 */
#include "tform14.h"

#include "button_keys.h"
#include "dialogs.h"
#include "handler_guard.h"
#include "qt_dialogs.h"
#include "seal_image.h"
#include "seal_list_texts.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace sealora {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Larger seals are not drawn for a picture of PictureSide: the image would
// take far more memory than the list is worth.
constexpr int MaxPictureSource = 2048;

// The longest name the save dialog proposes.
constexpr int MaxProposedName = 40;

} // namespace

TForm14::TForm14(const QString& settingsPath, std::function<bool(const QString&)> saveCurrent,
                 QWidget* parent)
    : QDialog(parent), settingsPath_(settingsPath), saveCurrent_(std::move(saveCurrent)) {
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(T(text::SealListCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    resize(460, 340);

    Label1 = new QLabel(T(text::SealListHint), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Plain text, so that a folder name with characters such as < is shown as it is and not read
    // as markup.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setViewMode(QListView::IconMode);
    ListBox1->setIconSize(QSize(PictureSide, PictureSide));
    // Room for the picture and two lines under it: the name and the
    // password note.
    ListBox1->setGridSize(QSize(PictureSide + 40, PictureSide + 40));
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setMovement(QListView::Static);
    ListBox1->setWordWrap(true);
    ListBox1->setUniformItemSizes(true);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setText(DisplayText(T(text::SealListEmpty)));
    Label3->setAlignment(Qt::AlignCenter);

    Button1 = new QPushButton(T(text::SealListSave), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(T(text::SealListChangeFolder), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(T(text::SealListClose), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // The list and Label3 have the same stretch because they share one place: Refresh shows one
    // and hides the other, and the visible one takes all the room.
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Label3, 1);
    layout->addLayout(buttons);

    // One click switches, as the issue of several seals at hand asks; Enter
    // on the item the keyboard reached does the same.
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ItemChosen(item); });
    connect(ListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ItemChosen(item); });
    // No button is the dialog's default: Enter belongs to the list, where it
    // switches to the current seal, and to a focused button, which it
    // presses.
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    PressFocusedButtonOnEnter(*this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { reject(); });

    // Comes last, since Refresh writes to Label2, ListBox1 and Label3, which must exist by then.
    Refresh();
}

void TForm14::Refresh() {
    // Asked for anew on every call: this is the only place that sets folder_, so a folder stored
    // by Button2Click gets into the window through here.
    folder_ = SealListFolder(settingsPath_, CurrentDialogFolderEnvironment());
    Label2->setText(T(text::SealListFolderLabel).arg(QDir::toNativeSeparators(folder_)));
    ListBox1->clear();
    for (const SealListEntry& entry : SealListEntries(folder_)) {
        const ListedSeal listed = ReadListedSeal(entry.path);
        QString caption = entry.name;
        if (listed.guarded)
            caption += QLatin1Char('\n') + T(text::SealListGuarded);
        // Handing ListBox1 to the item both appends it and gives the list its ownership; the
        // clear() above deletes the items of the previous filling.
        auto* item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(SealPicture(listed, PictureSide))), caption, ListBox1);
        item->setData(Qt::UserRole, entry.path);
        // A file that cannot be read still gets its item, with an empty picture and the reason as
        // its tooltip in place of the path.
        item->setToolTip(listed.readable ? QDir::toNativeSeparators(entry.path)
                                         : DisplayText(listed.problem));
    }
    const bool empty = ListBox1->count() == 0;
    ListBox1->setVisible(!empty);
    Label3->setVisible(empty);
}

void TForm14::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

void TForm14::ItemChosen(QListWidgetItem* item) {
    if (!item)
        return;
    // Stored before accept(), because the caller may read Chosen() as soon as the dialog has
    // ended.
    chosen_ = item->data(Qt::UserRole).toString();
    accept();
}

void TForm14::Button1Click() {
    // An empty std::function would throw when called, hence the test first. Without a written file
    // the list stays as it is.
    if (saveCurrent_ && saveCurrent_(folder_))
        Refresh();
}

void TForm14::Button2Click() {
    Dialogs::FileRequest request;
    request.caption = T(text::SealListFolderCaption);
    // The folder in use, or the nearest folder above it that exists.
    QDir start(folder_);
    while (!start.exists() && start.cdUp()) {
    }
    request.folder = start.absolutePath();
    const DialogFolderEnvironment env = CurrentDialogFolderEnvironment();
    if (QFileInfo(env.documents).isDir())
        request.sidebar << env.documents;
    const std::optional<QString> chosen = dialogs().GetExistingFolder(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    // Made absolute, so that the stored folder does not depend on the working directory of a later
    // run.
    const QString folder = QDir::cleanPath(QFileInfo(*chosen).absoluteFilePath());
    if (RunGuarded(this, [&] { StoreSealListFolder(settingsPath_, folder); }))
        Refresh();
}

// Renders the seal at its own size and then scales it once into the middle of a transparent
// square. The early returns hand back that square still blank, so the caller gets an image of the
// asked size in these cases too.
QImage TForm14::SealPicture(const ListedSeal& listed, int side) {
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (!listed.readable)
        return picture;
    SealToDraw seal;
    seal.kind = listed.kinds.Kind;
    seal.square = listed.seal;
    seal.kinds = listed.kinds;
    if (seal.kind == SealKind::Date)
        seal.today = QDate::currentDate();
    if (seal.kind == SealKind::Square) {
        // Measured before rendering, since rendering is what takes the memory. A side of exactly
        // 2048 is still drawn, 2049 gives the blank square.
        const SealImageSize size = SealImageSizeAt(listed.seal, StandardDpi);
        if (size.width > MaxPictureSource || size.height > MaxPictureSource)
            return picture;
    }
    SealImageOptions ink;
    ink.transparent = true;
    QImage image;
    // An error here costs only this one picture, and Refresh goes on with the next file. A null
    // image has to stop here as well: its width of 0 would be a divisor below.
    if (CaptureError([&] { image = RenderSealImage(seal, ink); }) || image.isNull())
        return picture;
    // Small seals keep their pixels (at most doubled); larger ones shrink
    // to fit.
    const qreal scale =
        std::min(2.0, std::min(qreal(side) / image.width(), qreal(side) / image.height()));
    // With a side of 64, a 20 x 20 image has room for 3.2 but is held at 2.0 and becomes 40 x 40,
    // drawn from (12, 12); a 200 x 100 image gets 0.32 and becomes 64 x 32, drawn from (0, 16).
    // The lower bound of 1 keeps a very flat image from rounding to nothing.
    const QSize shown(std::max(1, qRound(image.width() * scale)),
                      std::max(1, qRound(image.height() * scale)));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((side - shown.width()) / 2, (side - shown.height()) / 2), shown),
                      image);
    return picture;
}

// Collects the text of the seal's kind first and filters it afterwards. The result is empty when
// no character passes the filter.
QString TForm14::ProposedName(const SealToDraw& seal) {
    QString text;
    switch (seal.kind) {
    case SealKind::Square: {
        const int count = GridCount(seal.square.GridSize);
        // Cells count from 1, column outside and row inside: a count of 2 gives cell(1, 1),
        // cell(1, 2), cell(2, 1), cell(2, 2).
        for (int c = 1; c <= count; ++c)
            for (int r = 1; r <= count; ++r)
                text += seal.square.cell(c, r);
        break;
    }
    case SealKind::Round:
        text = seal.kinds.Round.CentreText;
        break;
    case SealKind::Date:
        text = T(text::SealListDateName);
        break;
    }
    QString name;
    for (const QChar ch : std::as_const(text)) {
        // Blanks (the ideographic space of an empty cell among them),
        // control characters and what a file name cannot hold are left out.
        if (ch.isSpace() || ch.category() == QChar::Other_Control || ch == QLatin1Char('/') ||
            ch == QLatin1Char('\\') || ch == QLatin1Char('.'))
            continue;
        name += ch;
    }
    return name.left(MaxProposedName);
}

} // namespace sealora
