#include "tform_kinds.h"

#include "round_seals.h"
#include "seal_export.h"
#include "settings_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sealora {

namespace {

QSpinBox* UpDown(int min, int max, int value, const QString& suffix, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

} // namespace

TFormKinds::TFormKinds(SealKind kind, SealKinds& current, const QString& path,
                       SettingsHost& host, QWidget* parent)
    : QDialog(parent), state_(kind, current, path), host_(host) {
    const bool date = kind == SealKind::Date;
    setWindowTitle(date ? QStringLiteral("日付印機能設定") : QStringLiteral("丸印機能設定"));
    setObjectName(date ? QStringLiteral("TFormDate") : QStringLiteral("TFormRound"));
    const SealKinds& w = state_.working();

    auto* form = new QFormLayout;
    Diameter = UpDown(MinSealDiameterMm, MaxSealDiameterMm,
                      date ? w.Date.DiameterMm : w.Round.DiameterMm, QStringLiteral(" mm"), this);
    form->addRow(QStringLiteral("直径"), Diameter);
    PenWidth = UpDown(1, KindDesignerState::MaxPenWidth, date ? w.Date.PenWidth : w.Round.PenWidth,
                      QStringLiteral(" ﾄﾞｯﾄ"), this);
    form->addRow(QStringLiteral("線の太さ"), PenWidth);
    connect(Diameter, &QSpinBox::valueChanged, this, [this](int v) {
        state_.SetDiameter(v);
        UpdatePreview();
    });
    connect(PenWidth, &QSpinBox::valueChanged, this, [this](int v) {
        state_.SetPenWidth(v);
        UpdatePreview();
    });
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
        RingGap = UpDown(1, KindDesignerState::MaxRingGap, std::max(w.Round.LineGap, 1),
                         QStringLiteral(" ﾄﾞｯﾄ"), this);
        form->addRow(QStringLiteral("枠の間隔"), RingGap);
        CentreText = new QLineEdit(w.Round.CentreText, this);
        form->addRow(QStringLiteral("中央の文字"), CentreText);
        CentreColumns = new QComboBox(this);
        CentreColumns->addItems({QStringLiteral("1列"), QStringLiteral("2列（右から）")});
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
        DateForm->addItems({QStringLiteral("和暦（8.12.16）"), QStringLiteral("和暦（R8.12.16）"),
                            QStringLiteral("和暦（令8.12.16）"), QStringLiteral("西暦（'26.12.16）"),
                            QStringLiteral("西暦（2026.12.16）"), QStringLiteral("パターン")});
        DateForm->setCurrentIndex(w.Date.Form);
        form->addRow(QStringLiteral("日付の書式"), DateForm);
        Pattern = new QLineEdit(w.Date.Pattern, this);
        form->addRow(QStringLiteral("パターン"), Pattern);
        FixDate = new QCheckBox(QStringLiteral("日付を固定する"), this);
        FixDate->setChecked(w.Date.FixedDate == 1);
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
    UpdatePreview();
}

void TFormKinds::UpdatePreview() {
    SealToDraw seal;
    seal.kind = state_.kind();
    seal.kinds = state_.working();
    seal.today = QDate::currentDate();
    preview_ = RenderSealImage(seal, SealImageOptions{});
    Preview->setPixmap(QPixmap::fromImage(preview_));
}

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
