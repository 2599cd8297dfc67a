// torvane::Mesh: the programs' load, operations, output and measures behind
// one object, each through the same functions torvane-batch calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "filters/Operations.h"
#include "formats/InputProblem.h"
#include "lib/MeshImpl.h"
#include "measure/EdgeLength.h"
#include "measure/GroundTruthMetrics.h"
#include "measure/MeshMetrics.h"
#include "measure/MeshView.h"
#include "mesh/MeshSave.h"

namespace torvane {

static_assert(sizeof(POINT_PLY) % sizeof(float) == 0, "a point is a whole number of floats");
// Counted in floats, not bytes: point i starts at Positions()[i * kPointStride]. The assertion
// above keeps this division exact.
const std::size_t Mesh::kPointStride = sizeof(POINT_PLY) / sizeof(float);

const char* Version()
{
    return TORVANE_VERSION;
}

namespace {

[[noreturn]] void Fail(const char* method, const std::string& detail)
{
    throw Error(std::string("(torvane::Mesh::") + method + ")", detail);
}

// Runs before the reader, so that a path that cannot be opened is reported with its name and the
// reason under the calling method.
void RequireReadable(const char* method, const std::string& path)
{
    const std::string problem = InputProblem(path.c_str());
    if (!problem.empty()) Fail(method, "cannot open " + path + ": " + problem);
}

// The view borrows both arrays, which must outlive it. The points come apart from the mesh so that
// its faces can be paired with converted positions, as MeasureGroundTruth does. Without a face
// array the count is 0, whatever nFaces holds.
MeshView ViewOf(int nPoints, const POINT_PLY* points, const CMesh& mesh)
{
    MeshView v;
    v.nPoints = nPoints;
    v.points = points;
    v.nFaces = mesh.pFaces ? mesh.nFaces : 0;
    v.faces = mesh.pFaces;
    return v;
}

const Operation& Find(const char* name)
{
    const Operation* op = FindOperation(name);
    if (!op) throw Error("(torvane)", std::string("no operation ") + name);
    return *op;
}

// The operation's values with numbers[i] given for its i-th parameter,
// checked against the range torvane-batch holds the option to.
OperationValues Values(const char* method, const Operation& op, std::initializer_list<float> numbers)
{
    // Parameters without a number keep their defaults. Numbers are matched by position, and at()
    // throws when there are more of them than parameters.
    OperationValues values = DefaultValues(op);
    std::size_t i = 0;
    for (float x : numbers) {
        const Parameter& p = op.parameters.at(i);
        // NaN compares false with both bounds, so only the isfinite test stops it.
        if (!std::isfinite(x) || x < p.min || x > p.max)
            Fail(method, std::string(p.name) + " " + FormatValue(x) + " is not " + RangeText(p));
        values[i].number = x;
        values[i].given = true;
        ++i;
    }
    return values;
}

OperationOutcome Apply(CMeshAdjacent* mesh, const Operation& op, const OperationValues& values)
{
    return ApplyOperation(mesh, op, values, OperationPath::Fast, MeanEdgeLength);
}

// Applies the named operation passes times with the same values. Everything is checked before the
// first pass, so a refused call leaves the mesh as it was, and a number out of range is refused
// even when passes is 0.
void Passes(CMeshAdjacent* mesh, const char* method, const char* name, int passes,
            std::initializer_list<float> numbers = {})
{
    if (passes < 0) Fail(method, "passes " + std::to_string(passes) + " is not from 0 up");
    const Operation& op = Find(name);
    const OperationValues values = Values(method, op, numbers);
    for (int pass = 0; pass < passes; ++pass) Apply(mesh, op, values);
}

} // namespace

Mesh::Impl::Impl(const Impl& other)
    : working(other.working), original(other.original), frame(other.frame), random(other.random),
      groundTruthPath(other.groundTruthPath), featureAngleDeg(other.featureAngleDeg)
{
    // The index is not copied but built again over the copy's own mesh, so that the two objects
    // share no ground truth. IndexGroundTruth reads the path and the angle, which the initialisers
    // above have already set.
    if (other.groundTruthMesh) {
        groundTruthMesh.reset(new CMesh(*other.groundTruthMesh));
        IndexGroundTruth();
    }
}

void Mesh::Impl::IndexGroundTruth()
{
    const CMesh& gt = *groundTruthMesh;
    groundTruth.reset(new GroundTruth(ViewOf(gt.nPoints, gt.pPoints, gt), featureAngleDeg));
    if (!groundTruth->Problem().empty()) {
        // The text is copied first, because the reset below destroys the object that reports it.
        // Dropping both the index and its mesh makes HasGroundTruth false after the failure.
        const std::string problem = groundTruth->Problem();
        groundTruth.reset();
        groundTruthMesh.reset();
        Fail("SetGroundTruth", "cannot measure against " + groundTruthPath + ": " + problem);
    }
}

Mesh::Mesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Mesh::Mesh(const Mesh& other) : impl_(new Impl(*other.impl_)) {}
// Moving hands over the Impl and leaves the source without one. The methods use impl_ unchecked,
// so a moved-from Mesh may only be assigned to or destroyed.
Mesh::Mesh(Mesh&& other) noexcept = default;
Mesh& Mesh::operator=(Mesh&& other) noexcept = default;
Mesh::~Mesh() = default;

Mesh& Mesh::operator=(const Mesh& other)
{
    // The copy is complete before reset discards the old Impl, so a copy that throws leaves this
    // mesh unchanged.
    if (this != &other) impl_.reset(new Impl(*other.impl_));
    return *this;
}

Mesh Mesh::Load(const std::string& path, bool report)
{
    RequireReadable("Load", path);
    std::unique_ptr<Impl> impl(new Impl);
    CMeshAdjacent& mesh = impl->working;
    lib::LoadQuietly(report, [&] { mesh.Load(path.c_str()); });
    // LoadAsViewerWithFrame's steps: the frame measured before the normalisation.
    impl->frame = MeasureInputFrame(mesh);
    mesh.Normalisation(1.0f);
    mesh.ComputeNormals();
    // Taken after the normalisation, so that the metrics compare two meshes in the same scale and
    // show what the operations changed.
    impl->original = mesh;
    return Mesh(std::move(impl));
}

Mesh Mesh::FromArrays(int nPoints, const float* xyz, int nFaces, const int* sizes, const uint32_t* corners)
{
    std::unique_ptr<Impl> impl(new Impl);
    lib::BuildFromArrays(impl.get(), nPoints, xyz, nFaces, sizes, corners);
    // BuildFromArrays has already measured the frame and normalised the working mesh, so this
    // snapshot stands at the same stage as the one in Load.
    impl->original = impl->working;
    return Mesh(std::move(impl));
}

// Flattens the faces into the form the other overload takes: {0,1,2} and {2,1,3,0} become sizes 3,
// 4 and corners 0,1,2,2,1,3,0.
Mesh Mesh::FromArrays(const std::vector<float>& xyz, const std::vector<std::vector<uint32_t>>& faces)
{
    if (xyz.size() % 3 != 0) Fail("FromArrays", "the coordinates are not three per point");
    // Both counts must fit an int, or the casts in the call below would change them.
    if (xyz.size() / 3 > 0x7fffffff || faces.size() > 0x7fffffff) Fail("FromArrays", "too many points or faces");
    std::vector<int> sizes;
    std::vector<uint32_t> corners;
    sizes.reserve(faces.size());
    for (const std::vector<uint32_t>& face : faces) {
        // The cap keeps the cast positive. A face that large is refused later anyway, since
        // CheckArrays takes 3 to 255 corners.
        sizes.push_back(static_cast<int>(std::min<std::size_t>(face.size(), 0x7fffffff)));
        corners.insert(corners.end(), face.begin(), face.end());
    }
    return FromArrays(static_cast<int>(xyz.size() / 3), xyz.data(), static_cast<int>(faces.size()), sizes.data(),
                      corners.data());
}

Mesh& Mesh::Noise(float amplitude)
{
    // The operation is looked up only for its parameter's range; the noise itself is applied
    // directly, without Apply.
    const Operation& op = Find("noise");
    const OperationValues v = Values("Noise", op, {amplitude});
    // The viewer's key b draws from the process's one generator; this mesh
    // draws from its own, as a fresh torvane-batch run does from the start.
    impl_->working.Noise(v[0].number, impl_->random);
    return *this;
}

Mesh& Mesh::NoiseEdge(float k)
{
    const Operation& op = Find("noise-edge");
    const OperationValues v = Values("NoiseEdge", op, {k});
    // As the operation computes it, with this mesh's generator.
    const double edge = MeanEdgeLength(impl_->working);
    // The amplitude is k times the mean edge of the mesh as it is now: k = 0.5 with a mean edge of
    // 0.02 gives 0.01. A second call therefore measures edges that the first has already
    // disturbed.
    impl_->working.Noise(static_cast<float>(static_cast<double>(v[0].number) * edge), impl_->random);
    return *this;
}

Mesh& Mesh::GaussNoise(float k, NoiseDirection direction, float fraction, bool reseed, uint64_t seed)
{
    const Operation& op = Find("noise-gauss");
    OperationValues v = DefaultValues(op);
    // Values fills parameters from the first on, and the second one here is a choice, not a
    // number. So only k goes through it; the fraction, at index 2, gets the same range check by
    // hand below.
    const OperationValues numbers = Values("GaussNoise", op, {k});
    v[0] = numbers[0];
    v[1].choice = direction == NoiseDirection::Random ? 1 : 0;
    v[1].given = true;
    const Parameter& f = op.parameters.at(2);
    if (!std::isfinite(fraction) || fraction < f.min || fraction > f.max)
        Fail("GaussNoise", std::string(f.name) + " " + FormatValue(fraction) + " is not " + RangeText(f));
    v[2].number = fraction;
    v[2].given = true;
    v[3].seed = seed;
    // The seed is stored either way, but counts as given only when the caller asks to reseed.
    v[3].given = reseed;
    const OperationOutcome outcome = Apply(&impl_->working, op, v);
    // k was finite, but its product with the mean edge need not be, and that is known only once
    // the operation has measured the mesh.
    if (!outcome.gauss.valid)
        Fail("GaussNoise", "sigma " + FormatValue(k) + " x " + std::to_string(outcome.meanEdge) +
                               " is not a finite number");
    return *this;
}

Mesh& Mesh::Median(int passes)
{
    Passes(&impl_->working, "Median", "median", passes);
    return *this;
}

Mesh& Mesh::Weighted(int passes)
{
    Passes(&impl_->working, "Weighted", "weighted", passes);
    return *this;
}

Mesh& Mesh::Laplacian(int passes, float lambda)
{
    Passes(&impl_->working, "Laplacian", "laplacian", passes, {lambda});
    return *this;
}

Mesh& Mesh::Mean(int passes)
{
    Passes(&impl_->working, "Mean", "mean", passes);
    return *this;
}

Mesh& Mesh::Taubin(int passes, float lambda, float mu)
{
    // The order matters: Values pairs lambda with the operation's first parameter and mu with its
    // second, and checks each against its own range.
    Passes(&impl_->working, "Taubin", "taubin", passes, {lambda, mu});
    return *this;
}

Mesh& Mesh::Bilateral(int passes, float sigmaS)
{
    Passes(&impl_->working, "Bilateral", "bilateral", passes, {sigmaS});
    return *this;
}

Mesh& Mesh::Flip()
{
    const Operation& op = Find("flip");
    Apply(&impl_->working, op, DefaultValues(op));
    return *this;
}

Mesh& Mesh::Normalise()
{
    const Operation& op = Find("normalise");
    Apply(&impl_->working, op, DefaultValues(op));
    return *this;
}

void Mesh::Save(const std::string& path, const SaveOptions& options) const
{
    MeshSaveOptions save;
    save.ascii = options.ascii;
    save.unitSphere = options.unitSphere;
    std::string error;
    // The frame goes along because the working mesh is normalised and no longer holds the input's
    // position and scale by itself.
    if (!SaveMesh(path, impl_->frame, impl_->working, save, &error)) Fail("Save", "cannot write " + path + ": " + error);
}

void Mesh::SetGroundTruth(const std::string& path, float featureAngleDeg)
{
    RequireReadable("SetGroundTruth", path);
    if (!std::isfinite(featureAngleDeg) || featureAngleDeg < 0.0f || featureAngleDeg > 180.0f)
        Fail("SetGroundTruth", "feature angle " + FormatValue(featureAngleDeg) + " is not from 0 to 180");
    // Loaded into a local mesh first, so a bad path, angle or file leaves an earlier ground truth
    // in place. Once the members below are replaced the earlier one is gone, even if indexing then
    // refuses the new mesh.
    std::unique_ptr<CMesh> gt(new CMesh);
    // No Normalisation follows, unlike in Load: the ground truth keeps its file's coordinates, and
    // MeasureGroundTruth brings the working mesh to the input's.
    lib::LoadQuietly(false, [&] { gt->Load(path.c_str()); });
    impl_->groundTruthPath = path;
    impl_->featureAngleDeg = featureAngleDeg;
    impl_->groundTruthMesh = std::move(gt);
    impl_->IndexGroundTruth();
}

bool Mesh::HasGroundTruth() const
{
    return impl_->groundTruth != nullptr;
}

namespace {

// The working copy against GT, in the input's coordinates as Save writes it.
void MeasureGroundTruth(const Mesh::Impl& impl, const char* method, GroundTruthMetrics* out,
                        GroundTruthErrors* perElement)
{
    // The view passed to Measure points into this vector, so it has to live until the call
    // returns.
    const std::vector<POINT_PLY> points = PointsInInputFrame(impl.frame, impl.working);
    std::string error;
    if (!impl.groundTruth->Measure(ViewOf(impl.working.nPoints, points.data(), impl.working), out, perElement,
                                   &error))
        Fail(method, "cannot measure against " + impl.groundTruthPath + ": " + error);
}

MeshMetrics Compare(const Mesh::Impl& impl, const char* method)
{
    MeshMetrics metrics;
    // Both meshes are in the normalised scale here, while the ground truth is measured in the
    // input's coordinates.
    if (!CompareMeshes(impl.original, impl.working, &metrics)) Fail(method, "no mesh to compare");
    return metrics;
}

} // namespace

std::string Mesh::Metrics() const
{
    std::string text = FormatMetricsJson(Compare(*impl_, "Metrics"));
    if (impl_->groundTruth) {
        GroundTruthMetrics gt;
        MeasureGroundTruth(*impl_, "Metrics", &gt, nullptr);
        // Inserted before the last closing brace, so {"a":1} becomes {"a":1,"ground_truth":...}.
        // The leading comma relies on the object already having a member.
        text.insert(text.rfind('}'), ",\"ground_truth\":" + FormatGroundTruthJson(gt));
    }
    return text;
}

std::string Mesh::MetricsTable() const
{
    std::string text = FormatMetricsTable(Compare(*impl_, "MetricsTable"));
    if (impl_->groundTruth) {
        GroundTruthMetrics gt;
        MeasureGroundTruth(*impl_, "MetricsTable", &gt, nullptr);
        text += FormatGroundTruthTable(gt);
    }
    return text;
}

torvane::Errors Mesh::Errors() const
{
    if (!impl_->groundTruth) Fail("Errors", "no ground truth: call SetGroundTruth first");
    GroundTruthMetrics gt;
    GroundTruthErrors perElement;
    MeasureGroundTruth(*impl_, "Errors", &gt, &perElement);
    // The name is qualified because inside Mesh a plain Errors means this method.
    torvane::Errors out;
    out.faceAngleDeg = std::move(perElement.faceAngleDeg);
    out.pointDistance = std::move(perElement.pointDistance);
    return out;
}

int Mesh::PointCount() const
{
    // A count without an array is reported as 0. The range checks in FaceSize and FaceCorners and
    // the size check in SetPoints build on these counts, so they never let a null array be
    // indexed.
    return impl_->working.pPoints ? impl_->working.nPoints : 0;
}

int Mesh::FaceCount() const
{
    return impl_->working.pFaces ? impl_->working.nFaces : 0;
}

// Points into the working mesh, with the coordinates in its own scale; step by kPointStride from
// one point to the next. The pointer is good only while this object keeps its points.
const float* Mesh::Positions() const
{
    return impl_->working.pPoints ? &impl_->working.pPoints[0].x : nullptr;
}

const float* Mesh::Normals() const
{
    return impl_->working.pPoints ? &impl_->working.pPoints[0].nx : nullptr;
}

int Mesh::FaceSize(int f) const
{
    if (f < 0 || f >= FaceCount()) Fail("FaceSize", "face " + std::to_string(f) + " out of range");
    return impl_->working.pFaces[f].nVertex;
}

const uint32_t* Mesh::FaceCorners(int f) const
{
    if (f < 0 || f >= FaceCount()) Fail("FaceCorners", "face " + std::to_string(f) + " out of range");
    // The face's own block, holding FaceSize(f) point indices.
    return impl_->working.pFaces[f].pVertex;
}

// Returns a separate copy, packed three floats per point, so kPointStride does not apply to it.
std::vector<float> Mesh::PositionsInInputUnits() const
{
    const std::vector<POINT_PLY> points = PointsInInputFrame(impl_->frame, impl_->working);
    std::vector<float> xyz;
    xyz.reserve(points.size() * 3);
    for (const POINT_PLY& p : points) {
        xyz.push_back(p.x);
        xyz.push_back(p.y);
        xyz.push_back(p.z);
    }
    return xyz;
}

// Takes packed coordinates in the working scale, as Positions gives them and not as
// PositionsInInputUnits does: they are stored without conversion. The original and the frame stay,
// so the metrics then compare the new positions with the first ones.
void Mesh::SetPoints(const float* xyz, std::size_t count)
{
    CMeshAdjacent& mesh = impl_->working;
    const std::size_t n = static_cast<std::size_t>(PointCount());
    // Four points need exactly 12 coordinates. This and the finite check come before the first
    // write, so a refused call changes nothing.
    if (count != 3 * n)
        Fail("SetPoints", std::to_string(count) + " coordinates for " + std::to_string(n) + " points");
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(xyz[i])) Fail("SetPoints", "coordinate " + std::to_string(i) + " is not finite");
    for (std::size_t i = 0; i < n; ++i) {
        mesh.pPoints[i].x = xyz[3 * i];
        mesh.pPoints[i].y = xyz[3 * i + 1];
        mesh.pPoints[i].z = xyz[3 * i + 2];
    }
    // The stored normals still belong to the old positions until this call.
    mesh.ComputeNormals();
}

} // namespace torvane
