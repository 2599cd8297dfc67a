/*
 * Writes per-element errors as CSV rows or as a binary PLY that carries the mesh with them.
 * WriteErrorsFile settles the format from the name and checks the counts before it opens the
 * output, then one of the two writers fills an Out, which passes its buffer to the stream in large
 * blocks. A failed write is held inside Out until Finish reports it, so the writers carry no error
 * handling, and the target is committed only after Finish succeeds.
 */
#include "measure/ErrorsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/SafeOutput.h"

namespace {

// The suffix must be given in lower case, since only the characters of s are lowered.
bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Bytes gathered in large blocks; remembers the first failure.
class Out {
public:
    explicit Out(FILE* f) : file_(f) { buf_.reserve(kChunk + 64); }

    void Text(const std::string& s) { buf_ += s; Spill(); }

    void Number(unsigned long long v)
    {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, r.ptr);
    }

    void Value(double v)
    {
        // to_chars can put a sign before a NaN; writing the word here keeps one spelling for
        // missing values.
        if (std::isnan(v)) {
            buf_ += "nan";
            return;
        }
        char tmp[32];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, r.ptr);
    }

    // Like Number, Value, Word and Float, this only appends; the writers call Spill once per
    // record to bound the buffer.
    void Byte(uint8_t b) { buf_.push_back(static_cast<char>(b)); }

    // The shifts fix the order as little endian whatever the host's: 0x01020304 goes out as the
    // bytes 04 03 02 01.
    void Word(uint32_t w)
    {
        const char b[4] = {static_cast<char>(w & 0xFFu), static_cast<char>((w >> 8) & 0xFFu),
                           static_cast<char>((w >> 16) & 0xFFu), static_cast<char>((w >> 24) & 0xFFu)};
        buf_.append(b, 4);
    }

    void Float(float v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        Word(w);
    }

    void Spill()
    {
        if (buf_.size() >= kChunk) Flush();
    }

    // Must follow the last record, as a remainder shorter than kChunk stays in the buffer until
    // then.
    bool Finish(std::string* error)
    {
        Flush();
        if (!ok_ && error) *error = std::strerror(errno_);
        return ok_;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;

    void Flush()
    {
        // After one failure nothing more is written, but the buffer is still emptied, so the
        // remaining records neither pile up in memory nor replace the first errno.
        if (ok_ && !buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
            ok_ = false;
            errno_ = errno ? errno : EIO;
        }
        buf_.clear();
    }

    FILE* file_;
    std::string buf_;
    bool ok_ = true;
    int errno_ = 0;
};

void WriteCsv(Out& out, const GroundTruthErrors& e)
{
    out.Text("element,index,value\n");
    const char* const kinds[2] = {"face,", "point,"};
    const std::vector<double>* values[2] = {&e.faceAngleDeg, &e.pointDistance};
    for (int k = 0; k < 2; ++k) {
        for (std::size_t i = 0; i < values[k]->size(); ++i) {
            out.Text(kinds[k]);
            out.Number(i);
            out.Byte(',');
            out.Value((*values[k])[i]);
            out.Byte('\n');
            out.Spill();
        }
    }
}

void WritePly(Out& out, const GroundTruthErrors& e, const MeshView& mesh)
{
    out.Text("ply\nformat binary_little_endian 1.0\n"
             "comment quality: per vertex the distance to the ground truth, per face the normal angle in degrees\n"
             "element vertex " + std::to_string(mesh.nPoints) + "\n"
             "property float x\nproperty float y\nproperty float z\nproperty float quality\n"
             "element face " + std::to_string(mesh.nFaces) + "\n"
             "property list uchar uint vertex_indices\nproperty float quality\nend_header\n");
    for (int i = 0; i < mesh.nPoints; ++i) {
        const POINT_PLY& p = mesh.points[i];
        out.Float(p.x);
        out.Float(p.y);
        out.Float(p.z);
        // The double narrows to float here, so the PLY can hold fewer digits of an error than the
        // CSV.
        out.Float(static_cast<float>(e.pointDistance[i]));
        out.Spill();
    }
    for (int f = 0; f < mesh.nFaces; ++f) {
        const FACE_PLY& face = mesh.faces[f];
        out.Byte(face.nVertex);
        for (int k = 0; k < face.nVertex; ++k) out.Word(face.pVertex[k]);
        out.Float(static_cast<float>(e.faceAngleDeg[f]));
        out.Spill();
    }
}

} // namespace

ErrorsFileKind ErrorsFileKindFor(const std::string& path)
{
    if (EndsWithNoCase(path, ".csv")) return ErrorsFileKind::Csv;
    if (EndsWithNoCase(path, ".ply")) return ErrorsFileKind::Ply;
    return ErrorsFileKind::Unknown;
}

bool WriteErrorsFile(const std::string& path, const GroundTruthErrors& errors, MeshView result, std::string* error)
{
    const ErrorsFileKind kind = ErrorsFileKindFor(path);
    if (kind == ErrorsFileKind::Unknown) {
        if (error) *error = "an errors file is .csv or .ply";
        return false;
    }
    if (!CheckMeshView(result, "", error)) return false;
    // WritePly indexes the errors by the mesh's counts, so the sizes must agree; the max keeps a
    // negative count from turning into a huge size_t.
    if (errors.faceAngleDeg.size() != static_cast<std::size_t>(std::max(0, result.nFaces)) ||
        errors.pointDistance.size() != static_cast<std::size_t>(std::max(0, result.nPoints))) {
        if (error) *error = "the errors do not match the mesh's counts";
        return false;
    }
    std::string why;
    SafeOutput target(path);
    FILE* stream = target.Begin(&why) ? target.Stream(&why) : nullptr;
    bool ok = stream != nullptr;
    if (ok) {
        Out out(stream);
        if (kind == ErrorsFileKind::Csv) WriteCsv(out, errors);
        else WritePly(out, errors, result);
        ok = out.Finish(&why) && target.Commit(&why);
    }
    if (!ok && error) *error = why;
    return ok;
}
