// smooth MESH OUT: Gaussian noise, 20 median passes, the result saved and its metrics printed.
#include <torvane/torvane.h>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) return std::cerr << "usage: smooth MESH OUT\n", 2;
    try {
        torvane::Mesh mesh = torvane::Mesh::Load(argv[1]);
        mesh.GaussNoise(0.3f).Median(20).Save(argv[2]);
        std::cout << mesh.Metrics();
    } catch (const torvane::Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
