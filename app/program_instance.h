#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

namespace sealora {

// One running copy of the program per program folder and user. Two copies
// over one folder share STAMP.INI and the designer's TEMP.INI, so the
// ｷｬﾝｾﾙ of one would put back a backup taken before the other's changes.
//
// The first copy listens on a local socket in Linux's abstract namespace,
// named after the user and the folder: binding the name is atomic, so of two
// copies started at once exactly one wins, and the name vanishes with the
// process that holds it, so nothing is left behind after a crash. A later
// copy connects instead, asks the running one to come forward and ends.
// Only connections from the same user are listened to.
//
// The socket is a plain one watched by the event loop rather than a
// QLocalServer: QtNetwork and the libraries it pulls in would cost every
// start far more than this check is worth.
class ProgramInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,          // this copy holds the name now
        AlreadyRunning, // another copy holds it and was asked to come forward
        Unguarded,      // the name is held by another user, or could be
                        // neither held nor reached
    };

    // `name` as made by NameFor().
    explicit ProgramInstance(const QString& name, QObject* parent = nullptr);
    ~ProgramInstance() override;

    // The socket name for a program folder (its canonical path) and a user:
    // the user's id and a hash of the path, so that any spelling of one
    // folder gives one name and nothing of the path shows.
    static QString NameFor(const QString& canonicalFolder, uid_t user);

    // Tries to become the running copy; when another copy is running, asks
    // it to come forward, waiting at most `waitMs` for its answer.
    Claim claim(int waitMs = 3000);

    // Lets the name go (the program is ending), so that a new start is not
    // sent to a copy that is only handing over the clipboard.
    void release();

    bool holds() const { return listener_ >= 0; }

signals:
    // A later copy asked this one to come forward.
    void raiseRequested();

private:
    bool Listen();
    void Accept();

    QString name_;
    int listener_ = -1;
    QSocketNotifier* incoming_ = nullptr;
};

} // namespace sealora
