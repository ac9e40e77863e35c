/*
 * Puts up Qt dialogs for picking a colour or a font, and converts the program's ColorValue and
 * FontChoice to and from Qt's colours and fonts. QtDesignerPickers is the entry point: it hands
 * the starting value to a dialog and gives the same value back on cancel. In FontColourDialog the
 * widgets hold the current choice: the setters fill them, Choice reads them back, and UpdateSample
 * redraws the sample from Choice when one of them changes.
 */
#include "qt_pickers.h"

#include "seal_image.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace sealora {

namespace {

// One entry of the colour list. The value has red in its low byte, so 0x000080 is a dark red, not
// a dark blue.
struct NamedColour {
    const char16_t* name;
    ColorValue value;
};

// The sixteen colours a Windows font dialog lists, in its order.
constexpr NamedColour kFontColours[] = {
    {u"黒", 0x000000}, {u"茶", 0x000080},   {u"緑", 0x008000},   {u"オリーブ", 0x008080},
    {u"紺", 0x800000}, {u"紫", 0x800080},   {u"青緑", 0x808000}, {u"灰色", 0x808080},
    {u"銀", 0xC0C0C0}, {u"赤", 0x0000FF},   {u"黄緑", 0x00FF00}, {u"黄", 0x00FFFF},
    {u"青", 0xFF0000}, {u"赤紫", 0xFF00FF}, {u"水色", 0xFFFF00}, {u"白", 0xFFFFFF},
};

// Suggestions only: the list is editable, so another size can be typed or set by SetSize.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Qt's own colour dialog rather than the desktop's, so that it speaks the
// program's language whatever the desktop's. Invalid when cancelled.
QColor PickColour(ColorValue initial, QWidget* parent) {
    return QColorDialog::getColor(ResolveColor(initial), parent, QString(),
                                  QColorDialog::DontUseNativeDialog);
}

QIcon Swatch(ColorValue value) {
    QPixmap pixmap(14, 14);
    pixmap.fill(ResolveColor(value));
    return QIcon(pixmap);
}

} // namespace

// Red goes into the low byte and blue into the third, the reverse of #RRGGBB: red 255, green 128,
// blue 0 gives 0x000080FF. Alpha is dropped.
ColorValue ToColorValue(const QColor& color) {
    const QColor rgb = color.toRgb();
    return static_cast<ColorValue>(rgb.red()) | (static_cast<ColorValue>(rgb.green()) << 8) |
           (static_cast<ColorValue>(rgb.blue()) << 16);
}

QFont ToQFont(const FontChoice& choice) {
    // Starting from the window font means that an empty name keeps its face and a size of 0 or
    // less keeps its size.
    QFont font = WindowFont();
    if (!choice.name.isEmpty())
        font.setFamily(SubstituteFaceName(choice.name));
    // The bits are 1 bold, 2 italic, 4 underline and 8 strike-out, as in SetStyle and Choice; a
    // style of 5 is bold and underlined.
    font.setBold(choice.style & 1);
    font.setItalic(choice.style & 2);
    font.setUnderline(choice.style & 4);
    font.setStrikeOut(choice.style & 8);
    if (choice.size > 0)
        font.setPointSize(choice.size);
    return font;
}

// The widgets are filled before the change signals are connected, so UpdateSample does not run on
// half-set controls; the one call at the end draws the first sample.
FontColourDialog::FontColourDialog(const FontChoice& initial, QWidget* parent)
    : QDialog(parent), initial_(initial), faces_(new QFontComboBox(this)),
      sizes_(new QComboBox(this)), bold_(new QCheckBox(QStringLiteral("太字(&B)"), this)),
      italic_(new QCheckBox(QStringLiteral("斜体(&I)"), this)),
      underline_(new QCheckBox(QStringLiteral("下線(&U)"), this)),
      strikeOut_(new QCheckBox(QStringLiteral("取り消し線(&K)"), this)),
      colours_(new QComboBox(this)), sample_(new QLabel(QStringLiteral("Aaあぁアァ亜宇"), this)) {
    setWindowTitle(QStringLiteral("フォント"));

    sizes_->setEditable(true);
    sizes_->setInsertPolicy(QComboBox::NoInsert);
    for (int size : kSizes)
        sizes_->addItem(QString::number(size));
    // The validator keeps typing within 1 to 999 but lets the field stand empty during editing, so
    // Choice checks the number again.
    sizes_->lineEdit()->setValidator(new QIntValidator(1, 999, sizes_));

    for (const NamedColour& c : kFontColours)
        colours_->addItem(Swatch(c.value), QString::fromUtf16(c.name),
                          QVariant::fromValue(c.value));
    auto* other = new QPushButton(QStringLiteral("その他(&O)..."), this);
    other->setAutoDefault(false);
    connect(other, &QPushButton::clicked, this, &FontColourDialog::ChooseOtherColour);

    const QFont start = ToQFont(initial);
    SetFace(start.family());
    // Read back from the list after SetFace, so that Choice later compares two texts from the same
    // widget.
    shownFace_ = faces_->currentText();
    // Without a starting size, the size the font resolves to is shown. QFontInfo gives points even
    // for a font set in pixels, where QFont::pointSize returns -1.
    SetSize(initial.size > 0 ? initial.size : QFontInfo(start).pointSize());
    SetStyle(initial.style);
    SetColor(initial.color);

    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumSize(260, 70);
    sample_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Needed for the background colour that UpdateSample sets to show; a label does not fill its
    // background by default.
    sample_->setAutoFillBackground(true);

    auto* grid = new QGridLayout;
    auto* faceLabel = new QLabel(QStringLiteral("フォント名(&F):"), this);
    faceLabel->setBuddy(faces_);
    auto* sizeLabel = new QLabel(QStringLiteral("サイズ(&S):"), this);
    sizeLabel->setBuddy(sizes_);
    auto* colourLabel = new QLabel(QStringLiteral("色(&C):"), this);
    colourLabel->setBuddy(colours_);
    grid->addWidget(faceLabel, 0, 0);
    grid->addWidget(faces_, 0, 1, 1, 3);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(sizes_, 1, 1);
    grid->addWidget(bold_, 2, 1);
    grid->addWidget(italic_, 2, 2);
    grid->addWidget(underline_, 3, 1);
    grid->addWidget(strikeOut_, 3, 2);
    grid->addWidget(colourLabel, 4, 0);
    grid->addWidget(colours_, 4, 1);
    grid->addWidget(other, 4, 2);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(sample_);
    layout->addWidget(buttons);

    connect(faces_, &QFontComboBox::currentFontChanged, this, &FontColourDialog::UpdateSample);
    connect(sizes_, &QComboBox::currentTextChanged, this, &FontColourDialog::UpdateSample);
    for (QCheckBox* box : {bold_, italic_, underline_, strikeOut_})
        connect(box, &QCheckBox::toggled, this, &FontColourDialog::UpdateSample);
    connect(colours_, &QComboBox::currentIndexChanged, this, &FontColourDialog::UpdateSample);
    UpdateSample();
}

