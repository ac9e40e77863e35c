/*
 * Builds the window of the 角印 designer and ties its widgets to a DesignerState, which holds the
 * values being edited. A handler normally passes through Run, which calls the state and then has
 * SyncControls copy the state back into the widgets, so the widgets show values but do not own
 * them. Typing into Edit31 and Enter in a cell box go round Run. The state asks for a new preview
 * through the repaint handler set at the end of Build, and the paint event then ends in
 * PaintSealPreview. The Build functions must be done before the first Run, because SyncControls
 * touches the controls of all of them.
 */
#include "tform12.h"

#include "button_keys.h"
#include "dialogs.h"
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "qt_dialogs.h"
#include "qt_pickers.h"
#include "seal_image.h"
#include "up_down.h"
#include "window_font.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace sealora {

namespace {

const QColor kAqua(0, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kTeal(0, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

// The preview box: it only asks the dialog to draw into it.
class PreviewBox : public QWidget {
public:
    PreviewBox(TForm12& form, QWidget* parent) : QWidget(parent), form_(form) {
        // Qt then leaves the background alone before a paint event, so the painting must cover the
        // whole box itself. PaintSealPreview does so by filling with the window colour first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        form_.PaintBox1Paint(painter);
    }

private:
    TForm12& form_;
};

// A red corner on a box that holds more than one character: the seal draws
// them side by side in one cell, which a box one character wide cannot show.
class CellMark : public QWidget {
public:
    // The place is worked out once from the box's width, so the box must have its geometry before
    // the mark is made; in a box 20 wide the mark starts at x = 13. Clicks pass through to the
    // box. The explicit hide keeps the mark hidden when the box is shown, until SyncControls turns
    // it on.
    explicit CellMark(QWidget* box) : QWidget(box) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        constexpr int side = 7;
        setGeometry(box->width() - side, 0, side, side);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRed);
        // Top left, top right and bottom right: the filled triangle is the upper right half of the
        // square, with its right angle in the corner of the box.
        const QPointF corner[] = {QPointF(0, 0), QPointF(width(), 0), QPointF(width(), height())};
        painter.drawPolygon(corner, 3);
    }
};

const QString kSeveralTip =
    QStringLiteral("このマスには2文字以上あります。印影では1つのマスに横に並びます。");

// The size is set in pixels because the boxes and buttons that use it have fixed pixel geometry; a
// point size would grow with the screen's resolution and no longer fit.
QFont PixelFont(int pixels) {
    QFont font = WindowTextFont();
    font.setPixelSize(pixels);
    return font;
}

void SetBase(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Setting a palette makes the widget handle a change event and redraw, so an unchanged colour
    // is left alone.
    if (palette.color(QPalette::Base) == colour)
        return;
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

void SetText(QLineEdit* edit, const QString& text) {
    // QLineEdit::setText moves the cursor to the end and drops the selection and the undo history.
    // SyncControls comes here after each handler, so without this test typing in the middle of a
    // text would throw the cursor to its end.
    if (edit->text() == text)
        return;
    // With its signals blocked the box does not report this text as a change, which would call Run
    // again from within SyncControls.
    const QSignalBlocker block(edit);
    edit->setText(text);
}

QLineEdit* NumberBox(QWidget* parent, const QString& name, QRect place, bool centred) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    // Read-only stops typing but not setText: the number is changed with the UpDown beside the
    // box, and SyncControls writes the new value here.
    edit->setReadOnly(true);
    SetBase(edit, kAqua);
    if (centred)
        edit->setAlignment(Qt::AlignCenter);
    return edit;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // No button answers Enter: the dialog has no default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& caption, QPoint place) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(place);
    label->adjustSize();
    return label;
}

// The number box has to exist already, as its pointer is handed over here; the callers make it on
// the line before.
UpDown* MakeUpDown(QWidget* parent, const QString& name, QRect place, QWidget* numberBox) {
    auto* upDown = new UpDown(parent);
    upDown->takeWheelOf(numberBox);
    upDown->setObjectName(name);
    upDown->setGeometry(place);
    return upDown;
}

// White, and any value outside the enumerators, falls to the last return.
QColor BoxColourValue(BoxColour colour) {
    switch (colour) {
    case BoxColour::Aqua:
        return kAqua;
    case BoxColour::Yellow:
        return kYellow;
    case BoxColour::White:
        break;
    }
    return kWhite;
}

} // namespace

