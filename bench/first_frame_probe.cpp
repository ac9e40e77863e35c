// Preloaded into a Qt widgets program (LD_PRELOAD), this library notes the
// moment the program's first frame has been painted and flushed, then ends
// the process there. It lets a start-up measurement and a test treat the real
// program and a bare Qt window alike, without any hook in the program itself.
//
// The moment is CLOCK_MONOTONIC in nanoseconds, written as one line to the
// file FIRST_FRAME_TIME names (standard error when unset). With
// FIRST_FRAME_MAPS set, /proc/self/maps at that moment is copied there too,
// so that a test can see which libraries the first frame needed.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QObject>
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
            QMetaObject::invokeMethod(
                this, [] { FirstFrameDone(); }, Qt::QueuedConnection);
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
