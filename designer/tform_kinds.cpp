/*
 * Builds and runs one settings dialog for two kinds of seal, where the kind passed to the
 * constructor decides which controls exist. Each control starts from the working settings of the
 * state and is connected to a setter of that state. A change therefore runs from the control to
 * the setter and on to UpdatePreview, which draws the seal again from the whole working copy.
 * Colour and font have their own sync step, because the state decides what those controls show. OK
 * asks the state to finish and closes the dialog only when no SettingsError is thrown.
 */
#include "tform_kinds.h"

#include "qt_pickers.h"
#include "round_seals.h"
#include "seal_export.h"
#include "seal_image.h"
#include "settings_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sealora {

namespace {

// Makes a spin box that is already within its range. The caller connects its signal afterwards, so
// the starting value is not reported as a change by the user.
QSpinBox* UpDown(int min, int max, int value, const QString& suffix, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // The range must come before the value, since a spin box clamps to the range it has. With the
    // default 0 to 99, a start angle of -90 would become 0 and one of 270 would become 99.
    box->setRange(min, max);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

} // namespace

// pickers_ is a reference to the object ownPickers_ holds, so ownPickers_ has to be initialised
// first. The order of the members in the class ensures that, not the order written here.
TFormKinds::TFormKinds(SealKind kind, SealKinds& current, const QString& path,
                       SettingsHost& host, QWidget* parent)
    : QDialog(parent), state_(kind, current, path), host_(host),
      ownPickers_(std::make_unique<QtDesignerPickers>(this)), pickers_(*ownPickers_) {
    Build();
}

// ownPickers_ stays null here. The dialog keeps only a reference, so the caller's pickers must
// outlive it.
TFormKinds::TFormKinds(SealKind kind, SealKinds& current, const QString& path, SettingsHost& host,
                       DesignerPickers& pickers, QWidget* parent)
    : QDialog(parent), state_(kind, current, path), host_(host), pickers_(pickers) {
    Build();
}

// Defined here, where qt_pickers.h is included, because the unique_ptr needs the complete
// QtDesignerPickers to delete it, and the header only declares that class.
TFormKinds::~TFormKinds() = default;

// Finds the radio button by the itemIndex property that BuildColourAndFont sets, so the order of
// the children does not matter. An index outside 0 to 3 gives null, which callers must check.
QRadioButton* TFormKinds::penColourItem(int index) const {
    const auto items =
        PenColour->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QRadioButton* item : items)
        if (item->property("itemIndex").toInt() == index)
            return item;
    return nullptr;
}

QWidget* TFormKinds::BuildColourAndFont() {
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);

    PenColour = new QGroupBox(QStringLiteral("線色"), box);
    PenColour->setObjectName(QStringLiteral("PenColour"));
    auto* items = new QHBoxLayout(PenColour);
    // Owned by the group box, which is also how SyncColourAndFont finds it again: it must remain
    // the only button group under PenColour.
    auto* group = new QButtonGroup(PenColour);
    group->setExclusive(true);
    const QString captions[] = {QStringLiteral("赤色"), QStringLiteral("黒色"),
                                QStringLiteral("青色"), QStringLiteral("その他")};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(captions[i], PenColour);
        item->setProperty("itemIndex", i);
        group->addButton(item, i);
        items->addWidget(item);
    }
    OutlineColourButton = new QPushButton(QStringLiteral("輪郭線色"), PenColour);
    OutlineColourButton->setObjectName(QStringLiteral("OutlineColourButton"));
    // Without this, Enter in one of the text fields could press this button as the dialog's
    // default and open the colour dialog. The font button is set the same way.
    OutlineColourButton->setAutoDefault(false);
    items->addWidget(OutlineColourButton);
    rows->addWidget(PenColour);

    auto* fontRow = new QHBoxLayout;
    FontButton = new QPushButton(QStringLiteral("文字ﾌｫﾝﾄ"), box);
    FontButton->setObjectName(QStringLiteral("FontButton"));
    FontButton->setAutoDefault(false);
    FontSample = new QLabel(box);
    FontSample->setObjectName(QStringLiteral("FontSample"));
    fontRow->addWidget(FontButton);
    fontRow->addWidget(FontSample, 1);
    rows->addLayout(fontRow);

    // Going from item 0 to item 2 reports twice, once for 0 unchecked and once for 2 checked. Only
    // the checked report is acted on, and an item the state already holds is ignored.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == state_.PenColourItem())
            return;
        state_.SelectPenColour(id);
        // The new item can change whether the outline colour button is enabled, so the controls
        // are read back from the state.
        SyncColourAndFont();
        UpdatePreview();
    });
    connect(OutlineColourButton, &QPushButton::clicked, this, [this] {
        state_.ChooseOutlineColour(pickers_);
        UpdatePreview();
    });
    connect(FontButton, &QPushButton::clicked, this, [this] {
        state_.ChooseFont(pickers_);
        SyncColourAndFont();
        UpdatePreview();
    });
    return box;
}

