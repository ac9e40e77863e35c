#include "startup_resources.h"

#include "japanese_translation.h"
#include "tform1.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPointer>

namespace sealora {
namespace {

// Sets the resources up at the first of two moments: the main window's
// first frame, or the showing of any other window before it (the start-up
// password prompt, a message about the settings file), which gets its icon
// and Japanese buttons before it is drawn.
class FirstWindowWatch : public QObject {
public:
    FirstWindowWatch(TForm1& form, QApplication& app) : QObject(&app), form_(&form), app_(app) {
        connect(&form, &TForm1::firstFrameShown, this, &FirstWindowWatch::SetUp);
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched != form_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            SetUp();
        return false;
    }

private:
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

} // namespace

void SetUpStartupResources(QApplication& app) {
    InstallJapaneseTranslation(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sealora/io.github.sealora.Sealora.png")));
}

void SetUpAfterFirstFrame(TForm1& form, QApplication& app) {
    new FirstWindowWatch(form, app);
}

} // namespace sealora
