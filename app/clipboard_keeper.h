#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QStringList>

// On X11 and Wayland the clipboard holds no data of its own: the program that
// put something there serves it on request, and it is gone when that program
// ends unless a clipboard manager has taken a copy. So that a stamp can still
// be pasted after the program has quit, the program hands its last stamp to
// a small keeper process at exit, which takes the clipboard, serves the
// image, and ends as soon as another program takes the clipboard: `xclip` on
// X11 and `wl-copy` on Wayland when they are installed, else, on X11 only,
// sealora-clipboard-keeper, a small keeper of this program's own on libxcb
// (or, where that is missing too, this executable started with a hidden
// flag). On Wayland a keeper without windows cannot take the
// clipboard, so without wl-copy nothing is started there.
namespace sealora {

// The stamp as the clipboard offers it. image/png comes first, because some
// compositors keep only the first type a client offers once that client has
// gone, and PNG is the one form that holds the stamp whole (alpha and
// resolution). The forms that have no alpha (BMP, JPEG and the like) get the
// seal drawn on white, since their transparent pixels would otherwise turn
// black. Each form is encoded only when a program asks for it.
class StampMimeData : public QMimeData {
public:
    // `png`, when given, is served as image/png as it is (the keeper passes
    // on the bytes it was handed); otherwise it is encoded from `stamp`.
    // `withQtImage` adds application/x-qt-image, through which programs in
    // the same process read the image; Qt's Wayland plugin would encode every
    // image/ type from that image itself, so it is left out there.
    explicit StampMimeData(const QImage& stamp, QByteArray png = {}, bool withQtImage = true);

    QStringList formats() const override;
    const QImage& stamp() const { return stamp_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QImage stamp_;
    QStringList formats_;
    mutable QHash<QString, QByteArray> encoded_;
};

// The stamp's clipboard data for the platform this process runs on.
QMimeData* MakeStampMimeData(const QImage& stamp);

// `stamp` drawn over white, without alpha: what the forms without alpha hold.
QImage StampOnWhite(const QImage& stamp);

// The hidden flag that starts the keeper instead of the program.
inline constexpr char KeeperFlag[] = "--keep-clipboard";

// True when the command line asks for the keeper.
bool IsKeeperInvocation(int argc, char** argv);

// The keeper's whole life: reads a PNG image from standard input, puts it on
// the clipboard and serves it until another program takes the clipboard.
// Creates its own QGuiApplication; returns the process exit status. Runs on
// X11 only (exit status 4 elsewhere), and ends when it cannot take the
// clipboard or loses it, whether or not Qt tells it so.
int RunClipboardKeeper(int argc, char** argv);

// The program a keeper is started as, with its arguments.
struct KeeperCommand {
    QString program;
    QStringList arguments;
    bool isEmpty() const { return program.isEmpty(); }
};

// The keeper for the platform `platformName` (QGuiApplication's): `xclip`
// or `wl-copy` when found on the PATH. Else, on X11, sealora-clipboard-keeper
// (a keeper on libxcb alone) beside the program in `programFolder` or where
// the package installs it relative to that folder, and failing that this
// executable's own keeper. Nothing on Wayland without wl-copy, nor on other
// platforms.
KeeperCommand ChooseKeeper(const QString& platformName, const QString& programFolder);

// What became of the stamp at exit.
struct Handover {
    // A keeper has taken the clipboard and serves the stamp.
    bool kept = false;
    // Why a handover that was needed failed, for the user; empty when none
    // was needed or it succeeded.
    QString failure;
};

// Called once the program's window has closed. When this process still owns
// the clipboard and holds the stamp, starts the keeper ChooseKeeper names
// with the stamp's PNG on its standard input (through a pipe, never a file)
// and waits, at most `waitMs`, until the keeper has taken the
// clipboard over or has ended; a keeper that is still waiting for the
// clipboard then is ended, so that none outlives a clipboard it never held.
// Nothing is started when another program (a clipboard manager, say)
// already owns the clipboard, nor where there is no keeper to start.
Handover HandOverClipboard(const QImage& stamp, int waitMs = 3000);

} // namespace sealora
