#pragma once

#include "seal_export.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace sealora {

class BevelPanel;

// The choices for saving the seal as an image file: PNG at 96, 300 or 600
// dpi, opaque or ink only, or a vector SVG or PDF page. It only chooses; the
// main window asks for the file name and writes the file.
class TForm13 : public QDialog {
    Q_OBJECT
public:
    explicit TForm13(QWidget* parent = nullptr);

    BevelPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;       // 保存形式：
    QRadioButton* RadioButton1 = nullptr; // PNG
    QRadioButton* RadioButton2 = nullptr; // SVG
    QRadioButton* RadioButton3 = nullptr; // PDF
    QLabel* Label2 = nullptr;       // 解像度：
    QComboBox* ComboBox1 = nullptr; // 96 / 300 / 600 dpi
    QCheckBox* CheckBox1 = nullptr; // 背景を透過する
    QLabel* Label3 = nullptr;       // the note on vector files
    QPushButton* Button1 = nullptr; // 保存...
    QPushButton* Button2 = nullptr; // ｷｬﾝｾﾙ

    // The file the choices describe.
    SealFileOptions Options() const;

    // Resolutions offered, in the order of ComboBox1.
    static constexpr int Resolutions[] = {96, 300, 600};

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Resolution and transparency apply to PNG only.
    void FormatChanged();
};

} // namespace sealora