void FontColourDialog::SetFace(const QString& family) {
    faces_->setCurrentFont(QFont(family));
}

void FontColourDialog::SetSize(int points) {
    sizes_->setEditText(QString::number(points));
}

void FontColourDialog::SetStyle(int styleBits) {
    bold_->setChecked(styleBits & 1);
    italic_->setChecked(styleBits & 2);
    underline_->setChecked(styleBits & 4);
    strikeOut_->setChecked(styleBits & 8);
}

void FontColourDialog::AddCustomColour(ColorValue color) {
    // The caption is in #RRGGBB order, while the item data keeps the ColorValue: 0x000080FF is
    // listed as #FF8000.
    colours_->addItem(Swatch(color), ResolveColor(color).name(QColor::HexRgb).toUpper(),
                      QVariant::fromValue(color));
}

void FontColourDialog::SetColor(ColorValue color) {
    // The search is by value, so a colour already listed, standard or added earlier, is selected
    // and not added twice: 0x0000FF selects 赤. A new one is appended and becomes the last item.
    int index = colours_->findData(QVariant::fromValue(color));
    if (index < 0) {
        AddCustomColour(color);
        index = colours_->count() - 1;
    }
    colours_->setCurrentIndex(index);
}

void FontColourDialog::ChooseOtherColour() {
    const QColor picked = PickColour(Choice().color, this);
    if (picked.isValid())
        SetColor(ToColorValue(picked));
}

void FontColourDialog::UpdateSample() {
    const FontChoice choice = Choice();
    QFont font = ToQFont(choice);
    // Choice may carry the starting name and not the face on show, so the family is taken from the
    // list to make the sample match it.
    font.setFamily(faces_->currentFont().family());
    sample_->setFont(font);
    QPalette palette = sample_->palette();
    palette.setColor(QPalette::WindowText, ResolveColor(choice.color));
    palette.setColor(QPalette::Window, ResolveColor(clWindow));
    sample_->setPalette(palette);
}

FontChoice FontColourDialog::Choice() const {
    FontChoice choice;
    // Compared by text, so going to another face and back also brings the starting name back.
    choice.name =
        faces_->currentText() == shownFace_ ? initial_.name : faces_->currentFont().family();
    choice.style = (bold_->isChecked() ? 1 : 0) | (italic_->isChecked() ? 2 : 0) |
                   (underline_->isChecked() ? 4 : 0) | (strikeOut_->isChecked() ? 8 : 0);
    bool ok = false;
    const int size = sizes_->currentText().toInt(&ok);
    // An empty or unreadable size falls back to the starting one, which may be 0.
    choice.size = ok && size > 0 ? size : initial_.size;
    choice.color = colours_->currentData().value<ColorValue>();
    return choice;
}

ColorValue QtDesignerPickers::ChooseColor(ColorValue initial) {
    const QColor picked = PickColour(initial, parent_);
    // A cancelled dialog yields an invalid colour, so the caller gets its own value back and
    // cannot tell this from picking the same colour again.
    return picked.isValid() ? ToColorValue(picked) : initial;
}

FontChoice QtDesignerPickers::ChooseFont(const FontChoice& initial) {
    FontColourDialog dialog(initial, parent_);
    return dialog.exec() == QDialog::Accepted ? dialog.Choice() : initial;
}

} // namespace sealora
