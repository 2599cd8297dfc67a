// How the baselines compare on what the literature measures them by: a cube
// (sharp edges, flat sides) and a torus (smooth) with Gaussian noise of
// sigma = 0.3 mean edge lengths along the normals, each filter run for 1 to
// 60 passes from the same noise; the table gives the best mean angle between
// the face normals of result and clean mesh and the pass it came at. Then the volume that 50 passes of Taubin's smoothing
// and of the Laplacian with the same lambda take from a clean torus.
//
//   filters_selfcheck [passes]

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "filters/BilateralFilter.h"
#include "filters/GaussNoise.h"
#include "filters/LaplacianFilter.h"
#include "filters/MeanFilter.h"
#include "filters/MedianFilter.h"
#include "filters/TaubinFilter.h"
#include "measure/EdgeLength.h"
#include "measure/MeshMetrics.h"
#include "mesh/MeshAdjacent.h"
#include "tests/support/Shapes.h"

namespace {

void Make(CMeshAdjacent& m, const shapes::Shape& s)
{
    shapes::ToArrays(s, &m.nPoints, &m.pPoints, &m.nFaces, &m.pFaces);
    m.BuildAdjacency();
    m.Normalisation(1.0f);
    m.ComputeNormals();
}

struct Filter {
    const char* name;
    std::function<void(CMeshAdjacent&)> pass;
};

} // namespace

int main(int argc, char** argv)
{
    const int passes = argc > 1 ? std::atoi(argv[1]) : 60;
    const Filter filters[] = {
        {"median", [](CMeshAdjacent& m) { MedianFilter(&m, false); }},
        {"weighted median", [](CMeshAdjacent& m) { MedianFilter(&m, true); }},
        {"mean", [](CMeshAdjacent& m) { MeanFilter(&m); }},
        {"bilateral, sigma_s 0.35", [](CMeshAdjacent& m) { BilateralFilter(&m); }},
        {"bilateral, sigma_s 0.2", [](CMeshAdjacent& m) { BilateralFilter(&m, 0.2f); }},
        {"Laplacian, lambda 0.1", [](CMeshAdjacent& m) { LaplacianFilter(&m, 0.1f); }},
        {"Laplacian, lambda 0.5", [](CMeshAdjacent& m) { LaplacianFilter(&m, 0.5f); }},
        {"Taubin, 0.5 / -0.53", [](CMeshAdjacent& m) { TaubinFilter(&m); }},
    };
    const struct {
        const char* name;
        shapes::Shape shape;
    } meshes[] = {
        {"cube", shapes::Cube(20)},
        {"torus", shapes::Torus(96, 40)},
    };
    for (const auto& mesh : meshes) {
        CMeshAdjacent clean;
        Make(clean, mesh.shape);
        CMeshAdjacent noisy(clean);
        GaussNoise noise;
        noise.sigma = static_cast<float>(0.3 * MeanEdgeLength(noisy));
        const GaussNoiseReport drawn = AddGaussNoise(&noisy, noise);
        MeshMetrics start;
        CompareMeshes(clean, noisy, &start);
        std::printf("%s: %d faces, noise sigma %.6f (0.3 mean edge lengths), realised %.6f, mean normal error %.3f deg\n",
                    mesh.name, clean.nFaces, double(noise.sigma), drawn.rms, start.normalAngleMeanDeg);
        std::printf("  %-26s %14s %6s %16s\n", "filter", "best error deg", "pass", "error at pass 60");
        for (const Filter& filter : filters) {
            CMeshAdjacent m(noisy);
            double best = start.normalAngleMeanDeg, last = best;
            int bestPass = 0;
            for (int pass = 1; pass <= passes; ++pass) {
                filter.pass(m);
                MeshMetrics now;
                CompareMeshes(clean, m, &now);
                last = now.normalAngleMeanDeg;
                if (last < best) {
                    best = last;
                    bestPass = pass;
                }
            }
            std::printf("  %-26s %14.3f %6d %16.3f\n", filter.name, best, bestPass, last);
        }
    }

    // Volume after 50 passes on a clean closed mesh.
    for (float lambda : {0.5f, 0.33f}) {
        CMeshAdjacent torus;
        Make(torus, shapes::Torus(96, 40));
        CMeshAdjacent taubin(torus), laplacian(torus);
        const float mu = lambda == 0.5f ? kTaubinMu : -0.34f;
        for (int pass = 0; pass < 50; ++pass) {
            TaubinFilter(&taubin, lambda, mu);
            LaplacianFilter(&laplacian, lambda);
        }
        const double v0 = EnclosedVolume(torus);
        const double t = EnclosedVolume(taubin) / v0 - 1.0, l = EnclosedVolume(laplacian) / v0 - 1.0;
        std::printf("clean torus, 50 passes: volume change Taubin (%.2f, %.2f) %+.4f %%, Laplacian (%.2f) %+.4f %%, ratio %.4f\n",
                    double(lambda), double(mu), 100 * t, double(lambda), 100 * l, t / l);
    }
    return 0;
}