// Works on the state from ProgramDesignerState() with Qt's own colour and font dialogs. pickers_
// is bound to what ownPickers_ holds, so ownPickers_ has to be declared before it in the class:
// members are initialised in the order of their declaration, not of this list.
TForm12::TForm12(SettingsHost& host, QWidget* parent)
    : QDialog(parent), state_(ProgramDesignerState()), host_(host),
      ownPickers_(std::make_unique<QtDesignerPickers>(this)), pickers_(*ownPickers_) {
    Build();
}

// Takes state and pickers from the caller and leaves ownPickers_ empty. The state must outlive the
// dialog, since the destructor still calls it.
TForm12::TForm12(DesignerState& state, SettingsHost& host, DesignerPickers& pickers,
                 QWidget* parent)
    : QDialog(parent), state_(state), host_(host), pickers_(pickers) {
    Build();
}

TForm12::~TForm12() {
    // The handler set in Build captures this dialog and its paint box. A state that lives on would
    // otherwise call into a destroyed window at its next repaint.
    state_.SetRepaintHandler(nullptr);
}

// Gives null for a cell number without a box, so callers can pass a number on unchecked and test
// the pointer, as EditKeyPress and CommitIntoBox do.
QLineEdit* TForm12::cellBox(int cell) const {
    const int index = CellIndex(cell);
    return index < 0 ? nullptr : boxes_[static_cast<std::size_t>(index)];
}

QWidget* TForm12::cellMark(int cell) const {
    const int index = CellIndex(cell);
    return index < 0 ? nullptr : marks_[static_cast<std::size_t>(index)];
}

QRadioButton* TForm12::radioItem(QGroupBox* group, int index) const {
    // The group's buttons are numbered by their place in it.
    const auto* buttons = group->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
    // Null when the group has no item of that number; SyncControls then leaves the group as it is.
    return buttons ? qobject_cast<QRadioButton*>(buttons->button(index)) : nullptr;
}

// ---------------------------------------------------------------- layout

void TForm12::Build() {
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("角印書式設定"));
    // A title bar without system menu, minimise, maximise or close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(WindowTextFont());
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);

    // These only create and connect the controls. The values they show come with the first
    // SyncControls, which runs from FormShow.
    BuildTopArea();
    BuildBottomBar();
    BuildOutlineGroup();
    BuildTextStrip();
    PressFocusedButtonOnEnter(*this);

    // Set after BuildTopArea, which creates PaintBox1. repaint() draws before it returns, where
    // update() would wait for the event loop.
    state_.SetRepaintHandler([this] { PaintBox1->repaint(); });
}

