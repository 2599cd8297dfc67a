#include "app/Viewer.h"

#include "mesh/MeshPipeline.h"

bool bBruit = true;
float fBruit = 0.02f;
GLenum culling = GL_CCW;
float width = 800.0f;
float height = 600.0f;
float Zoom = 3.0f;
// Defined in this order: mesh is constructed first and destroyed last.
CMeshAdjacent mesh(nullptr);
CMeshAdjacent meshbruite(nullptr);
bool bFlat = false;
bool aide = false;
int mode = 0;
float SpinX = 0.0f;
float SpinY = 0.0f;

void myCreate(const char* path)
{
    LoadAsViewer(&mesh, path);
    meshbruite = mesh;
}

void myRelease()
{
    mesh.Release();
    meshbruite.Release();
}
