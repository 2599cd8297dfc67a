/*
 * Writes a mesh as OBJ or OFF text, or passes it on to the PLY writer, once its values are known
 * to be finite. The two text writers append to a TextOut, which buffers in front of the stdio
 * stream and remembers whether a write failed. Its Finish has to come before the stream is flushed
 * and closed, since no destructor writes what is still in the buffer. Failures of all these steps
 * end in one result, with errno set from the first.
 */
#include "formats/MeshWrite.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "formats/NonFinite.h"

namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    // The cast matters: tolower is undefined for a negative char. The suffix must be in lower
    // case.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// Text written in large blocks; remembers the first failure.
class TextOut {
public:
    explicit TextOut(FILE* f) : file_(f) { buf_.reserve(kChunk + 128); }

    void Text(const char* s) { buf_.append(s); Spill(); }
    void Float(float v, char sep)
    {
        char tmp[32];
        // to_chars ignores the locale, so the decimal point stays a dot whatever the program has
        // set. 32 bytes hold any float in this form, so r.ec is not tested.
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, r.ptr);
        buf_.push_back(sep);
    }
    // A sep of 0 writes no separator, for callers that put it in front. 24 bytes are enough for
    // the 20 digits of the largest 64-bit value.
    void Unsigned(unsigned long long v, char sep)
    {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, r.ptr);
        if (sep) buf_.push_back(sep);
        Spill();
    }
    bool Finish()
    {
        Flush();
        return ok_;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    void Spill()
    {
        if (buf_.size() >= kChunk) Flush();
    }
    void Flush()
    {
        // After a failure nothing more is written, but the buffer is still emptied so that it does
        // not pile up.
        if (ok_ && !buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) ok_ = false;
        buf_.clear();
    }

    FILE* file_;
    std::string buf_;
    bool ok_ = true;
};

void WriteObj(TextOut& out, int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces)
{
    for (int i = 0; i < nPoints; ++i) {
        out.Text("v ");
        out.Float(points[i].x, ' ');
        out.Float(points[i].y, ' ');
        out.Float(points[i].z, '\n');
    }
    for (int f = 0; f < nFaces; ++f) {
        out.Text("f");
        for (int k = 0; k < faces[f].nVertex; ++k) {
            out.Text(" ");
            // OBJ counts from 1: the corners 0, 1, 2 become "f 1 2 3". The value is widened before
            // the 1 is added, so the sum cannot wrap.
            out.Unsigned(static_cast<unsigned long long>(faces[f].pVertex[k]) + 1, 0);
        }
        out.Text("\n");
    }
}

void WriteOff(TextOut& out, int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces)
{
    out.Text("OFF\n");
    out.Unsigned(static_cast<unsigned long long>(nPoints), ' ');
    out.Unsigned(static_cast<unsigned long long>(nFaces), ' ');
    // The third count of the header is that of the edges, written as 0: 3 points and 1 face give
    // "3 1 0".
    out.Text("0\n");
    for (int i = 0; i < nPoints; ++i) {
        out.Float(points[i].x, ' ');
        out.Float(points[i].y, ' ');
        out.Float(points[i].z, '\n');
    }
    for (int f = 0; f < nFaces; ++f) {
        // A face without corners ends its line right after the count; the corners 0, 1, 2 give "3
        // 0 1 2".
        out.Unsigned(faces[f].nVertex, faces[f].nVertex ? ' ' : '\n');
        for (int k = 0; k < faces[f].nVertex; ++k)
            out.Unsigned(faces[f].pVertex[k], k + 1 == faces[f].nVertex ? '\n' : ' ');
    }
}

} // namespace

MeshFileKind MeshFileKindFor(const std::string& path)
{
    if (EndsWithNoCase(path, ".obj")) return MeshFileKind::Obj;
    if (EndsWithNoCase(path, ".off")) return MeshFileKind::Off;
    return MeshFileKind::Ply;
}

bool WriteMeshFile(const char* path, MeshFileKind kind, int nPoints, const POINT_PLY* points, int nFaces,
                   const FACE_PLY* faces, PlyWriteFormat plyFormat, bool withNormals)
{
    // No reader takes such a file back: nothing is written.
    if (FindNonFinite(nPoints, points, kind == MeshFileKind::Ply && withNormals, 0, nullptr).found) {
        errno = EDOM;
        return false;
    }
    if (kind == MeshFileKind::Ply) return PLY_WritePly(path, nPoints, points, nFaces, faces, plyFormat, withNormals);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    TextOut out(f);
    if (kind == MeshFileKind::Obj) WriteObj(out, nPoints, points, nFaces, faces);
    else WriteOff(out, nPoints, points, nFaces, faces);
    bool ok = out.Finish();
    // Kept aside because fflush and fclose below may change errno; EIO serves when the failure
    // left none.
    int saved = ok ? 0 : (errno ? errno : EIO);
    // Here and at fclose the call stands before the test of ok, so it runs after an earlier
    // failure too, while the first error is the one kept.
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        saved = errno ? errno : EIO;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno ? errno : EIO;
    }
    if (!ok) errno = saved;
    return ok;
}