void TForm12::BuildTopArea() {
    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setGeometry(0, 0, 523, 158);
    panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* panel4 = new QFrame(panel2);
    panel4->setObjectName(QStringLiteral("Panel4"));
    panel4->setGeometry(2, 2, PreviewPanelWidth, PreviewPanelHeight);
    panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel4->setLineWidth(2);
    panel4->setAutoFillBackground(true);
    QPalette window = panel4->palette();
    window.setColor(QPalette::Window, ResolveColor(clWindow));
    panel4->setPalette(window);

    PaintBox1 = new PreviewBox(*this, panel4);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    // Read after the frame style and the line width are set, because both decide the contents
    // rectangle. The 2 pixel frame takes 4 pixels off the panel's width and height, and the paint
    // box stays inside it.
    PaintBox1->setGeometry(panel4->contentsRect());

    auto* bevel2 = new QFrame(panel2);
    bevel2->setObjectName(QStringLiteral("Bevel2"));
    bevel2->setGeometry(157, 6, 168, 146);
    bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    for (const CellBox& place : CellBoxes) {
        auto* box = new QLineEdit(panel2);
        box->setObjectName(CellBoxName(place.cell));
        box->setGeometry(place.left, place.top, place.width, place.height);
        box->setFont(PixelFont(place.fontPixels));
        box->setTextMargins(0, 0, 0, 0);
        // A character box takes text of any length.
        box->setMaxLength(std::numeric_limits<int>::max());
        // Lets eventFilter see the focus, mouse, key and input method events of the box before the
        // box does.
        box->installEventFilter(this);
        SetBase(box, kWhite);
        // A copy for the lambdas below, which run long after this loop has ended.
        const int cell = place.cell;
        // One handler for the click and the change of every box
        // (Edit25Click ... Edit46Click): both select the box's cell.
        connect(box, &QLineEdit::textChanged, this,
                [this, cell](const QString& text) { Run([&] { state_.EditChange(cell, text); }); });
        connect(box, &QLineEdit::returnPressed, this, [this, cell] { EditKeyPress(cell); });
        // Stored by reading position, not by place in the table, so that the tab order follows the
        // array and CellAtIndex turns an array index back into its cell. Each cell of the table
        // needs an index: a -1 would become a huge subscript in the cast.
        boxes_[static_cast<std::size_t>(CellIndex(cell))] = box;
        marks_[static_cast<std::size_t>(CellIndex(cell))] = new CellMark(box);
    }
    // Tab follows the Enter order, so the keyboard walks the seal's reading order.
    for (std::size_t i = 1; i < boxes_.size(); ++i)
        setTabOrder(boxes_[i - 1], boxes_[i]);

    Label(panel2, QStringLiteral("Label10"), QStringLiteral("＜文字位置微調整＞"), {331, 6});
    Button14 = Button(panel2, QStringLiteral("Button14"), QStringLiteral("↑"), {366, 22, 22, 21});
    Button15 = Button(panel2, QStringLiteral("Button15"), QStringLiteral("←"), {341, 46, 22, 21});
    QFont bold = Button15->font();
    bold.setBold(true);
    Button15->setFont(bold);
    // Red only while enabled: a disabled "←" greys out like its siblings.
    QPalette redText = Button15->palette();
    redText.setColor(QPalette::Active, QPalette::ButtonText, kRed);
    redText.setColor(QPalette::Inactive, QPalette::ButtonText, kRed);
    Button15->setPalette(redText);
    Button17 = Button(panel2, QStringLiteral("Button17"), QStringLiteral("→"), {394, 44, 22, 21});
    Button16 = Button(panel2, QStringLiteral("Button16"), QStringLiteral("↓"), {368, 69, 22, 21});
    connect(Button14, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button14Click(); }); });
    connect(Button15, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button15Click(); }); });
    connect(Button16, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button16Click(); }); });
    connect(Button17, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button17Click(); }); });

    // The hub of the arrow pad shows the selected cell's character; typing
    // in it is allowed and changes nothing.
    Edit31 = new QLineEdit(panel2);
    Edit31->setObjectName(QStringLiteral("Edit31"));
    Edit31->setGeometry(366, 46, 25, 20);
    Edit31->setTextMargins(0, 0, 0, 0);
    Edit31->setMaxLength(std::numeric_limits<int>::max());
    SetBase(Edit31, kYellow);
    // textEdited reports typing only, not the text that SyncControls sets. The call goes without
    // Run, so typing here refreshes no other control.
    connect(Edit31, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.TypeIntoEdit31(text); });

    Button10 =
        Button(panel2, QStringLiteral("Button10"), QStringLiteral("ﾘｾｯﾄ"), {396, 70, 61, 20});
    connect(Button10, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button10Click(); }); });

    Edit9 = NumberBox(panel2, QStringLiteral("Edit9"), {341, 102, 23, 20}, false);
    UpDown2 = MakeUpDown(panel2, QStringLiteral("UpDown2"), {368, 96, 20, 30}, Edit9);
    connect(UpDown2, &UpDown::clicked, this,
            [this](UpDownButton b) { Run([&] { state_.UpDown2Click(b); }); });
    Label(panel2, QStringLiteral("Label19"), QStringLiteral("フォントサイズ"), {392, 108});

    Label(panel2, QStringLiteral("Label20"), QStringLiteral("行・列"), {332, 134});
    ComboBox1 = new QComboBox(panel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // By default Enter would add a typed text to the list; this keeps the list to the items 1 to
    // 6.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // Filled before the connection below is made: the first item added to an empty combo box
    // becomes current and sets the edit text. Connected earlier, that would start Run and
    // SyncControls while many of the other controls do not exist yet.
    ComboBox1->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
    ComboBox1->setGeometry(369, 131, 35, 20);
    SetBase(ComboBox1, kYellow);
    SetBase(ComboBox1->lineEdit(), kYellow);
    ComboBox1->lineEdit()->setTextMargins(0, 0, 0, 0);
    // Choosing an item sets the edit text as well, so one signal covers
    // choosing and typing.
    connect(ComboBox1, &QComboBox::editTextChanged, this,
            [this](const QString& text) { Run([&] { state_.ComboBox1Change(text); }); });
}

