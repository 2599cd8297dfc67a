// torvane._torvane: torvane::Mesh for Python. Arrays come out as NumPy
// arrays in the file's order of points and faces; the interpreter lock is
// released while a mesh loads, filters, saves or measures, so that meshes on
// different threads work at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <torvane/torvane.h>

namespace py = pybind11;
using torvane::Mesh;

namespace {

using Release = py::call_guard<py::gil_scoped_release>;

// A read-only (N, 3) float32 view of the working copy's points, strided over
// the point records, that keeps its mesh alive.
py::array PointView(py::object self, const float* first)
{
    // self is passed as a Python object because the array needs an owner to hold on to; a plain
    // Mesh reference could not keep the memory alive.
    const Mesh& mesh = self.cast<const Mesh&>();
    const py::ssize_t n = mesh.PointCount();
    // Mesh::kPointStride counts floats, NumPy strides count bytes: a record of 12 floats, say,
    // would put rows 48 bytes apart.
    const py::ssize_t stride = static_cast<py::ssize_t>(Mesh::kPointStride * sizeof(float));
    // Given a base object, pybind11 wraps the memory instead of copying it. An empty mesh passes
    // null, for which NumPy makes its own empty storage.
    py::array view(py::dtype::of<float>(), {n, py::ssize_t(3)}, {stride, py::ssize_t(sizeof(float))},
                   n ? first : nullptr, self);
    // Writing through it would skip the normals: set_points is the way in.
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

py::object Faces(const Mesh& mesh)
{
    const int m = mesh.FaceCount();
    // k is the corner count shared by all faces, with 0 standing for mixed sizes. Sizes 3, 3, 4
    // set k to 0 at f = 2, which ends the loop and leads to the list below; a mesh without faces
    // takes 3 and yields a (0, 3) array.
    int k = m ? mesh.FaceSize(0) : 3;
    for (int f = 1; f < m && k; ++f)
        if (mesh.FaceSize(f) != k) k = 0;
    if (k) {
        py::array_t<uint32_t> out({py::ssize_t(m), py::ssize_t(k)});
        auto a = out.mutable_unchecked<2>();
        for (int f = 0; f < m; ++f) {
            const uint32_t* c = mesh.FaceCorners(f);
            for (int j = 0; j < k; ++j) a(f, j) = c[j];
        }
        return std::move(out);
    }
    // Polygons of several sizes: one array per face.
    py::list out;
    for (int f = 0; f < m; ++f) {
        const int n = mesh.FaceSize(f);
        py::array_t<uint32_t> face(n);
        const uint32_t* c = mesh.FaceCorners(f);
        for (int j = 0; j < n; ++j) face.mutable_at(j) = c[j];
        out.append(face);
    }
    return std::move(out);
}

// Faces as an (M, k) integer array or a sequence of corner sequences.
void FlattenFaces(py::handle faces, std::vector<int>* sizes, std::vector<uint32_t>* corners)
{
    // Reads the corner as 64 bits first, so that values outside 0 to 4294967295 are refused before
    // the narrowing: -1 would otherwise become 4294967295. Whether the corner is below the point
    // count is not tested here.
    auto corner = [](py::handle c) {
        const long long v = c.cast<long long>();
        if (v < 0 || v > 0xffffffffll) throw torvane::Error("(torvane::Mesh::FromArrays)", "corner " + std::to_string(v) + " is negative or too large");
        return static_cast<uint32_t>(v);
    };
    if (py::isinstance<py::array>(faces)) {
        py::array a = py::reinterpret_borrow<py::array>(faces);
        // Only a 2-D array takes this path. An array of another rank, such as a 1-D object array
        // of corner lists, falls through to the loop over sequences.
        if (a.ndim() == 2) {
            py::array_t<long long, py::array::c_style | py::array::forcecast> ints(a);
            const py::ssize_t m = ints.shape(0), k = ints.shape(1);
            auto r = ints.unchecked<2>();
            for (py::ssize_t f = 0; f < m; ++f) {
                sizes->push_back(static_cast<int>(k));
                // Wrapping each value in py::int_ lets the array path share the range check of
                // corner; it makes a Python object, so the lock must be held.
                for (py::ssize_t j = 0; j < k; ++j) corners->push_back(corner(py::int_(r(f, j))));
            }
            return;
        }
    }
    for (py::handle face : faces) {
        py::sequence s = py::reinterpret_borrow<py::sequence>(face);
        // sizes gets one entry per face and corners the indices back to back, so a face's start is
        // the sum of the sizes before it: faces (0, 1, 2) and (2, 1, 3, 4) give sizes 3, 4 and
        // seven corners.
        sizes->push_back(static_cast<int>(py::len(s)));
        for (py::handle c : s) corners->push_back(corner(c));
    }
}

Mesh FromArrays(py::array_t<float, py::array::c_style | py::array::forcecast> points, py::handle faces)
{
    // ndim is tested first, because shape(1) throws an index error of its own on a 1-D array.
    if (points.ndim() != 2 || points.shape(1) != 3)
        throw torvane::Error("(torvane::Mesh::FromArrays)", "points must be an (N, 3) array");
    if (points.shape(0) > 0x7fffffff) throw torvane::Error("(torvane::Mesh::FromArrays)", "too many points");
    std::vector<int> sizes;
    std::vector<uint32_t> corners;
    FlattenFaces(faces, &sizes, &corners);
    const float* xyz = points.data();
    const int n = static_cast<int>(points.shape(0));
    // From here on only plain memory is read: FlattenFaces, which handles Python objects, has
    // finished. points is a parameter, so it outlives release, and its reference is dropped with
    // the lock held again.
    py::gil_scoped_release release;
    return Mesh::FromArrays(n, xyz, static_cast<int>(sizes.size()), sizes.data(), corners.data());
}

py::object Metrics(const Mesh& mesh)
{
    std::string text;
    {
        // The inner block ends the release before json.loads runs, since calling Python needs the
        // lock.
        py::gil_scoped_release release;
        text = mesh.Metrics();
    }
    return py::module_::import("json").attr("loads")(text);
}

py::tuple Errors(const Mesh& mesh)
{
    torvane::Errors e;
    {
        py::gil_scoped_release release;
        e = mesh.Errors();
    }
    // Built without a base object, these arrays copy the vectors, so they stay valid after e is
    // gone.
    py::array_t<double> faces(static_cast<py::ssize_t>(e.faceAngleDeg.size()), e.faceAngleDeg.data());
    py::array_t<double> points(static_cast<py::ssize_t>(e.pointDistance.size()), e.pointDistance.data());
    return py::make_tuple(faces, points);
}

void SetPoints(Mesh& mesh, py::array_t<float, py::array::c_style | py::array::forcecast> points)
{
    if (points.ndim() != 2 || points.shape(1) != 3 || points.shape(0) != mesh.PointCount())
        throw torvane::Error("(torvane::Mesh::SetPoints)",
                             "points must be an (N, 3) array of the mesh's " + std::to_string(mesh.PointCount()) +
                                 " points");
    const float* xyz = points.data();
    // Counts floats, not points: a mesh of 4 points passes 12.
    const std::size_t count = static_cast<std::size_t>(points.size());
    py::gil_scoped_release release;
    mesh.SetPoints(xyz, count);
}

py::array InInputUnits(const Mesh& mesh)
{
    const std::vector<float> xyz = mesh.PositionsInInputUnits();
    py::array_t<float> out({py::ssize_t(xyz.size() / 3), py::ssize_t(3)});
    std::copy(xyz.begin(), xyz.end(), out.mutable_data());
    return std::move(out);
}

torvane::NoiseDirection Direction(const std::string& word)
{
    // The match is exact and case-sensitive; any other word throws, which Python sees as the
    // module's Error.
    if (word == "normal") return torvane::NoiseDirection::Normal;
    if (word == "random") return torvane::NoiseDirection::Random;
    throw torvane::Error("(torvane::Mesh::GaussNoise)", "direction '" + word + "' is not 'normal' or 'random'");
}

} // namespace

PYBIND11_MODULE(_torvane, m)
{
    m.doc() = "torvane: the mesh pipeline of torvane-batch as a Python module";
    m.attr("__version__") = torvane::Version();
    // A torvane::Error thrown in a bound call reaches Python as this exception; being derived from
    // RuntimeError, it is also caught by an except clause for RuntimeError.
    py::register_exception<torvane::Error>(m, "Error", PyExc_RuntimeError);

    // Release() drops the lock only while the bound function runs, after the arguments are
    // converted and before the result is, so functions that touch Python objects go without it:
    // metrics and errors release the lock inside instead. With reference_internal, a method that
    // returns a reference to the mesh gives back the existing Python object rather than a copy,
    // which lets calls be chained.
    py::class_<Mesh>(m, "Mesh",
                     "A working copy loaded as the viewer loads it, with the original it is compared with.")
        .def_static("load", &Mesh::Load, py::arg("path"), py::arg("report") = false, Release(),
                    "Reads a PLY, OBJ, OFF or STL file, puts it into the unit sphere and computes its normals.")
        .def_static("from_arrays", &FromArrays, py::arg("points"), py::arg("faces"),
                    "A mesh from an (N, 3) array of points and faces as an (M, k) array or a list of corner lists.")
        .def("copy", [](const Mesh& mesh) { return Mesh(mesh); })
        .def("__copy__", [](const Mesh& mesh) { return Mesh(mesh); })
        .def("__deepcopy__", [](const Mesh& mesh, py::dict) { return Mesh(mesh); }, py::arg("memo"))
        .def("noise", &Mesh::Noise, py::arg("amplitude"), Release(), py::return_value_policy::reference_internal,
             "torvane-batch --noise AMP, from this mesh's own generator")
        .def("noise_edge", &Mesh::NoiseEdge, py::arg("k"), Release(), py::return_value_policy::reference_internal)
        .def(
            "gauss_noise",
            [](Mesh& mesh, float k, const std::string& direction, float impulsive,
               std::optional<uint64_t> seed) -> Mesh& {
                // The word is checked before the mesh is changed, so a wrong one leaves it as it
                // was.
                const torvane::NoiseDirection d = Direction(direction);
                py::gil_scoped_release release;
                // None and a seed of 0 stay distinct: None passes false with 0, a seed of 0 passes
                // true with 0.
                return mesh.GaussNoise(k, d, impulsive, seed.has_value(), seed.value_or(0));
            },
            py::arg("k"), py::arg("direction") = "normal", py::arg("impulsive") = 1.0f, py::arg("seed") = py::none(),
            py::return_value_policy::reference_internal,
            "torvane-batch --noise-gauss K [--noise-dir D] [--impulsive F] [--seed S]")
        .def("median", &Mesh::Median, py::arg("passes"), Release(), py::return_value_policy::reference_internal)
        .def("weighted", &Mesh::Weighted, py::arg("passes"), Release(), py::return_value_policy::reference_internal)
        .def("laplacian", &Mesh::Laplacian, py::arg("passes"), py::arg("lam") = 0.1f, Release(),
             py::return_value_policy::reference_internal)
        .def("mean", &Mesh::Mean, py::arg("passes"), Release(), py::return_value_policy::reference_internal)
        .def("taubin", &Mesh::Taubin, py::arg("passes"), py::arg("lam") = 0.5f, py::arg("mu") = -0.53f, Release(),
             py::return_value_policy::reference_internal)
        .def("bilateral", &Mesh::Bilateral, py::arg("passes"), py::arg("sigma_s") = 0.35f, Release(),
             py::return_value_policy::reference_internal)
        .def("flip", &Mesh::Flip, Release(), py::return_value_policy::reference_internal)
        .def("normalise", &Mesh::Normalise, Release(), py::return_value_policy::reference_internal)
        .def(
            "save",
            [](const Mesh& mesh, const std::string& path, bool ascii, bool unitSphere) {
                torvane::SaveOptions options;
                options.ascii = ascii;
                options.unitSphere = unitSphere;
                // path was copied into a std::string by the argument conversion, so nothing here
                // needs Python once the lock is dropped.
                py::gil_scoped_release release;
                mesh.Save(path, options);
            },
            py::arg("path"), py::arg("ascii") = false, py::arg("unit_sphere") = false,
            "Writes the working copy as torvane-batch -o does.")
        .def("set_ground_truth", &Mesh::SetGroundTruth, py::arg("path"), py::arg("feature_angle") = 30.0f, Release())
        .def_property_readonly("has_ground_truth", &Mesh::HasGroundTruth)
        .def("metrics", &Metrics, "torvane-batch --metrics=json as a dict")
        .def("metrics_table", &Mesh::MetricsTable, Release())
        .def("errors", &Errors, "(per-face angle errors in degrees, per-point distances to the ground truth)")
        .def_property_readonly("point_count", &Mesh::PointCount)
        .def_property_readonly("face_count", &Mesh::FaceCount)
        .def_property_readonly(
            "points", [](py::object self) { return PointView(self, self.cast<const Mesh&>().Positions()); },
            "(N, 3) float32 view of the working copy's points, normalised space, file order")
        .def_property_readonly(
            "normals", [](py::object self) { return PointView(self, self.cast<const Mesh&>().Normals()); })
        .def_property_readonly("faces", &Faces)
        .def("points_in_input_units", &InInputUnits)
        .def("set_points", &SetPoints, py::arg("points"));
}
