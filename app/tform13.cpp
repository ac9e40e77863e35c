/*
 * Builds the modal dialog that picks how a seal is saved, and turns the state of its controls into
 * a SealFileOptions value. The constructor creates the controls and wires the radio buttons to
 * FormatChanged, which enables the PNG-only controls or greys them out. The choices are held
 * nowhere but in the controls: Options reads them when it is called, so the caller has to ask
 * while the dialog object still exists. OK and Cancel only set the dialog's result.
 */
#include "tform13.h"

#include "export_texts.h"
#include "qt_dialogs.h"
#include "widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace sealora {

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TForm13::TForm13(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(T(text::ExportCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(300, 200);

    Panel1 = new BevelPanel(QApplication::palette().color(QPalette::Button), 1, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());

    // Labels take their size from their text, so a caller gives only the top left corner. Plain
    // text keeps Qt from reading markup into a caption.
    auto label = [this](const char* name, const char* text, int left, int top) {
        auto* l = new QLabel(T(text), Panel1);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    auto radio = [this](const char* name, const char* text, int top) {
        auto* r = new QRadioButton(T(text), Panel1);
        r->setObjectName(QLatin1String(name));
        r->setGeometry(84, top, 200, 18);
        return r;
    };

    Label1 = label("Label1", text::ExportFormatLabel, 12, 14);
    RadioButton1 = radio("RadioButton1", text::ExportPng, 12);
    RadioButton2 = radio("RadioButton2", text::ExportSvg, 32);
    RadioButton3 = radio("RadioButton3", text::ExportPdf, 52);
    auto* formats = new QButtonGroup(this);
    formats->addButton(RadioButton1);
    formats->addButton(RadioButton2);
    formats->addButton(RadioButton3);
    RadioButton1->setChecked(true);

    Label2 = label("Label2", text::ExportResolutionLabel, 12, 84);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The order must match Resolutions, because Options uses the entry's index to look up the
    // number: index 1 is the 300 dpi entry and gives Resolutions[1] = 300.
    ComboBox1->addItems({T(text::ExportDpi96), T(text::ExportDpi300), T(text::ExportDpi600)});
    ComboBox1->setGeometry(84, 80, 190, 22);

    CheckBox1 = new QCheckBox(T(text::ExportTransparent), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(84, 108, 190, 18);

    Label3 = label("Label3", text::ExportVectorNote, 12, 136);

    Button1 = new QPushButton(T(text::ExportOk), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(110, 164, 84, 24);
    Button1->setDefault(true);
    Button2 = new QPushButton(T(text::ExportCancel), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(202, 164, 84, 24);

    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, ComboBox1);
    setTabOrder(ComboBox1, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, Button2);

    // A change of format toggles two buttons, the one released and the one pressed, so
    // FormatChanged runs twice. It only reads the current state, so the repeat does no harm.
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
        connect(r, &QRadioButton::toggled, this, [this] { FormatChanged(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // RadioButton1 was checked before the signals were connected, so the first state of the
    // dependent controls has to be set by hand.
    FormatChanged();
}

SealFileOptions TForm13::Options() const {
    SealFileOptions options;
    options.format = RadioButton2->isChecked()   ? SealFormat::Svg
                     : RadioButton3->isChecked() ? SealFormat::Pdf
                                                 : SealFormat::Png;
    // A combo box without a selection reports -1; that, like an index past the table, falls back
    // to StandardDpi.
    const int index = ComboBox1->currentIndex();
    options.image.dpi = index >= 0 && index < int(std::size(Resolutions)) ? Resolutions[index]
                                                                           : StandardDpi;
    options.image.transparent = CheckBox1->isChecked();
    // Disabled controls keep their values: with 600 dpi chosen and then PDF, the combo box still
    // says 600. Default image options replace such leftovers for the vector formats.
    if (options.format != SealFormat::Png)
        options.image = SealImageOptions{};
    return options;
}

void TForm13::FormatChanged() {
    const bool png = RadioButton1->isChecked();
    Label2->setEnabled(png);
    ComboBox1->setEnabled(png);
    CheckBox1->setEnabled(png);
}

void TForm13::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

void TForm13::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Panel1 is null until the constructor has created it, which happens after the size is set.
    if (Panel1)
        Panel1->setGeometry(rect());
}

} // namespace sealora
