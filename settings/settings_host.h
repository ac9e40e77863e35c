#pragma once

#include <QString>

#include <stdexcept>

namespace sealora {

// What the settings routines need of the program around them: the main
// window's geometry (read when saving, applied when loading) and a modal
// message box. The application implements it over its main window; tests
// fake it.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual int windowLeft() const = 0;
    virtual int windowTop() const = 0;
    virtual int windowWidth() const = 0;  // outer width
    virtual int windowHeight() const = 0; // outer height
    virtual void setWindowLeft(int left) = 0;
    virtual void setWindowTop(int top) = 0;
    virtual void setWindowWidth(int width) = 0;
    virtual void setWindowHeight(int height) = 0;

    // A modal message with an OK button.
    virtual void showMessage(const QString& text) = 0;
};

// A host with no window to place and nobody to show a box to: loading
// without a display (sealora-render, tests).
class NoWindowHost : public SettingsHost {
public:
    int windowLeft() const override { return 0; }
    int windowTop() const override { return 0; }
    int windowWidth() const override { return 0; }
    int windowHeight() const override { return 0; }
    void setWindowLeft(int) override {}
    void setWindowTop(int) override {}
    void setWindowWidth(int) override {}
    void setWindowHeight(int) override {}
    void showMessage(const QString&) override {}
};

// An error that ends the running command; its text is shown to the user as is.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& message, int error = 0)
        : std::runtime_error(message.toStdString()), message_(message), error_(error) {}
    const QString& message() const { return message_; }
    // The errno value behind a refused file operation; 0 when none applies.
    int error() const { return error_; }

private:
    QString message_;
    int error_ = 0;
};

} // namespace sealora
