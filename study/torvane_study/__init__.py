"""torvane-study: filters x passes over data sets of noisy and ground-truth meshes."""

try:
    # Written by the build from the project's version.
    from .version import VERSION
except ImportError:
    VERSION = "unbuilt"
