#include "startup_resources.h"

#include "japanese_translation.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPointer>

namespace sealora {
namespace {

// Sets the resources up at the first of two moments: the main window's
// first frame, or the showing of any other window before it (the start-up
// password prompt, a message about the settings file), which gets its icon,
// Japanese buttons and font before it is drawn. Such a window is caught when
// it is polished, before it measures its texts for its size; the showing is
// the fallback for one polished earlier.
class FirstWindowWatch : public QObject {
public:
    FirstWindowWatch(TForm1& form, QApplication& app) : QObject(&app), form_(&form), app_(app) {
        connect(&form, &TForm1::firstFrameShown, this, &FirstWindowWatch::SetUp);
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::Show) && watched != form_ &&
            watched->isWidgetType() && IsOwnWindow(*static_cast<QWidget*>(watched)))
            SetUp();
        return false;
    }

private:
    // A window of its own, not a menu or a tool tip: the main window's menus
    // are polished with it, before its first frame.
    static bool IsOwnWindow(const QWidget& widget) {
        return widget.isWindow() && widget.windowType() != Qt::Popup &&
               widget.windowType() != Qt::ToolTip;
    }

    void SetUp() {
        if (done_)
            return;
        done_ = true;
        app_.removeEventFilter(this);
        if (form_)
            QObject::disconnect(form_, nullptr, this, nullptr);
        SetUpStartupResources(app_);
        deleteLater();
    }

    QPointer<TForm1> form_;
    QApplication& app_;
    bool done_ = false;
};

// Has every widget that exists take up the application font now. Qt hands
// a new application font to the widgets through posted events, and a line
// edit of a window being polished kept the old one even after those.
// Parents come before their children, which take the font from them.
void TakeUpApplicationFont() {
    QEvent change(QEvent::ApplicationFontChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QCoreApplication::sendEvent(window, &change);
        for (QWidget* widget : window->findChildren<QWidget*>())
            QCoreApplication::sendEvent(widget, &change);
    }
}

} // namespace

void SetUpStartupResources(QApplication& app) {
    QApplication::setFont(WindowTextFont());
    // A window about to be shown (a prompt before the first frame) measures
    // and draws its texts in it.
    TakeUpApplicationFont();
    InstallJapaneseTranslation(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sealora/io.github.sealora.Sealora.png")));
}

void SetUpAfterFirstFrame(TForm1& form, QApplication& app) {
    new FirstWindowWatch(form, app);
}

} // namespace sealora
