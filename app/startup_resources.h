#pragma once

class QApplication;

namespace sealora {

class TForm1;

// The window icon, Qt's Japanese texts and the windows' mended font
// (WindowTextFont) are set up only once the main window's first frame is on
// the screen, or when another window (the start-up password prompt, a
// message) is about to be shown before it: loading the icon opens every
// image-format plugin, the font is rewritten from a file of some megabytes,
// and none of them is needed to draw the main window's first frame, which is
// drawn in FirstFrameTextFont.
void SetUpAfterFirstFrame(TForm1& form, QApplication& app);

// What SetUpAfterFirstFrame does when the moment has come.
void SetUpStartupResources(QApplication& app);

} // namespace sealora