// Brings the radio items, the outline button and the font sample into line with the state. It is
// called at the end of Build and after a pen colour or font choice.
void TFormKinds::SyncColourAndFont() {
    if (QRadioButton* item = penColourItem(state_.PenColourItem()); item && !item->isChecked()) {
        // Blocks the group, not the item: the group's idToggled is what leads back to
        // SelectPenColour. The buttons still uncheck one another.
        const QSignalBlocker block(PenColour->findChild<QButtonGroup*>());
        item->setChecked(true);
    }
    OutlineColourButton->setEnabled(state_.OutlineColourEnabled());

    const SealKinds& w = state_.working();
    const bool date = state_.kind() == SealKind::Date;
    const FontChoice font{date ? w.Date.FontName : w.Round.FontName,
                          date ? w.Date.FontStyle : w.Round.FontStyle, 0,
                          date ? w.Date.FontColor : w.Round.FontColor};
    FontSample->setText(font.name);
    FontSample->setFont(ToQFont(font));
    // A label draws its text in the WindowText role, so a copy of the palette with that role
    // changed gives the sample the seal's character colour.
    QPalette palette = FontSample->palette();
    palette.setColor(QPalette::WindowText, ResolveColor(font.color));
    FontSample->setPalette(palette);
}

// Fills each control first and connects it afterwards, so opening the dialog writes nothing to the
// state. Controls that belong to the other kind of seal stay null, and code shared by both kinds
// must allow for that.
void TFormKinds::Build() {
    const SealKind kind = state_.kind();
    const bool date = kind == SealKind::Date;
    setWindowTitle(date ? QStringLiteral("日付印機能設定") : QStringLiteral("丸印機能設定"));
    setObjectName(date ? QStringLiteral("TFormDate") : QStringLiteral("TFormRound"));
    const SealKinds& w = state_.working();

    auto* form = new QFormLayout;
    form_ = form;
    Diameter = UpDown(MinSealDiameterMm, MaxSealDiameterMm,
                      date ? w.Date.DiameterMm : w.Round.DiameterMm, QStringLiteral(" mm"), this);
    form->addRow(QStringLiteral("直径"), Diameter);
    PenWidth = UpDown(1, KindDesignerState::MaxPenWidth, date ? w.Date.PenWidth : w.Round.PenWidth,
                      QStringLiteral(" ﾄﾞｯﾄ"), this);
    form->addRow(QStringLiteral("線の太さ"), PenWidth);
    form->addRow(BuildColourAndFont());
    connect(Diameter, &QSpinBox::valueChanged, this, [this](int v) {
        state_.SetDiameter(v);
        UpdatePreview();
    });
    connect(PenWidth, &QSpinBox::valueChanged, this, [this](int v) {
        state_.SetPenWidth(v);
        UpdatePreview();
    });
    // The setter pointer is captured by value, because the inner lambda runs long after Build has
    // returned and its parameters are gone. bindNumber does the same for spin boxes.
    const auto bindText = [this](QLineEdit* edit, void (KindDesignerState::*set)(const QString&)) {
        connect(edit, &QLineEdit::textChanged, this, [this, set](const QString& text) {
            (state_.*set)(text);
            UpdatePreview();
        });
    };
    const auto bindNumber = [this](QSpinBox* box, void (KindDesignerState::*set)(int)) {
        connect(box, &QSpinBox::valueChanged, this, [this, set](int v) {
            (state_.*set)(v);
            UpdatePreview();
        });
    };

    if (!date) {
        DoubleRing = new QCheckBox(QStringLiteral("二重枠"), this);
        DoubleRing->setChecked(w.Round.LineKind == 1);
        form->addRow(QString(), DoubleRing);
        // A gap below 1 is shown as 1. The working value itself changes only when the user changes
        // the box.
        RingGap = UpDown(1, KindDesignerState::MaxRingGap, std::max(w.Round.LineGap, 1),
                         QStringLiteral(" ﾄﾞｯﾄ"), this);
        form->addRow(QStringLiteral("枠の間隔"), RingGap);
        CentreText = new QLineEdit(w.Round.CentreText, this);
        form->addRow(QStringLiteral("中央の文字"), CentreText);
        CentreNote = new QLabel(this);
        CentreNote->setObjectName(QStringLiteral("CentreNote"));
        CentreNote->setToolTip(QStringLiteral("外周に文字を入れると、中央には%1文字まで入ります。")
                                   .arg(MaxCentreCharacters));
        QPalette red = CentreNote->palette();
        red.setColor(QPalette::WindowText, QColor(255, 0, 0));
        CentreNote->setPalette(red);
        form->addRow(QString(), CentreNote);
        CentreColumns = new QComboBox(this);
        CentreColumns->addItems({QStringLiteral("1列"), QStringLiteral("2列（右から）")});
        // Index 0 stands for one column and index 1 for two, so the handler below adds 1 to the
        // index. Any stored value other than 2 shows as one column.
        CentreColumns->setCurrentIndex(w.Round.CentreColumns == 2 ? 1 : 0);
        form->addRow(QStringLiteral("中央の列数"), CentreColumns);
        UseRingText = new QCheckBox(QStringLiteral("外周に文字を入れる"), this);
        UseRingText->setChecked(w.Round.Layout == 1);
        form->addRow(QString(), UseRingText);
        RingText = new QLineEdit(w.Round.RingText, this);
        form->addRow(QStringLiteral("外周の文字"), RingText);
        StartAngle = UpDown(-360, 360, w.Round.StartAngle, QStringLiteral("°"), this);
        form->addRow(QStringLiteral("開始角度"), StartAngle);
        Spread = UpDown(0, 360, w.Round.Spread, QStringLiteral("°"), this);
        form->addRow(QStringLiteral("配置角度"), Spread);
        connect(DoubleRing, &QCheckBox::toggled, this, [this](bool on) {
            state_.SetDoubleRing(on);
            UpdatePreview();
        });
        connect(UseRingText, &QCheckBox::toggled, this, [this](bool on) {
            state_.SetRingLayout(on);
            UpdatePreview();
        });
        connect(CentreColumns, &QComboBox::currentIndexChanged, this, [this](int index) {
            state_.SetCentreColumns(index + 1);
            UpdatePreview();
        });
        bindNumber(RingGap, &KindDesignerState::SetRingGap);
        bindNumber(StartAngle, &KindDesignerState::SetStartAngle);
        bindNumber(Spread, &KindDesignerState::SetSpread);
        bindText(CentreText, &KindDesignerState::SetCentreText);
        bindText(RingText, &KindDesignerState::SetRingText);
    } else {
        MiddleBand = UpDown(MinMiddleBand, MaxMiddleBand, w.Date.MiddleBand, QStringLiteral(" %"), this);
        form->addRow(QStringLiteral("中段の高さ"), MiddleBand);
        TopText = new QLineEdit(w.Date.TopText, this);
        form->addRow(QStringLiteral("上段の文字"), TopText);
        BottomText = new QLineEdit(w.Date.BottomText, this);
        form->addRow(QStringLiteral("下段の文字"), BottomText);
        DateForm = new QComboBox(this);
        // The index is stored directly as the date form, so the order of these items is part of
        // the settings' meaning. Inserting or moving one would change what existing settings
        // select.
        DateForm->addItems({QStringLiteral("和暦（8.12.16）"), QStringLiteral("和暦（R8.12.16）"),
                            QStringLiteral("和暦（令8.12.16）"), QStringLiteral("西暦（'26.12.16）"),
                            QStringLiteral("西暦（2026.12.16）"), QStringLiteral("パターン")});
        DateForm->setCurrentIndex(w.Date.Form);
        form->addRow(QStringLiteral("日付の書式"), DateForm);
        Pattern = new QLineEdit(w.Date.Pattern, this);
        form->addRow(QStringLiteral("パターン"), Pattern);
        FixDate = new QCheckBox(QStringLiteral("日付を固定する"), this);
        FixDate->setChecked(w.Date.FixedDate == 1);
        // A date edit cannot show an invalid date, so today stands in when none is stored. It
        // reaches the state only once the tick or the date changes.
        FixedDate = new QDateEdit(w.Date.Date.isValid() ? w.Date.Date : QDate::currentDate(), this);
        FixedDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        auto* dateRow = new QHBoxLayout;
        dateRow->addWidget(FixDate);
        dateRow->addWidget(FixedDate);
        form->addRow(QStringLiteral("押印日"), dateRow);
        bindNumber(MiddleBand, &KindDesignerState::SetMiddleBand);
        bindText(TopText, &KindDesignerState::SetTopText);
        bindText(BottomText, &KindDesignerState::SetBottomText);
        bindText(Pattern, &KindDesignerState::SetPattern);
        connect(DateForm, &QComboBox::currentIndexChanged, this, [this](int index) {
            state_.SetDateForm(index);
            UpdatePreview();
        });
        // The tick and the date go to the state together, whichever of them changed. The lambda
        // takes no arguments, so it can serve both signals.
        const auto fixed = [this] {
            state_.SetFixedDate(FixDate->isChecked(), FixedDate->date());
            UpdatePreview();
        };
        connect(FixDate, &QCheckBox::toggled, this, fixed);
        connect(FixedDate, &QDateEdit::dateChanged, this, fixed);
    }

    Preview = new QLabel(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setAlignment(Qt::AlignCenter);
    // Room for the largest seal is reserved from the start, so the layout need not grow as the
    // diameter is raised.
    Preview->setMinimumSize(RoundSealBoxSide(MaxSealDiameterMm), RoundSealBoxSide(MaxSealDiameterMm));

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* top = new QHBoxLayout;
    top->addLayout(form);
    top->addWidget(Preview);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    // Both calls come last because they use controls made throughout Build, including the preview
    // label and the note's row.
    SyncColourAndFont();
    UpdatePreview();
}

void TFormKinds::SyncCentreText() {
    const RoundSealSettings& round = state_.working().Round;
    // A character beyond what any layout draws is refused as it is typed.
    if (CentreText->text() != round.CentreText) {
        // Without the block, setText would emit textChanged and run the setter and UpdatePreview
        // again from inside this call. The comparison above also matters, since setText moves the
        // cursor to the end.
        const QSignalBlocker block(CentreText);
        CentreText->setText(round.CentreText);
    }
    // The difference in length tells what is missing. If five characters are kept and three are
    // drawn, sliced(3) yields the fourth and fifth, and the note names those two and the limit of
    // 3.
    const QStringList drawn = DrawnCentreCharacters(round);
    const QStringList all = SealCharacters(round.CentreText, MaxCentreCharacters);
    const bool leftOut = all.size() > drawn.size();
    CentreNote->setText(leftOut ? QStringLiteral("「%1」は描かれません（%2文字まで）")
                                      .arg(all.sliced(drawn.size()).join(QString()))
                                      .arg(drawn.size())
                                : QString());
    // Nothing left out: the row is gone, and the dialog looks as it always did.
    form_->setRowVisible(CentreNote, leftOut);
}

void TFormKinds::UpdatePreview() {
    SealToDraw seal;
    seal.kind = state_.kind();
    seal.kinds = state_.working();
    // Read at every refresh, so a dialog left open past midnight draws the new day after the next
    // change.
    seal.today = QDate::currentDate();
    preview_ = RenderSealImage(seal, SealImageOptions{});
    Preview->setPixmap(QPixmap::fromImage(preview_));
    // Null for a date seal, which has no centre text or note to bring up to date.
    if (CentreText)
        SyncCentreText();
}

// A SettingsError is shown through the host and the method returns before accept, so the dialog
// stays open with the user's entries. Other exceptions are not caught here.
void TFormKinds::OkClick() {
    try {
        state_.Ok();
    } catch (const SettingsError& error) {
        host_.showMessage(error.message());
        return;
    }
    accept();
}

} // namespace sealora
