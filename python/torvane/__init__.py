"""torvane: load, noise, smooth, save and measure polygon meshes as torvane-batch does.

    import torvane
    mesh = torvane.Mesh.load("cube.ply")
    mesh.gauss_noise(0.3).median(20)
    print(mesh.metrics()["normal_angle_mean_deg"])

Every failure raises torvane.Error (a RuntimeError) with the message the
programs print after "Error: ".
"""
from ._torvane import Error, Mesh, __version__

__all__ = ["Error", "Mesh", "__version__"]
