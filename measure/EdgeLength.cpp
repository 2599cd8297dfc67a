#include "measure/EdgeLength.h"

#include <cmath>

double MeanEdgeLength(const CMesh& mesh)
{
    if (!mesh.pPoints || !mesh.pFaces) return 0.0;
    double sum = 0.0;
    long long sides = 0;
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        for (int k = 0; k < f.nVertex; ++k) {
            const POINT_PLY& a = mesh.pPoints[f.pVertex[k]];
            const POINT_PLY& b = mesh.pPoints[f.pVertex[(k + 1) % f.nVertex]];
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        sides += f.nVertex;
    }
    return sides ? sum / static_cast<double>(sides) : 0.0;
}
