#pragma once

class QApplication;

namespace sealora {

class TForm1;

// The window icon and Qt's Japanese texts are set up only once the main
// window's first frame is on the screen, or when another window (the
// start-up password prompt, a message) is shown before it: loading the icon
// opens every image-format plugin, and neither is needed to draw the main
// window's first frame.
void SetUpAfterFirstFrame(TForm1& form, QApplication& app);

// What SetUpAfterFirstFrame does when the moment has come.
void SetUpStartupResources(QApplication& app);

} // namespace sealora
