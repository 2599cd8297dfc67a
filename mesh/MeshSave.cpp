/*
 * Writes a mesh in two stages: choose and check the positions, then send them with the faces
 * through a SafeOutput. Each failure returns false before Commit is reached.
 */
#include "mesh/MeshSave.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "formats/MeshWrite.h"
#include "formats/NonFinite.h"
#include "formats/SafeOutput.h"

bool SaveMesh(const std::string& path, const InputFrame& frame, const CMesh& mesh, const MeshSaveOptions& options,
              std::string* error)
{
    // Declared out here because points may refer to its buffer until WriteMeshFile returns.
    std::vector<POINT_PLY> inInputUnits;
    const POINT_PLY* points = mesh.pPoints;
    if (!options.unitSphere) {
        inInputUnits = PointsInInputFrame(frame, mesh);
        points = inInputUnits.data();
        // Finite in the unit sphere, a point may still overflow on its way back.
        const NonFiniteValue bad = FindNonFinite(mesh.pPoints ? mesh.nPoints : 0, points, false, 0, nullptr);
        if (bad.found) {
            *error = DescribeNonFinite(bad) + " in the input's coordinates: nothing is written";
            return false;
        }
    }
    const PlyWriteFormat format = options.ascii ? PlyWriteFormat::Ascii : PlyWriteFormat::BinaryLittleEndian;
    const MeshFileKind kind = MeshFileKindFor(path);
    SafeOutput out(path);
    if (!out.Begin(error)) return false;
    // The data goes to WritePath, not straight to path; only Commit below completes the save.
    if (!WriteMeshFile(out.WritePath().c_str(), kind, mesh.nPoints, points, mesh.nFaces, mesh.pFaces, format, true)) {
        *error = std::strerror(errno);
        return false;
    }
    return out.Commit(error);
}
