#ifndef TORVANE_APP_PICTURESAVE_H
#define TORVANE_APP_PICTURESAVE_H

#include <string>

// Key 's': the window as shown, saved as PNG in the current folder under the
// first free name of torvane-0001.png .. torvane-9999.png, written safely as
// torvane-batch writes its files (formats/SafeOutput.h). The next frame is
// drawn as the last one was and read back before it is shown, so nothing in
// the window changes; the name goes to the console ("Picture saved :
// torvane-0001.png"), or the reason it could not be written to standard error.
namespace viewer {

// The frame after this call is saved.
void RequestPictureSave();
// Called by the frame once it is drawn, before the buffers are swapped:
// saves the back buffer of width x height pixels when asked to. Needs the
// window's GL context.
void SavePictureIfRequested(int width, int height);
// The first name of the series that names no file in folder; empty when all
// are taken.
std::string FreePictureName(const std::string& folder);

} // namespace viewer

#endif