void TForm12::BuildBottomBar() {
    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    // Along the bottom edge, below the strip of the whole text.
    panel1->setGeometry(0, ClientHeight - 30, ClientWidth, 30);
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A child widget does not paint its own background unless told to, so without this the teal
    // set below would not show.
    panel1->setAutoFillBackground(true);
    QPalette teal = panel1->palette();
    teal.setColor(QPalette::Window, kTeal);
    panel1->setPalette(teal);

    const QFont small = PixelFont(11);
    Button8 = Button(panel1, QStringLiteral("Button8"), QStringLiteral("X軸(＋)"), {6, 6, 40, 19});
    Button2 = Button(panel1, QStringLiteral("Button2"), QStringLiteral("X軸(-)"), {48, 6, 40, 19});
    Button3 = Button(panel1, QStringLiteral("Button3"), QStringLiteral("Y軸(＋)"), {90, 6, 40, 19});
    Button4 = Button(panel1, QStringLiteral("Button4"), QStringLiteral("Y軸(-)"), {132, 6, 40, 19});
    Button13 =
        Button(panel1, QStringLiteral("Button13"), QStringLiteral("初期化"), {178, 6, 40, 19});
    for (QPushButton* b : {Button8, Button2, Button3, Button4, Button13}) {
        b->setFont(small);
        // The five axis buttons start hidden; SyncControls shows or hides them together by
        // AxisButtonsShown().
        b->setVisible(false);
    }
    connect(Button8, &QPushButton::clicked, this, [this] { Run([&] { state_.Button8Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Run([&] { state_.Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Run([&] { state_.Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Run([&] { state_.Button4Click(); }); });
    connect(Button13, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button13Click(); }); });

    Button5 =
        Button(panel1, QStringLiteral("Button5"), QStringLiteral("ｵﾌｾｯﾄ調整"), {222, 6, 73, 19});
    connect(Button5, &QPushButton::clicked, this, [this] { Run([&] { state_.Button5Click(); }); });

    Button6 = Button(panel1, QStringLiteral("Button6"), QStringLiteral("OK"), {299, 4, 58, 21});
    QPalette green = Button6->palette();
    green.setColor(QPalette::ButtonText, kGreen);
    Button6->setPalette(green);
    // OK and ｷｬﾝｾﾙ go to methods of the dialog, not straight into Run, because they also close the
    // window once the state has done its part.
    connect(Button6, &QPushButton::clicked, this, &TForm12::Button6Click);

    Button7 = Button(panel1, QStringLiteral("Button7"), QStringLiteral("ｷｬﾝｾﾙ"), {364, 6, 61, 21});
    connect(Button7, &QPushButton::clicked, this, &TForm12::Button7Click);
}

QGroupBox* TForm12::BuildRadioGroup(QWidget* parent, const QString& name, const QString& caption,
                                    const QStringList& items, QRect place,
                                    const std::function<void(int)>& handler) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    group->setGeometry(place);
    auto* buttons = new QButtonGroup(group);
    buttons->setExclusive(true);
    // The items share the space under the caption evenly.
    const int top = 14;
    // 14 pixels are kept for the caption and 2 at the bottom. A group 74 high leaves 58: two items
    // get 29 each, three get 19 and four get 14, the remainder staying unused. The list must not
    // be empty, as its size is the divisor.
    const int step = (place.height() - top - 2) / int(items.size());
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], group);
        item->setGeometry(6, top + i * step, place.width() - 8, step);
        // The item's place is its id; radioItem looks it up by this number and the handler
        // receives it.
        buttons->addButton(item, i);
    }
    // A change of choice is signalled twice, for the button that goes off and for the one that
    // goes on, and only the second counts. setChecked in SyncControls raises the same signal,
    // which syncing_ filters out. The handler is captured by value because the parameter is gone
    // when the signal comes.
    connect(buttons, &QButtonGroup::idToggled, this, [this, handler](int id, bool checked) {
        if (checked && !syncing_)
            Run([&] { handler(id); });
    });
    return group;
}

