#pragma once

#include "settings_host.h"

#include <QDialog>

namespace sealora {

// The seal designer "角印書式設定". Placeholder until the full dialog lands:
// OK saves the settings unchanged, ｷｬﾝｾﾙ restores STAMP.INI from TEMP.INI.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    TForm12(SettingsHost& host, QWidget* parent = nullptr);

private:
    SettingsHost& host_;
};

} // namespace sealora
