/*
 * Saves the next ordinary frame of the window as a numbered PNG. A request only sets a flag; once
 * a frame is drawn, SavePictureIfRequested picks a free name, reads the back buffer, turns its
 * rows over and writes them through SafeOutput. Several requests before one such frame give a
 * single picture.
 */
#include "app/PictureSave.h"

#include <sys/stat.h>

#include <GL/gl.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "draw/PngWrite.h"
#include "formats/SafeOutput.h"

namespace viewer {
namespace {

bool gSaveRequested = false;

} // namespace

void RequestPictureSave()
{
    gSaveRequested = true;
}

std::string FreePictureName(const std::string& folder)
{
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "torvane-%04d.png", n);
        const std::string path = folder.empty() ? name : folder + "/" + name;
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
        if (lstat(path.c_str(), &st) != 0) return name;
    }
    return "";
}

void SavePictureIfRequested(int width, int height)
{
    if (!gSaveRequested) return;
    // Cleared before the work, so a failed save is reported once and not tried again on each
    // frame.
    gSaveRequested = false;
    const std::string name = FreePictureName("");
    if (name.empty()) {
        std::cerr << "torvane: cannot save the picture: torvane-0001.png to torvane-9999.png all exist" << std::endl;
        return;
    }
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    std::vector<unsigned char> rows(w * h * 3), rgb(w * h * 3);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding: at width 801 a row is 2403 bytes, and the default alignment
    // of 4 would make it 2404 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL counts rows from the bottom; PNG from the top.
    for (size_t y = 0; y < h; ++y)
        std::copy(rows.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * w * 3),
                  rows.begin() + static_cast<std::ptrdiff_t>((h - y) * w * 3),
                  rgb.begin() + static_cast<std::ptrdiff_t>(y * w * 3));
    SafeOutput out(name);
    std::string error;
    FILE* stream = nullptr;
    if (!out.Begin(&error) || !(stream = out.Stream(&error)) || !WritePng(stream, width, height, rgb.data(), &error) ||
        !out.Commit(&error)) {
        std::cerr << "torvane: cannot write " << name << ": " << error << std::endl;
        return;
    }
    std::cout << "Picture saved : " << name << std::endl;
}

} // namespace viewer