void TForm12::BuildOutlineGroup() {
    auto* group3 = new QGroupBox(QStringLiteral("輪郭部詳細設定"), this);
    group3->setObjectName(QStringLiteral("GroupBox3"));
    group3->setGeometry(0, 158, 523, 130);

    Edit1 = NumberBox(group3, QStringLiteral("Edit1"), {13, 31, 29, 20}, true);
    UpDown3 = MakeUpDown(group3, QStringLiteral("UpDown3"), {44, 25, 20, 30}, Edit1);
    connect(UpDown3, &UpDown::clicked, this,
            [this](UpDownButton b) { Run([&] { state_.UpDown3Click(b); }); });
    Label(group3, QStringLiteral("Label2"), QStringLiteral("角印大きさ"), {69, 33});
    // The printed size under its label, in the free space before 線種; its
    // menu sets the common sizes in one step.
    SealSizeMm = new QToolButton(group3);
    SealSizeMm->setObjectName(QStringLiteral("SealSizeMm"));
    SealSizeMm->setGeometry(66, 49, 84, 17);
    SealSizeMm->setAutoRaise(true);
    // A press opens the menu at once; the button has no action of its own.
    SealSizeMm->setPopupMode(QToolButton::InstantPopup);
    SealSizeMm->setToolTip(
        QStringLiteral("印刷したときの大きさ（1ﾄﾞｯﾄ 約0.26 mm）。よく使う大きさを選べます。"));
    auto* sizes = new QMenu(SealSizeMm);
    for (const int mm : CommonSealSizesMm) {
        // mm is captured by value in the connection below, so each menu entry keeps its own size.
        QAction* size = sizes->addAction(QStringLiteral("%1 mm").arg(mm));
        size->setObjectName(QStringLiteral("SealSize%1mm").arg(mm));
        connect(size, &QAction::triggered, this,
                [this, mm] { Run([&] { state_.ChooseSealSizeMm(mm); }); });
    }
    SealSizeMm->setMenu(sizes);

    Edit6 = NumberBox(group3, QStringLiteral("Edit6"), {13, 63, 29, 20}, true);
    UpDown4 = MakeUpDown(group3, QStringLiteral("UpDown4"), {44, 58, 20, 30}, Edit6);
    connect(UpDown4, &UpDown::clicked, this,
            [this](UpDownButton b) { Run([&] { state_.UpDown4Click(b); }); });
    Label(group3, QStringLiteral("Label3"), QStringLiteral("文字ﾋﾟｯﾁ手動"), {66, 66});

    CheckBox3 = new QCheckBox(QStringLiteral("文字ﾋﾟｯﾁ自動"), group3);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setGeometry(49, 90, 97, 23);
    // toggled also fires when SyncControls calls setChecked. The syncing_ test keeps such a
    // refresh from reaching the state as if the user had clicked; CheckBox2 below works the same
    // way.
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool checked) {
        if (!syncing_)
            Run([&] { state_.CheckBox3Click(checked); });
    });

    RadioGroup2 = BuildRadioGroup(group3, QStringLiteral("RadioGroup2"), QStringLiteral("線種"),
                                  {QStringLiteral("一重"), QStringLiteral("二重")},
                                  {153, 14, 59, 74}, [this](int i) { state_.RadioGroup2Click(i); });
    RadioGroup1 =
        BuildRadioGroup(group3, QStringLiteral("RadioGroup1"), QStringLiteral("線太さ"),
                        {QStringLiteral("細"), QStringLiteral("中"), QStringLiteral("太")},
                        {216, 13, 58, 74}, [this](int i) { state_.RadioGroup1Click(i); });
    // The order of the items is their numbering: 赤色 is 0, 黒色 1, 青色 2 and その他 3. RadioGroup3Click
    // receives these numbers and RadioGroup3Index returns them, so moving an item here would
    // change what a choice means.
    RadioGroup3 = BuildRadioGroup(group3, QStringLiteral("RadioGroup3"), QStringLiteral("線色"),
                                  {QStringLiteral("赤色"), QStringLiteral("黒色"),
                                   QStringLiteral("青色"), QStringLiteral("その他")},
                                  {279, 12, 72, 74}, [this](int i) { state_.RadioGroup3Click(i); });

    Button9 =
        Button(group3, QStringLiteral("Button9"), QStringLiteral("文字ﾌｫﾝﾄ"), {356, 16, 67, 20});
    connect(Button9, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button9Click(pickers_); }); });
    Button1 =
        Button(group3, QStringLiteral("Button1"), QStringLiteral("輪郭線色"), {356, 39, 69, 20});
    connect(Button1, &QPushButton::clicked, this,
            [this] { Run([&] { state_.Button1Click(pickers_); }); });

    CheckBox2 = new QCheckBox(QStringLiteral("起動時ﾊﾟｽﾜｰﾄﾞ確認する"), group3);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(358, 66, 161, 17);
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool checked) {
        if (!syncing_)
            Run([&] { state_.CheckBox2Click(checked); });
    });

    Edit2 = NumberBox(group3, QStringLiteral("Edit2"), {153, 96, 29, 20}, true);
    UpDown5 = MakeUpDown(group3, QStringLiteral("UpDown5"), {185, 91, 20, 30}, Edit2);
    // The control carries a hint that is never shown.
    UpDown5->setAccessibleDescription(QStringLiteral("面取りサイズ"));
    connect(UpDown5, &UpDown::clicked, this,
            [this](UpDownButton b) { Run([&] { state_.UpDown5Click(b); }); });
    Label(group3, QStringLiteral("Label11"), QStringLiteral("面取りｻｲｽﾞ"), {211, 101});

    Edit7 = NumberBox(group3, QStringLiteral("Edit7"), {279, 96, 21, 20}, false);
    UpDown1 = MakeUpDown(group3, QStringLiteral("UpDown1"), {310, 93, 20, 30}, Edit7);
    connect(UpDown1, &UpDown::clicked, this,
            [this](UpDownButton b) { Run([&] { state_.UpDown1Click(b); }); });
    Label(group3, QStringLiteral("Label6"), QStringLiteral("二重線幅"), {339, 102});
}

