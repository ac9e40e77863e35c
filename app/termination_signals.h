#pragma once

#include <QObject>

class QSocketNotifier;

namespace sealora {

// SIGTERM, SIGHUP and SIGINT (a session ending, `kill`, the terminal closing,
// Ctrl+C) turn into a Qt signal on the event loop, so that the program ends
// by the same path as 終了 instead of dying on the spot: the geometry is
// stored and the stamp goes to the clipboard keeper. A handler may only
// write to a pipe; the event loop reads the other end. A loop that is stuck
// cannot read it, so a watchdog thread woken by the handler gives the loop
// two seconds to take the signal up and otherwise ends the program by the
// signal's default action: a busy program still ends when it is told to.
// One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace sealora
