#include "draw/PngWrite.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {

void OnError(png_structp png, png_const_charp message)
{
    // A failed write of the stream says only "Write Error"; the system's
    // reason is more use.
    *static_cast<std::string*>(png_get_error_ptr(png)) = errno ? std::strerror(errno) : message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

} // namespace

bool WritePng(FILE* out, int width, int height, const unsigned char* rgb, std::string* error)
{
    std::string reason;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnError, OnWarning);
    if (!png) {
        *error = "libpng cannot start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Nothing with a destructor lives between here and the jumps back.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = reason.empty() ? "libpng failed" : reason;
        return false;
    }
    errno = 0;
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