void TForm12::BuildTextStrip() {
    // A strip of its own between the outline group and the bottom bar, so
    // that every specified control keeps its place.
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Panel5"));
    // The strip starts where the outline group ends, at 158 + 130 = 288, and stops above the 30
    // pixel bottom bar. Moving the group or resizing the bar means changing these numbers too.
    strip->setGeometry(0, 288, ClientWidth, ClientHeight - 30 - 288);
    Label(strip, QStringLiteral("WholeTextLabel"), QStringLiteral("印の文字"), {8, 7});
    WholeText = new QLineEdit(strip);
    WholeText->setObjectName(QStringLiteral("WholeText"));
    WholeText->setGeometry(62, 4, ClientWidth - 62 - 8, 20);
    WholeText->setPlaceholderText(QStringLiteral("例: 株式会社見本商事之印"));
    WholeText->setToolTip(
        QStringLiteral("印の文字をまとめて入力します。右の列から、上から下へ順にマスに入ります。"));
    // Text flows both ways: a change here fills the cell boxes through SyncControls, and a change
    // in a cell box comes back into this line. Both are written with SetText, which blocks the
    // signal, so neither direction starts the other again.
    connect(WholeText, &QLineEdit::textChanged, this,
            [this](const QString& text) { Run([&] { state_.WholeTextChange(text); }); });
}

// ---------------------------------------------------------------- events

void TForm12::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Only the first time does it centre itself and run
    // FormShow; later shows keep its position and the values being edited.
    if (opened_)
        return;
    opened_ = true;
    CentreOnScreen(*this);
    FormShow();
}

