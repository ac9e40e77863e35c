#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

namespace sealora {

// One running copy of the program per program folder and user. Two copies
// over one folder share STAMP.INI and the designer's TEMP.INI, so the
// ｷｬﾝｾﾙ of one would put back a backup taken before the other's changes.
//
// The copies meet in a folder that only this user can reach: the session's
// $XDG_RUNTIME_DIR, or a folder of the user's own made for it (see
// PrivateFolder in the .cpp), each taken only when it is the user's and
// closed to everyone else. The first copy holds an flock on a lock file
// named after the folder there: taking it is atomic, so of two copies
// started at once exactly one wins, and the kernel drops it with the
// process, so a crash leaves nothing held. Beside it the holder listens on
// a local socket; a later copy connects, asks the running one to come
// forward and ends. No other user can take the name, reach the socket or
// hold the lock, and nothing waits on a peer longer than claim's wait.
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
        Unguarded,      // no folder of the user's own to meet in, or its
                        // lock could not be taken
    };

    // `name` as made by NameFor().
    explicit ProgramInstance(const QString& name, QObject* parent = nullptr);
    ~ProgramInstance() override;

    // The name for a program folder (its canonical path) and a user: the
    // user's id and a hash of the path, so that any spelling of one folder
    // gives one name and nothing of the path shows. The lock file and the
    // socket are named after it; older builds used it as a socket name in
    // Linux's abstract namespace.
    static QString NameFor(const QString& canonicalFolder, uid_t user);

    // Tries to become the running copy; when another copy is running, asks
    // it to come forward. Takes at most about `waitMs` in all, however the
    // holder behaves: a holder that does not answer in that time is running
    // all the same (it holds the lock), so this copy still ends.
    Claim claim(int waitMs = 1000);

    // Lets the name go (the program is ending), so that a new start is not
    // sent to a copy that is only handing over the clipboard.
    void release();

    bool holds() const { return lock_ >= 0; }

    // Where this copy listens while it holds the name (for tests); empty
    // otherwise.
    QString socketPath() const;

signals:
    // A later copy asked this one to come forward.
    void raiseRequested();

private:
    void Listen();
    void Accept();

    QString name_;
    QByteArray folderPath_;
    int folder_ = -1;
    int lock_ = -1;
    int listener_ = -1;
    QSocketNotifier* incoming_ = nullptr;
};

} // namespace sealora
