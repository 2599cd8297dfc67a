/*
 * Walks each face's corners as a closed loop, summing in double and counting in a long long, and
 * divides only when a side was counted.
 */
#include "measure/EdgeLength.h"

double MeanEdgeLength(const CMesh& mesh)
{
    if (!mesh.pPoints || !mesh.pFaces) return 0.0;
    double sum = 0.0;
    long long sides = 0;
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        for (int k = 0; k < f.nVertex; ++k) {
            sum += SideLength(mesh.pPoints[f.pVertex[k]], mesh.pPoints[f.pVertex[(k + 1) % f.nVertex]]);
        }
        sides += f.nVertex;
    }
    return sides ? sum / static_cast<double>(sides) : 0.0;
}
