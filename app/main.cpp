/*
 * Reads the command line, opens the window and hands control to GLUT. Help, version and usage
 * errors are answered before GLUT starts, so they need no display. After that the order matters:
 * creating the window gives the GL context that myInitGL needs, and callbacks, mesh and menu are
 * in place before the main loop takes over.
 */
#include <cstring>
#include <iostream>

#include <GL/glut.h>

#include "app/ConsoleEncoding.h"
#include "app/Viewer.h"

namespace viewer {
namespace {

const char kUsage[] = "programme.exe <fichier *.ply>";

bool Is(const char* arg, const char* word)
{
    return std::strcmp(arg, word) == 0;
}

} // namespace
} // namespace viewer

using viewer::Is;
using viewer::kUsage;

int main(int argc, char** argv)
{
    viewer::UseTerminalEncoding();
    if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        std::cout << kUsage << std::endl;
        AfficheAide();
        return 0;
    }
    if (argc == 2 && Is(argv[1], "--version")) {
        std::cout << "torvane " TORVANE_VERSION << std::endl;
        return 0;
    }
    // Not in the usage: draws every frame in immediate mode, to compare.
    if (argc == 3 && Is(argv[1], "--reference-draw")) {
        viewer::referenceDraw = true;
        // The file name moves to argv[1] and argc drops to 2, so the rest runs as for a plain
        // call.
        argv[1] = argv[2];
        argv[2] = nullptr;
        argc = 2;
    }
    if (argc != 2) {
        std::cout << "Erreur d'utilisation" << std::endl;
        std::cout << kUsage << std::endl;
        return 0;
    }
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(width), static_cast<int>(height));
    glutInitWindowPosition(100, 100);
    glutCreateWindow("Mesh Median Filter for Smoothing 3D Polygonal Surface - Vostrel & Aldemin");

    glutKeyboardFunc(GestionClavier);
    glutSpecialFunc(GestionClavierSpe);
    glutMotionFunc(GestionSourisMouvement);
    glutMouseFunc(viewer::GestionSourisBouton);
    glutDisplayFunc(myDisplay);
    glutReshapeFunc(Reshape);
    glutIdleFunc(idle);

    myInitGL();
    // glutInit removes the arguments it recognises, so argc can be below 2 here, and argv[1] is
    // then no file name.
    if (argc == 2) myCreate(argv[1]);
    AfficheAide();

    glutCreateMenu(select);
    // The ids are the ones select looks up; the order on screen differs from the id order.
    glutAddMenuEntry("Median Filter 20 it\xE9rations", 0);
    glutAddMenuEntry("Median Filter Weight 20 it\xE9rations", 1);
    glutAddMenuEntry("Laplacian Filter 20 it\xE9rations", 4);
    glutAddMenuEntry("Median Filter 200 it\xE9rations", 2);
    glutAddMenuEntry("Median Filter Weight 200 it\xE9rations", 3);
    glutAddMenuEntry("Laplacian Filter 200 it\xE9rations", 5);
    glutAddMenuEntry("Quitter", 6);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    glutMainLoop();
    myRelease();
    return 0;
}
