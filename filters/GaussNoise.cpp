/*
 * Displaces a random subset of a mesh's points in one serial loop and measures the moves as it
 * goes. Choice, direction and distance all draw from the mesh's one stream, so adding, dropping or
 * reordering a draw changes every later point. Normals are recomputed after the loop, so all moves
 * along normals use those stored before the call.
 */
#include "filters/GaussNoise.h"

#include <cmath>

namespace {

// A direction uniform on the sphere: an isotropic Gaussian vector,
// normalised (Muller, 1959).
void RandomDirection(CNoiseStream& stream, float* d)
{
    double x, y, z, len;
    do {
        x = stream.Gaussian();
        y = stream.Gaussian();
        z = stream.Gaussian();
        len = std::sqrt(x * x + y * y + z * z);
    } while (len == 0.0);
    d[0] = static_cast<float>(x / len);
    d[1] = static_cast<float>(y / len);
    d[2] = static_cast<float>(z / len);
}

} // namespace

bool GaussNoiseValid(const GaussNoise& params)
{
    return std::isfinite(params.sigma) && params.sigma >= 0.0f && params.fraction >= 0.0f &&
           params.fraction <= 1.0f;
}

GaussNoiseReport AddGaussNoise(CMesh* mesh, const GaussNoise& params)
{
    GaussNoiseReport report;
    if (!GaussNoiseValid(params)) return report;
    report.valid = true;
    report.sigma = params.sigma;
    if (!mesh->pPoints) return report;

    CNoiseStream& stream = mesh->NoiseStream();
    if (params.reseed) stream.Seed(params.seed);

    const long long n = mesh->nPoints > 0 ? mesh->nPoints : 0;
    // Halves round up here: 3 points at fraction 0.5 give 1.5, so k is 2.
    const long long k = std::llround(static_cast<double>(params.fraction) * static_cast<double>(n));
    const bool everyPoint = k == n;
    const double sigma = params.sigma;
    long long chosen = 0;
    double sum = 0.0, sumSquares = 0.0;
    for (long long i = 0; i < n && chosen < k; ++i) {
        // With n = 4 and k = 2 the first point is taken below 2/4; the second then needs 1/3 if it
        // was, 2/3 if not.
        if (!everyPoint &&
            !(stream.Uniform() < static_cast<double>(k - chosen) / static_cast<double>(n - i)))
            continue;
        ++chosen;
        POINT_PLY& p = mesh->pPoints[i];
        float d[3] = {p.nx, p.ny, p.nz};
        if (params.direction == NoiseDirection::Random) RandomDirection(stream, d);
        const float t = static_cast<float>(sigma * stream.Gaussian());
        // Tested only after the draw, so a zero normal uses up the same numbers; the point counts
        // as chosen, not moved.
        if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) continue;
        p.x += d[0] * t;
        p.y += d[1] * t;
        p.z += d[2] * t;
        ++report.moved;
        sum += t;
        sumSquares += static_cast<double>(t) * t;
    }
    report.chosen = static_cast<int>(chosen);
    if (report.moved > 0) {
        report.mean = sum / report.moved;
        report.rms = std::sqrt(sumSquares / report.moved);
    }
    mesh->ComputeNormals();
    return report;
}
