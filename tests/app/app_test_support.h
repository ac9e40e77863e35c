#pragma once

// Helpers for the window tests: a private working folder, settings files
// written key by key, the program-wide state reset between tests, and a
// driver for modal dialogs.

#include "fake_dialogs.h"
#include "command_rules.h"
#include "ini_file.h"
#include "seal_image.h"
#include "seal_kinds.h"
#include "seal_settings.h"
#include "settings_keys.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace sealora::test {

inline QString K(const char16_t* key) {
    return QString::fromUtf16(key);
}

// The program-wide records as they are before the first load.
inline void ResetProgramState() {
    program::CurrentSeal = SealSettings{};
    program::WorkingSeal = SealSettings{};
    program::ProgramOptions = ProgramOptions{};
    program::Kinds = DefaultSealKinds();
    program::ProgramFolder.clear();
}

// A fresh temporary folder that is the working directory while the guard
// lives.
class WorkFolder {
public:
    WorkFolder() : previous_(QDir::currentPath()) {
        valid_ = dir_.isValid() && QDir::setCurrent(dir_.path());
    }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool valid() const { return valid_; }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString stampIni() const { return file(QStringLiteral("STAMP.INI")); }

private:
    QString previous_;
    QTemporaryDir dir_;
    bool valid_ = false;
};

// HOME and the XDG folders of a temporary folder while the guard lives, so
// that the file dialogs open there and never in the user's home. The
// documents folder is named in user-dirs.dirs only on request; Qt then
// gives $HOME/Documents, which does not exist.
class PrivateHome {
public:
    PrivateHome() {
        for (const char* name : Names)
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        QDir().mkpath(home());
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.filePath(QStringLiteral("share"))));
    }
    ~PrivateHome() {
        for (const Saved& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    // Names $HOME/`name` as the documents folder, made when `make` is set.
    QString SetDocuments(const QString& name, bool make) const {
        const QString config = dir_.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
            dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + name.toUtf8() + "\"\n");
        const QString documents = home() + QLatin1Char('/') + name;
        if (make)
            QDir().mkpath(documents);
        return documents;
    }
    // Makes the examples folder on the XDG data path.
    QString MakeExamples() const {
        const QString examples = dir_.filePath(QStringLiteral("share/sealora/examples"));
        QDir().mkpath(examples);
        return examples;
    }

private:
    static constexpr const char* Names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                            "XDG_DATA_DIRS"};
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    QTemporaryDir dir_;
    std::vector<Saved> saved_;
};

inline void WriteKey(const QString& path, const char16_t* section, const char16_t* key,
                     const QString& value) {
    IniFile(path).WriteString(K(section), K(key), value);
}

inline QString ReadKey(const QString& path, const char16_t* section, const char16_t* key,
                       const QString& def = QStringLiteral("<absent>")) {
    return IniFile(path).ReadString(K(section), K(key), def);
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// `bytes` of a settings file as they are once `folder` is remembered as
// the file dialogs' folder (the one line that remembering adds).
inline QByteArray WithRememberedFolder(const QByteArray& bytes, const QString& folder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QByteArray("<unwritable>");
    file.close();
    WriteKey(path, keys::SectionPar, keys::KeyDialogFolder, folder);
    return FileBytes(path);
}

inline bool CopyFixture(const QString& name, const QString& destination) {
    QFile::remove(destination);
    return QFile::copy(QStringLiteral(APP_FIXTURES "/") + name, destination) &&
           QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
}

// Waits for a visible top-level dialog of type T and runs `action` on it
// from the event loop (typically inside the dialog's own exec()). A dialog
// that never appears leaves `appeared` false; a dialog that the action does
// not close is rejected after the timeout so that the test cannot hang.
template <typename T> class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T&)> action, int timeoutMs = 10000)
        : state_(std::make_shared<State>()), timer_(std::make_unique<QTimer>()) {
        state_->action = std::move(action);
        auto state = state_;
        QTimer* timer = timer_.get();
        timer->setInterval(5);
        QElapsedTimer clock;
        clock.start();
        QObject::connect(timer, &QTimer::timeout, timer, [state, timer, clock, timeoutMs] {
            if (!state->handled) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    T* dialog = qobject_cast<T*>(w);
                    if (dialog && dialog->isVisible()) {
                        state->handled = true;
                        state->dialog = dialog;
                        state->action(*dialog);
                        break;
                    }
                }
            }
            const bool done = state->handled && (!state->dialog || !state->dialog->isVisible());
            if (done || clock.elapsed() > timeoutMs) {
                if (state->dialog && state->dialog->isVisible()) {
                    state->leftOpen = true;
                    state->dialog->reject();
                }
                timer->stop();
            }
        });
        timer->start();
    }
    // A driver stops looking when it goes out of scope, so that it cannot
    // act on a later test's dialog.
    ~ModalDriver() { timer_->stop(); }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool appeared() const { return state_->handled; }
    bool leftOpen() const { return state_->leftOpen; }

private:
    struct State {
        std::function<void(T&)> action;
        bool handled = false;
        bool leftOpen = false;
        QPointer<T> dialog;
    };
    std::shared_ptr<State> state_;
    std::unique_ptr<QTimer> timer_;
};

// The colour type in a PNG's header (2 RGB, 3 palette, 6 RGBA), or -1 when
// the bytes hold no header.
inline int PngColourType(const QByteArray& png) {
    if (png.size() < 26 || png.mid(12, 4) != "IHDR")
        return -1;
    return int(uchar(png.at(25)));
}

// A PNG's pixels, unpremultiplied with alpha (a null image when unreadable).
inline QImage PngPixels(const QByteArray& png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// Two images equal pixel for pixel (alpha ignored), reported by position.
inline QString ImageDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QString first;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if ((x.pixel(col, row) & 0xFFFFFF) != (y.pixel(col, row) & 0xFFFFFF)) {
                if (differing++ == 0)
                    first = QStringLiteral("first at %1,%2: %3 vs %4")
                                .arg(col)
                                .arg(row)
                                .arg(x.pixel(col, row), 8, 16)
                                .arg(y.pixel(col, row), 8, 16);
            }
    return differing == 0 ? QString()
                          : QStringLiteral("%1 pixels differ, %2").arg(differing).arg(first);
}

// Shows the form the way main() does, and waits until the window has taken
// the geometry the settings gave it.
// The window after FitMainWindow around `box`: as high as the box's area,
// and as wide, unless that is narrower than the window's minimum (both menus
// and both buttons whole).
inline bool FittedAroundBox(const TForm1& form, QSize box) {
    const QSize fitted = FittedDrawingArea(box);
    const int around = form.width() - form.Panel1->width();
    return form.Panel1->height() == fitted.height() &&
           form.width() == std::max(form.minimumWidth(), fitted.width() + around);
}

inline bool StartForm(TForm1& form) {
    if (!form.FormShow())
        return false;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    return QTest::qWaitFor([&] { return !form.GeometryPending(); }, 5000);
}

// The font and name the program sets up in main().
inline void SetUpApplication() {
    QApplication::setApplicationName(QStringLiteral("Sealora"));
    QApplication::setFont(WindowTextFont());
}

} // namespace sealora::test
