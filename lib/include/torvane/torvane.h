#ifndef TORVANE_TORVANE_H
#define TORVANE_TORVANE_H

// torvane as a library: a mesh loaded as the viewer and torvane-batch load it,
// the same noise and filters, the same saved files and the same metrics, bit
// for bit. Link the CMake target torvane::torvane (find_package(torvane)) or
// use pkg-config's torvane.
//
// Every failure is a torvane::Error (torvane/Error.h) carrying the message the
// programs print after "Error: " (the reader's, for a file it refuses); the
// library never ends the process and never writes to standard error. A Mesh
// is one object for one thread at a time; different Mesh objects may be used
// on different threads at once, each with its own noise generators.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torvane/Error.h"

namespace torvane {

// "0.1.0": the version of the library, of the programs' --version and of the
// CMake package.
const char* Version();

enum class NoiseDirection {
    Normal,  // along each point's normal
    Random,  // along a uniformly random unit direction per point
};

// How Save writes; the defaults are those of torvane-batch -o.
struct SaveOptions {
    bool ascii = false;       // a PLY as text (--ascii)
    bool unitSphere = false;  // the normalised positions (--unit-sphere)
};

// Per element against the ground truth, as torvane-batch --errors writes
// them: theta_f in degrees per face and d(v_i, GT) per point, in the input's
// units; NaN where there is no value.
struct Errors {
    std::vector<double> faceAngleDeg;
    std::vector<double> pointDistance;
};

class Mesh {
public:
    // The floats from one point's x to the next point's x in Positions() and
    // Normals().
    static const std::size_t kPointStride;

    // Reads the file (PLY, OBJ, OFF or STL, told apart by what it holds), builds
    // its adjacency, puts it into the unit sphere and computes its normals,
    // exactly as the viewer loads it at start. The result is the working copy;
    // a copy of it is kept as the original the metrics compare with. The
    // reader's report goes to standard output when report is true, nowhere
    // otherwise. Throws the reader's error for a file it cannot open or
    // refuses.
    static Mesh Load(const std::string& path, bool report = false);

    // A mesh from arrays, then prepared as Load prepares a file's: xyz holds
    // 3 nPoints floats, the faces their corner counts (3 to 255 each) in
    // sizes and their corners back to back in corners, every corner below
    // nPoints. The arrays are copied. Throws for a count or corner out of
    // range, a coordinate that is not finite, or memory that cannot be had.
    static Mesh FromArrays(int nPoints, const float* xyz, int nFaces, const int* sizes, const uint32_t* corners);
    // The same from vectors: xyz.size() / 3 points, one vector per face.
    static Mesh FromArrays(const std::vector<float>& xyz, const std::vector<std::vector<uint32_t>>& faces);

    Mesh(const Mesh& other);
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(const Mesh& other);
    Mesh& operator=(Mesh&& other) noexcept;
    ~Mesh();

    // The operations of torvane-batch, in the same units (the unit sphere,
    // or mean edge lengths l_e of the working copy at that point), each the
    // same bits as its option. A value outside the option's range throws.
    // Each returns the mesh, to chain them.

    // --noise AMP: every point moves along its normal by a uniform draw from
    // [0, 1) times amplitude (the viewer's key b), from this mesh's own
    // generator, which starts where a fresh torvane-batch's does.
    Mesh& Noise(float amplitude);
    // --noise-edge K: the same with amplitude K l_e.
    Mesh& NoiseEdge(float k);
    // --noise-gauss K [--noise-dir D] [--impulsive F] [--seed S]: every point
    // (or a random fraction of them) moves by a N(0, K l_e) draw from this
    // mesh's Gaussian stream; reseed restarts the stream from seed first.
    Mesh& GaussNoise(float k, NoiseDirection direction = NoiseDirection::Normal, float fraction = 1.0f,
                     bool reseed = false, uint64_t seed = 0);
    // Passes of the filters (--median N, --weighted N, ...), passes >= 0.
    Mesh& Median(int passes);
    Mesh& Weighted(int passes);
    Mesh& Laplacian(int passes, float lambda = 0.1f);
    Mesh& Mean(int passes);
    Mesh& Taubin(int passes, float lambda = 0.5f, float mu = -0.53f);
    Mesh& Bilateral(int passes, float sigmaS = 0.35f);
    // --flip: every face and point normal negated.
    Mesh& Flip();
    // --normalise: the working copy centred and scaled to radius 1 again.
    Mesh& Normalise();

    // Writes the working copy exactly as torvane-batch -o writes it: by the
    // extension (.obj, .off as text, any other name as PLY), in the input's
    // coordinates unless options.unitSphere, through a temporary file renamed
    // over the target. Throws, the target left as it was, when it cannot.
    void Save(const std::string& path, const SaveOptions& options = SaveOptions()) const;

    // Reads GT (any format Load reads, never normalised) for Metrics() and
    // Errors() to measure the working copy against, in the input's
    // coordinates (--ground-truth GT --feature-angle A). Throws for a file
    // the reader refuses or a mesh that cannot be measured against.
    void SetGroundTruth(const std::string& path, float featureAngleDeg = 30.0f);
    bool HasGroundTruth() const;

    // What torvane-batch --metrics=json prints, its line end included: the
    // working copy against the original, with the object "ground_truth"
    // once SetGroundTruth was called (its face figures null when the face
    // lists differ, as the program's are). Throws for a mesh without arrays.
    std::string Metrics() const;
    // The same as the --metrics table.
    std::string MetricsTable() const;
    // Per face and point against the ground truth; throws without one.
    torvane::Errors Errors() const;

    // The working copy as it is now, in the file's order of points and faces
    // and in the normalised space the operations work in. Positions() points
    // at point 0's x, y, z, point i at Positions() + i * kPointStride; the
    // same for Normals(). Valid until the next operation, SetPoints or the
    // end of the mesh.
    int PointCount() const;
    int FaceCount() const;
    const float* Positions() const;
    const float* Normals() const;
    // Face f's corner count and its corners, f from 0 to FaceCount() - 1.
    int FaceSize(int f) const;
    const uint32_t* FaceCorners(int f) const;
    // The positions of the working copy mapped back into the input's
    // coordinates, x y z per point, as Save writes them.
    std::vector<float> PositionsInInputUnits() const;

    // Replaces the working copy's positions (3 PointCount() floats, the
    // normalised space) and computes its normals again, as a filter pass
    // ends. Throws for a wrong count.
    void SetPoints(const float* xyz, std::size_t count);

    // What a mesh holds, opaque outside the library.
    struct Impl;

private:
    explicit Mesh(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace torvane

#endif