void TForm12::keyPressEvent(QKeyEvent* event) {
    // Neither Esc nor Enter closes the dialog: it has no default or cancel
    // button, only OK and ｷｬﾝｾﾙ leave it.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting the key ends it here; QDialog's own handling would close the dialog on Esc.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Returning true keeps the event from the box. That happens only when CommitIntoBox has already
// placed the text; focus and mouse events go on to the box after the extra work here.
bool TForm12::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod || event->type() == QEvent::KeyPress) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        // For a line edit that is not in the array the search ends one past the last index, which
        // the comparison with CellBoxCount then turns away.
        const int index = int(std::find(boxes_.begin(), boxes_.end(), box) - boxes_.begin());
        if (box && index < CellBoxCount) {
            const int cell = CellAtIndex(index);
            // Text can arrive from an input method or in a key press. With fewer than two
            // characters CommitIntoBox declines and the box handles the event itself. After a true
            // the event has to stop here, or the box would enter the same text a second time. Keys
            // held with Ctrl, Alt or Meta are left alone, as they are commands and not text.
            if (event->type() == QEvent::InputMethod) {
                const auto* method = static_cast<QInputMethodEvent*>(event);
                if (CommitIntoBox(box, cell, method->commitString(), method))
                    return true;
            } else if (const auto* key = static_cast<QKeyEvent*>(event);
                       !(key->modifiers() &
                         (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                       CommitIntoBox(box, cell, key->text(), nullptr)) {
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusIn) {
        // A box holds a character (by default an ideographic space that
        // cannot be seen), so however a box gets the focus, its text is
        // selected and typing replaces it: the first click selects it too.
        selectOnRelease_ = qobject_cast<QLineEdit*>(watched);
        const bool result = QDialog::eventFilter(watched, event);
        // When the mouse gives the focus, its press has yet to reach the box and would drop a
        // selection made now, so the selection waits for the release. With any other reason it can
        // be made at once.
        if (selectOnRelease_ &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            selectOnRelease_->selectAll();
        return result;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click counts when the left button is let go inside the box; a drag that ends outside
        // it selects no cell.
        if (box && mouse->button() == Qt::LeftButton &&
            box->rect().contains(mouse->position().toPoint())) {
            const int index = int(std::find(boxes_.begin(), boxes_.end(), box) - boxes_.begin());
            if (index < CellBoxCount)
                Run([&] { state_.EditClick(CellAtIndex(index)); });
        }
        // Done after EditClick, because its SyncControls may set a new text and so drop a
        // selection. Text the user has marked by dragging is kept.
        if (box && box == selectOnRelease_ && !box->hasSelectedText())
            box->selectAll();
        // Only the first release after the focus came selects the text; later clicks place the
        // cursor as usual.
        selectOnRelease_ = nullptr;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm12::FormShow() {
    // The SyncControls at the end of Run fills the controls for the first time. It also runs when
    // the state throws a SettingsError, so the window never stays blank behind the error box.
    Run([&] { state_.FormShow(); });
}

void TForm12::Button6Click() {
    // Run catches the SettingsError, so an exception cannot tell this method that saving failed.
    // The flag is set only when Button6Click returns normally; otherwise the dialog stays open
    // with the user's edits.
    bool saved = false;
    Run([&] {
        state_.Button6Click(host_);
        saved = true;
    });
    if (saved)
        accept();
}

void TForm12::Button7Click() {
    Run([&] { state_.Button7Click(host_); });
    // ｷｬﾝｾﾙ always leaves. When the restored file cannot be read back, its
    // error has been shown, yet the file is as it was before the dialog
    // opened; keeping the dialog open would leave OK, which writes, as the
    // only way out.
    reject();
}

// Focus stays where it is when the cell is not in the table or its next cell has no box. The tab
// reason makes eventFilter select the text of the new box at once.
void TForm12::EditKeyPress(int cell) {
    // Enter walks the boxes in reading order and selects nothing.
    if (const CellBox* box = FindCellBox(cell))
        if (QLineEdit* next = cellBox(box->next))
            next->setFocus(Qt::TabFocusReason);
}

// Spreads a text of two or more characters over the cells and returns true; with fewer it does
// nothing and returns false. Committing 株式会社 puts 株 into this box and hands 式会社 to FlowOn, which
// returns the cell where typing goes on. method is null when the text came from a key press.
bool TForm12::CommitIntoBox(QLineEdit* box, int cell, const QString& commit,
                            const QInputMethodEvent* method) {
    const QStringList characters = SealTextCharacters(commit);
    if (characters.size() < 2)
        return false;
    // The box takes the first character the way it takes any typing (over
    // the selection, ending the composition); the others flow on.
    if (method) {
        // The copy keeps the replacement range of the original event, so the first character takes
        // the place of the same text the whole commit would have replaced.
        QInputMethodEvent first(method->preeditString(), method->attributes());
        first.setCommitString(characters.first(), method->replacementStart(),
                              method->replacementLength());
        // This event passes through eventFilter again. It commits a single character, so
        // CommitIntoBox declines it there and it reaches the box without going round in circles.
        QCoreApplication::sendEvent(box, &first);
    } else {
        box->insert(characters.first());
    }
    int next = 0;
    // The first character has already reached the state through textChanged and EditChange, so
    // FlowOn gets only the rest. The cut goes by the size of the first character, since one
    // character can take more than one UTF-16 unit.
    Run([&] { next = state_.FlowOn(cell, commit.sliced(characters.first().size())); });
    // Typing goes on in the box after the word, its text selected.
    if (QLineEdit* target = cellBox(next); target && target != box)
        target->setFocus(Qt::TabFocusReason);
    return true;
}

// The controls are synchronised on both paths, and on failure before the error box opens, so the
// window behind it already shows the state as it now is. Only SettingsError is handled; any other
// exception leaves Run without a SyncControls.
void TForm12::Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SettingsError& error) {
        // Like an error escaping any handler: shown in an error box, and the
        // dialog carries on.
        SyncControls();
        dialogs().ShowError(this, error.message());
        return;
    }
    SyncControls();
}

void TForm12::SyncControls() {
    // The old value is put back at the end, not simply false, so that a nested call does not lift
    // the guard while the outer one is still setting controls.
    const bool wasSyncing = syncing_;
    syncing_ = true;

    for (int i = 0; i < CellBoxCount; ++i) {
        const int cell = CellAtIndex(i);
        QLineEdit* box = boxes_[static_cast<std::size_t>(i)];
        SetText(box, state_.CellBoxText(cell));
        const BoxColour colour = state_.CellBoxColour(cell);
        // boxColours_ remembers the colour last set here, which spares the palette work for
        // unchanged boxes. A base colour set anywhere else would not be noticed by this test.
        if (boxColours_[static_cast<std::size_t>(i)] != colour) {
            SetBase(box, BoxColourValue(colour));
            boxColours_[static_cast<std::size_t>(i)] = colour;
        }
        const bool several = state_.CellHoldsSeveral(cell);
        QWidget* mark = marks_[static_cast<std::size_t>(i)];
        // isVisibleTo asks whether the mark would show if its box did. isVisible would be false
        // for as long as the dialog itself is not on screen, whatever was set here.
        if (mark->isVisibleTo(box) != several) {
            mark->setVisible(several);
            box->setToolTip(several ? kSeveralTip : QString());
        }
    }
    SetText(WholeText, state_.WholeText());
    if (SealSizeMm->text() != state_.SealSizeMmText())
        SealSizeMm->setText(state_.SealSizeMmText());
    SetText(Edit31, state_.Edit31Text());
    SetText(Edit1, state_.Edit1Text());
    SetText(Edit2, state_.Edit2Text());
    SetText(Edit6, state_.Edit6Text());
    SetText(Edit7, state_.Edit7Text());
    SetText(Edit9, state_.Edit9Text());
    {
        // The list opens on the item of the value shown, not on the first.
        const QSignalBlocker block(ComboBox1);
        // For the text 4 this finds item 3 and makes it current, which also sets the edit text. A
        // typed text that is not in the list gives -1: the current item stays, and only the edit
        // text is set below.
        const int item = ComboBox1->findText(state_.ComboBox1Text());
        if (item >= 0 && ComboBox1->currentIndex() != item)
            ComboBox1->setCurrentIndex(item);
        if (ComboBox1->currentText() != state_.ComboBox1Text())
            ComboBox1->setEditText(state_.ComboBox1Text());
    }

    UpDown1->setEnabled(state_.UpDown1().enabled);
    UpDown2->setEnabled(state_.UpDown2().enabled);
    UpDown3->setEnabled(state_.UpDown3().enabled);
    UpDown4->setEnabled(state_.UpDown4().enabled);
    UpDown5->setEnabled(state_.UpDown5().enabled);

    const std::pair<QGroupBox*, int> groups[] = {{RadioGroup1, state_.RadioGroup1Index()},
                                                 {RadioGroup2, state_.RadioGroup2Index()},
                                                 {RadioGroup3, state_.RadioGroup3Index()}};
    // Checking one item unchecks the others in its exclusive group. The signals this raises are
    // ignored because syncing_ is on, and an index without an item leaves the group alone.
    for (const auto& [group, index] : groups)
        if (QRadioButton* item = radioItem(group, index); item && !item->isChecked())
            item->setChecked(true);
    if (CheckBox3->isChecked() != state_.CheckBox3Checked())
        CheckBox3->setChecked(state_.CheckBox3Checked());
    if (CheckBox2->isChecked() != state_.CheckBox2Checked())
        CheckBox2->setChecked(state_.CheckBox2Checked());

    Button1->setEnabled(state_.Button1Enabled());
    for (QPushButton* arrow : {Button14, Button15, Button16, Button17})
        arrow->setEnabled(state_.ArrowButtonsEnabled());
    for (QPushButton* axis : {Button8, Button2, Button3, Button4, Button13})
        axis->setVisible(state_.AxisButtonsShown());

    syncing_ = wasSyncing;
}

void TForm12::PaintBox1Paint(QPainter& painter) {
    PaintSealPreview(painter);
}

void TForm12::PaintSealPreview(QPainter& painter) {
    // Like a platform paint box: erased to the panel's colour, the box's own
    // font and colour in force, then the seal drawn over it.
    const QColor window = ResolveColor(clWindow);
    const auto cells = [this](int c, int r) { return state_.PreviewCellText(c, r); };
    const QPaintDevice* device = painter.device();
    // The image has one pixel for each unit of the widget's size. At a ratio of 2 it would be
    // stretched to twice its size and look coarse, so on such screens the seal is drawn directly
    // at full resolution below.
    if (device != nullptr && device->devicePixelRatio() == 1.0) {
        // Drawn on an image and put up whole: on an image the canvas fills a
        // wide outline from the runs it kept of it, where on the screen it
        // would stroke it anew on every keystroke.
        QImage image(PaintBox1->size(), QImage::Format_RGB32);
        image.fill(window);
        {
            // The inner block ends the canvas first and then its painter, so all drawing on the
            // image is finished before the image is put on the screen.
            QPainter onImage(&image);
            QPainterCanvas canvas(onImage, WindowFont(), window);
            DrawSeal(canvas, state_.WorkingSeal(), cells);
        }
        painter.drawImage(QPoint(0, 0), image);
        return;
    }
    painter.fillRect(PaintBox1->rect(), window);
    QPainterCanvas canvas(painter, WindowFont(), window);
    DrawSeal(canvas, state_.WorkingSeal(), cells);
}

} // namespace sealora
