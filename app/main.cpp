#include <cstring>
#include <iostream>
#include <vector>

#include <GL/glut.h>

#include "app/ConsoleEncoding.h"
#include "app/GroundTruthView.h"
#include "app/MenuRun.h"
#include "app/StudyView.h"
#include "app/Viewer.h"
#include "filters/Operations.h"
#include "support/TopLevel.h"

namespace viewer {
namespace {

const char kUsage[] = "programme.exe <fichier *.ply>";
const char kQuit[] = "Quitter";

bool Is(const char* arg, const char* word)
{
    return std::strcmp(arg, word) == 0;
}

} // namespace
} // namespace viewer

using viewer::Is;
using viewer::kQuit;
using viewer::kUsage;

static int RunViewer(int argc, char** argv)
{
    viewer::UseTerminalEncoding();
    if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        std::cout << kUsage << std::endl;
        AfficheAide();
        viewer::PrintOtherOperations();
        viewer::PrintOtherKeys();
        return 0;
    }
    if (argc == 2 && Is(argv[1], "--version")) {
        std::cout << "torvane " TORVANE_VERSION << std::endl;
        return 0;
    }
    // Not in the usage: the pop-up menu's entries, top to bottom, for the
    // window tests to find them by.
    if (argc == 2 && Is(argv[1], "--menu")) {
        for (const MenuItem& item : OperationMenu()) std::cout << item.label << std::endl;
        std::cout << viewer::kColourMenuName << std::endl;
        std::cout << kQuit << std::endl;
        return 0;
    }
    // Not in the usage: draws every frame in immediate mode, to compare.
    if (argc == 3 && Is(argv[1], "--reference-draw")) {
        viewer::referenceDraw = true;
        argv[1] = argv[2];
        argv[2] = nullptr;
        argc = 2;
    }
    const char* groundTruth = viewer::TakeGroundTruthArgument(&argc, argv);
    if (argc != 2) {
        std::cout << "Erreur d'utilisation" << std::endl;
        std::cout << kUsage << std::endl;
        return 2;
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
    if (argc == 2) myCreate(argv[1]);
    if (groundTruth) viewer::LoadGroundTruth(groundTruth, viewer::inputFrame);
    viewer::MeasureWorking();
    AfficheAide();

    // The ranges in a submenu of their own: the menu keeps to the height
    // that fits below the window's middle.
    const int ranges = glutCreateMenu(select);
    const std::vector<std::string>& colourMenu = viewer::ColourMenuLabels();
    for (size_t k = 0; k < colourMenu.size(); ++k) glutAddMenuEntry(colourMenu[k].c_str(), viewer::ColourMenuId(k));
    glutCreateMenu(select);
    const std::vector<MenuItem>& menu = OperationMenu();
    for (size_t id = 0; id < menu.size(); ++id) glutAddMenuEntry(menu[id].label.c_str(), static_cast<int>(id));
    glutAddSubMenu(viewer::kColourMenuName, ranges);
    glutAddMenuEntry(kQuit, viewer::MenuQuitId());
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    glutMainLoop();
    myRelease();
    return 0;
}

// A file the reader refuses at start ends the program here, before the main
// loop; so does a fatal error in a command, unwound out of the loop.
int main(int argc, char** argv)
{
    return RunGuarded([&] { return RunViewer(argc, argv); });
}
