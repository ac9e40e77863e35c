#pragma once

#include "settings_host.h"

#include <QStringList>

namespace sealora::test {

// The main window as the settings routines see it: a geometry and a list of
// the messages that would have been shown.
class FakeHost final : public SettingsHost {
public:
    int left = 60, top = 100, width = 158, height = 158;
    QStringList messages;

    int windowLeft() const override { return left; }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override { left = v; }
    void setWindowTop(int v) override { top = v; }
    void setWindowWidth(int v) override { width = v; }
    void setWindowHeight(int v) override { height = v; }
    void showMessage(const QString& text) override { messages << text; }
};

} // namespace sealora::test
