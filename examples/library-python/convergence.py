"""Gaussian noise on cube.ply, then three filters: their normal error against the clean mesh, pass by pass."""
import matplotlib.pyplot as plt
import torvane

mesh = torvane.Mesh.load("cube.ply")
mesh.set_ground_truth("cube.ply")
mesh.gauss_noise(0.3)
for name in ("median", "bilateral", "laplacian"):
    work = mesh.copy()
    curve = [getattr(work, name)(1).metrics()["ground_truth"]["ea_mean_deg"] for _ in range(20)]
    plt.plot(range(1, 21), curve, label=name)
plt.xlabel("passes"); plt.ylabel("mean normal error (degrees)"); plt.legend()
plt.savefig("convergence.png")
