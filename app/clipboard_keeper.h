#pragma once

#include <QImage>

// On X11 and Wayland the clipboard holds no data of its own: the program that
// put something there serves it on request, and it is gone when that program
// ends unless a clipboard manager has taken a copy. So that a stamp can still
// be pasted after the program has quit, the program hands its last stamp to
// a small keeper process at exit: the same executable, started with a hidden
// flag, which takes the clipboard, serves the image, and ends as soon as
// another program takes the clipboard.
namespace sealora {

// The hidden flag that starts the keeper instead of the program.
inline constexpr char KeeperFlag[] = "--keep-clipboard";

// True when the command line asks for the keeper.
bool IsKeeperInvocation(int argc, char** argv);

// The keeper's whole life: reads a PNG image from standard input, puts it on
// the clipboard and serves it until another program takes the clipboard.
// Creates its own QGuiApplication; returns the process exit status.
int RunClipboardKeeper(int argc, char** argv);

// Called once the program's window has closed. When this process still owns
// the clipboard and `stamp` is what it holds, starts the keeper (on Wayland
// `wl-copy` when it is installed) and waits, at most `waitMs`, until the
// keeper has taken the clipboard over. Nothing is started when another
// program (a clipboard manager, say) already owns the clipboard. True when a
// keeper was started.
bool HandOverClipboard(const QImage& stamp, int waitMs = 3000);

} // namespace sealora
