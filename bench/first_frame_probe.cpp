// Preloaded into a Qt widgets program (LD_PRELOAD), this library notes the
// moment the program's first frame has been painted and flushed, then ends
// the process there. It lets a start-up measurement and a test treat the real
// program and a bare Qt window alike, without any hook in the program itself.
//
// The moment is CLOCK_MONOTONIC in nanoseconds, written as one line to the
// file FIRST_FRAME_TIME names (standard error when unset). With
// FIRST_FRAME_MAPS set, /proc/self/maps at that moment is copied there too,
// so that a test can see which libraries the first frame needed.
//
// With FIRST_FRAME_SHOTS naming a folder, the process is not ended at the
// first frame but FIRST_FRAME_SHOTS_DELAY milliseconds (default 500) later:
// the window as the window system holds it is saved as first.png at the
// frame and as later.png at the end, and the application font's families as
// first.txt and later.txt, so that a test can see that what the program sets
// up after its first frame leaves the window as it was.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

void CopyFile(const char* from, const QByteArray& to) {
    QFile source(QString::fromLatin1(from));
    QFile target(QFile::decodeName(to));
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly))
        target.write(source.readAll());
}

// The window's pixels as the window system has them, and the application
// font's families, as `name`.png and `name`.txt in FIRST_FRAME_SHOTS.
void SaveShot(QWidget* window, const char* name) {
    const QString folder = QFile::decodeName(qgetenv("FIRST_FRAME_SHOTS")) + QLatin1Char('/');
    const QString base = folder + QLatin1String(name);
    if (window && window->screen())
        window->screen()->grabWindow(window->winId()).save(base + QLatin1String(".png"));
    QFile families(base + QLatin1String(".txt"));
    if (families.open(QIODevice::WriteOnly))
        families.write(QApplication::font().families().join(QLatin1Char('\n')).toUtf8());
}

// Runs once the event that carried the first paint is done, that is after
// the backing store has been flushed to the window system.
[[noreturn]] void FirstFrameDone() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
    if (const QByteArray maps = qgetenv("FIRST_FRAME_MAPS"); !maps.isEmpty())
        CopyFile("/proc/self/maps", maps);
    const QByteArray timePath = qgetenv("FIRST_FRAME_TIME");
    FILE* out = timePath.isEmpty() ? stderr : std::fopen(timePath.constData(), "w");
    if (out) {
        std::fprintf(out, "%lld\n", nanoseconds);
        std::fflush(out);
    }
    // Nothing after the first frame belongs to the measurement, not even
    // the program's own shutdown.
    _exit(0);
}

class FirstPaintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->isVisible()) {
            seen_ = true;
            if (qEnvironmentVariableIsEmpty("FIRST_FRAME_SHOTS")) {
                QMetaObject::invokeMethod(
                    this, [] { FirstFrameDone(); }, Qt::QueuedConnection);
            } else {
                QPointer<QWidget> window = static_cast<QWidget*>(watched)->window();
                QMetaObject::invokeMethod(
                    this, [window] { SaveShot(window, "first"); }, Qt::QueuedConnection);
                bool ok = false;
                const int delay = qEnvironmentVariableIntValue("FIRST_FRAME_SHOTS_DELAY", &ok);
                QTimer::singleShot(ok ? delay : 500, this, [window] {
                    SaveShot(window, "later");
                    FirstFrameDone();
                });
            }
        }
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaintFilter(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFilter)
