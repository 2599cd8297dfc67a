/*
 * Writes a mesh to disk in one forward pass: the header, then the vertices, then the faces.
 * Everything goes through a memory buffer that is passed to fwrite in pieces of about 1 MiB. A
 * short write only sets a flag, so the loops need no checks of their own. That flag is read once
 * at the end, by the call that also empties the rest of the buffer, and this has to happen before
 * the file is closed.
 */
#include "ply/writePLY.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Sink {
public:
    // The 64 spare bytes take the append that crosses kChunk: the size is below kChunk before each
    // append and a number adds at most 33 bytes, so numeric output never makes the buffer grow.
    explicit Sink(FILE* f) : file(f) { buf.reserve(kChunk + 64); }

    void Text(const char* s) { buf.append(s); Spill(); }
    void Text(const std::string& s) { buf.append(s); Spill(); }

    void AsciiFloat(float v, char sep)
    {
        char tmp[32];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf.append(tmp, r.ptr);
        buf.push_back(sep);
        Spill();
    }

    void AsciiUnsigned(uint32_t v, char sep)
    {
        char tmp[16];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf.append(tmp, r.ptr);
        buf.push_back(sep);
        Spill();
    }

    void Byte(uint8_t b) { buf.push_back(static_cast<char>(b)); Spill(); }

    void Word(uint32_t w, bool big)
    {
        char b[4];
        for (int i = 0; i < 4; ++i) {
            // For 0x01020304 the big form shifts by 24, 16, 8, 0 and gives 01 02 03 04; the little
            // form gives 04 03 02 01. Shifting makes the result independent of the host's byte
            // order.
            const int shift = big ? 24 - 8 * i : 8 * i;
            b[i] = static_cast<char>((w >> shift) & 0xFFu);
        }
        buf.append(b, 4);
        Spill();
    }

    void Float(float v, bool big)
    {
        uint32_t w;
        // Copies the bit pattern; a cast would convert the value to an integer instead.
        std::memcpy(&w, &v, 4);
        Word(w, big);
    }

    bool Finish()
    {
        Flush();
        return ok;
    }

private:
    static constexpr size_t kChunk = 1 << 20;

    void Spill()
    {
        if (buf.size() >= kChunk) Flush();
    }

    void Flush()
    {
        // A failure is sticky, and the buffer is cleared even then, so memory stays bounded while
        // the caller keeps appending.
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), file) != buf.size()) ok = false;
        buf.clear();
    }

    FILE* file;
    std::string buf;
    bool ok = true;
};

} // namespace

bool PLY_WritePly(const char* path, int nPoints, const POINT_PLY* points, int nFaces,
                  const FACE_PLY* faces, PlyWriteFormat format, bool withNormals)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;

    const bool ascii = format == PlyWriteFormat::Ascii;
    const bool big = format == PlyWriteFormat::BinaryBigEndian;
    Sink out(f);
    out.Text("ply\nformat ");
    out.Text(ascii ? "ascii" : big ? "binary_big_endian" : "binary_little_endian");
    // A negative count is announced as 0, which agrees with the loops below, since they then run
    // no times.
    out.Text(" 1.0\nelement vertex " + std::to_string(nPoints > 0 ? nPoints : 0) + "\n");
    out.Text("property float x\nproperty float y\nproperty float z\n");
    if (withNormals) out.Text("property float nx\nproperty float ny\nproperty float nz\n");
    out.Text("element face " + std::to_string(nFaces > 0 ? nFaces : 0) + "\n");
    out.Text("property list uchar uint vertex_indices\nend_header\n");

    for (int i = 0; i < nPoints; ++i) {
        const POINT_PLY& p = points[i];
        const float values[6] = {p.x, p.y, p.z, p.nx, p.ny, p.nz};
        const int n = withNormals ? 6 : 3;
        for (int k = 0; k < n; ++k) {
            if (ascii) out.AsciiFloat(values[k], k + 1 == n ? '\n' : ' ');
            else out.Float(values[k], big);
        }
    }
    for (int i = 0; i < nFaces; ++i) {
        const FACE_PLY& face = faces[i];
        if (ascii) {
            // An empty face has no index to end its line, so the count itself takes the newline. A
            // triangle comes out as "3 0 1 2".
            out.AsciiUnsigned(face.nVertex, face.nVertex ? ' ' : '\n');
            for (int k = 0; k < face.nVertex; ++k)
                out.AsciiUnsigned(face.pVertex[k], k + 1 == face.nVertex ? '\n' : ' ');
        } else {
            out.Byte(face.nVertex);
            for (int k = 0; k < face.nVertex; ++k) out.Word(face.pVertex[k], big);
        }
    }

    bool ok = out.Finish();
    // fclose may change errno, so the value left by the writes is put back if closing succeeds. If
    // closing fails, its own errno stands.
    const int saved = errno;
    if (std::fclose(f) != 0) ok = false;
    else if (!ok) errno = saved;
    return ok;
}
