// The viewer's state and commands in-process, on the paths that need no
// window: what the window tests cannot reach or cannot see exactly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <GL/glut.h>
#include <gtest/gtest.h>

#include "app/MenuRun.h"
#include "app/Viewer.h"
#include "filters/Operations.h"
#include "tests/app/Capture.h"
#include "measure/EdgeLength.h"
#include "mesh/NoiseRandom.h"
#include "tests/support/Shapes.h"

using viewer::GestionSourisBouton;

namespace {

// Flattens the points to six floats each, position then normal, so value c of point i is at 6 * i
// + c. Face normals are not included; a test that needs them reads pFaces itself.
std::vector<float> Positions(const CMesh& m)
{
    std::vector<float> v;
    for (int i = 0; i < m.nPoints; ++i) {
        const POINT_PLY& p = m.pPoints[i];
        v.insert(v.end(), {p.x, p.y, p.z, p.nx, p.ny, p.nz});
    }
    return v;
}

// Loads a small cube through the viewer's own myCreate, so that the tests can call the key, mouse
// and menu handlers directly on the global meshes.
class ViewerState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, which needs a writable array.
        char dir[] = "/tmp/torvane-viewer-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/cube.ply";
        ASSERT_TRUE(shapes::Write(shapes::Cube(3), path_.c_str(), PlyWriteFormat::BinaryLittleEndian));
        // The viewer's globals carry over from test to test. Zoom and bFlat are not set here, so a
        // test that changes them has to put them back.
        bBruit = true;
        fBruit = 0.02f;
        SpinX = SpinY = 0.0f;
        std::cout.setstate(std::ios::failbit);  // the reader's report is tested elsewhere
        myCreate(path_.c_str());
        // Lets std::cout write again; the failbit above made it drop the load's text.
        std::cout.clear();
        std::fflush(stdout);
    }
    void TearDown() override
    {
        myRelease();
        // The file goes before its folder, since rmdir removes an empty folder only.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
};

TEST_F(ViewerState, WorkingCopyIsIndependentAndResets)
{
    ASSERT_TRUE(meshbruite.HasAdjacency());
    ASSERT_EQ(meshbruite.GetIndexCount(), 108);
    const std::vector<float> loaded = Positions(mesh);
    ASSERT_TRUE(SameBits(Positions(meshbruite), loaded));
    EXPECT_EQ(std::string(meshbruite.GetName()), path_);

    // The keys build on each other without a reset, so each result is compared with the one just
    // before it, while the loaded mesh is compared with its first state throughout.
    for (unsigned char key : {'b', 'f', 'w', 'l'}) {
        const std::vector<float> before = Positions(meshbruite);
        GestionClavier(key, 0, 0);
        EXPECT_FALSE(SameBits(Positions(meshbruite), before)) << "key " << key << " changed nothing";
        EXPECT_TRUE(SameBits(Positions(mesh), loaded)) << "key " << key << " touched the loaded mesh";
    }
    GestionClavier('i', 0, 0);
    EXPECT_TRUE(SameBits(Positions(meshbruite), loaded));
    // Same values but separate arrays: if the reset shared the points, the next key would change
    // the loaded mesh too.
    EXPECT_NE(meshbruite.pPoints, mesh.pPoints);
}

TEST_F(ViewerState, FlipTurnsBothMeshesNormaliseOnlyTheWorkingCopy)
{
    // Noise makes the two meshes differ, so the flip of each is checked against its own earlier
    // values.
    GestionClavier('b', 0, 0);
    const std::vector<float> noisy = Positions(meshbruite);
    const float loadedFace = mesh.pFaces[5].ny, noisyFace = meshbruite.pFaces[5].ny;
    GestionClavierSpe(GLUT_KEY_F4, 0, 0);
    EXPECT_EQ(mesh.pFaces[5].ny, -loadedFace);
    EXPECT_EQ(meshbruite.pFaces[5].ny, -noisyFace);
    // Point 3 starts at 3 * 6 = 18 in the flattened values, and its nx is three further on, at 21.
    EXPECT_EQ(meshbruite.pPoints[3].nx, -noisy[3 * 6 + 3]);
    // Changing a sign loses no precision, so a second flip must give back the very same bits.
    GestionClavierSpe(GLUT_KEY_F4, 0, 0);
    EXPECT_TRUE(SameBits(Positions(meshbruite), noisy));

    const std::vector<float> loaded = Positions(mesh);
    meshbruite.pPoints[0].x += 5.0f;  // pushes the box off centre
    GestionClavierSpe(GLUT_KEY_F5, 0, 0);
    float lo = meshbruite.pPoints[0].x, hi = lo;
    for (int i = 0; i < meshbruite.nPoints; ++i) {
        lo = std::min(lo, meshbruite.pPoints[i].x);
        hi = std::max(hi, meshbruite.pPoints[i].x);
    }
    // lo + hi is twice the middle of the box along x, so it is zero once the box is centred. The
    // tolerance allows for rounding.
    EXPECT_NEAR(lo + hi, 0.0f, 1e-5f);
    // Unlike F4, F5 leaves the loaded mesh alone.
    EXPECT_TRUE(SameBits(Positions(mesh), loaded));
}

TEST_F(ViewerState, AmplitudeStepsInSinglePrecisionAndGoesNegative)
{
    // Repeats the key's own subtractions in float instead of computing 0.02 - 20 * 0.001. The
    // rounding errors add up to a tiny value below zero, which the viewer must neither clamp nor
    // snap to 0.
    float expected = 0.02f;
    for (int i = 0; i < 20; ++i) {
        GestionClavier('-', 0, 0);
        expected -= 0.001f;
    }
    EXPECT_EQ(fBruit, expected);
    EXPECT_LT(fBruit, 0.0f);
    EXPECT_GT(fBruit, -1e-8f);
    GestionClavier('+', 0, 0);
    EXPECT_EQ(fBruit, expected + 0.001f);
}

TEST_F(ViewerState, UnassignedKeysPrintTheirMessage)
{
    // The texts are Latin-1, with \xE9 for the accented letter. The literals are split after it
    // because a hex escape takes in the hex digits that follow, and both "e" and "c" are such
    // digits. Ordinary keys are shown as the character, special ones as their number.
    struct Case {
        bool special;
        int code;
        const char* line;
    } cases[] = {
        {false, 'B', "touche 'B' non utilis\xE9" "e\n"},
        {false, 'F', "touche 'F' non utilis\xE9" "e\n"},
        {false, '\t', "touche '\t' non utilis\xE9" "e\n"},
        {true, GLUT_KEY_F6, "touche sp\xE9" "ciale '6' non utilis\xE9" "e\n"},
        {true, GLUT_KEY_LEFT, "touche sp\xE9" "ciale '100' non utilis\xE9" "e\n"},
        {true, GLUT_KEY_PAGE_UP, "touche sp\xE9" "ciale '104' non utilis\xE9" "e\n"},
    };
    const std::vector<float> before = Positions(meshbruite);
    for (const Case& c : cases) {
        const std::string out = CoutOf([&] {
            if (c.special) GestionClavierSpe(c.code, 7, 9);
            else GestionClavier(static_cast<unsigned char>(c.code), 7, 9);
        });
        EXPECT_EQ(out, c.line);
    }
    // An unassigned key prints its line and changes nothing else; 'B' and 'F' must not act as 'b'
    // and 'f' do.
    EXPECT_TRUE(SameBits(Positions(meshbruite), before));
    EXPECT_TRUE(bBruit);
    EXPECT_EQ(fBruit, 0.02f);
}

TEST_F(ViewerState, ZoomSpaceAndFlatSwitch)
{
    // Taken as found, because SetUp does not set it. The presses below go -1, +1, +1 and -1, which
    // leaves it as it was for later tests.
    const float zoom = Zoom;
    GestionClavierSpe(GLUT_KEY_UP, 0, 0);
    EXPECT_EQ(Zoom, zoom - 1.0f);
    GestionClavierSpe(GLUT_KEY_DOWN, 0, 0);
    GestionClavierSpe(GLUT_KEY_DOWN, 0, 0);
    EXPECT_EQ(Zoom, zoom + 1.0f);
    GestionClavierSpe(GLUT_KEY_UP, 0, 0);

    const bool flat = bFlat;
    GestionClavierSpe(GLUT_KEY_F1, 0, 0);
    EXPECT_NE(bFlat, flat);
    GestionClavierSpe(GLUT_KEY_F1, 0, 0);
    EXPECT_EQ(bFlat, flat);
    // SetUp leaves bBruit true and no ground truth is loaded, so two presses go to the loaded mesh
    // and back.
    GestionClavier(' ', 0, 0);
    EXPECT_FALSE(bBruit);
    GestionClavier(' ', 0, 0);
    EXPECT_TRUE(bBruit);
}

TEST_F(ViewerState, DragMapsAxesAndStartsWhereThePressWas)
{
    // The press records where the drag starts and each motion adds its distance from the last
    // position: 230 - 200 gives 30 to SpinX, then 90 - 100 gives -10 to SpinY.
    GestionSourisBouton(GLUT_LEFT_BUTTON, GLUT_DOWN, 200, 100);
    GestionSourisMouvement(230, 100);  // sideways: about the X axis
    EXPECT_EQ(SpinX, 30.0f);
    EXPECT_EQ(SpinY, 0.0f);
    GestionSourisMouvement(230, 90);  // upwards: about the Y axis
    EXPECT_EQ(SpinX, 30.0f);
    EXPECT_EQ(SpinY, -10.0f);
    GestionSourisBouton(GLUT_LEFT_BUTTON, GLUT_UP, 230, 90);

    // A new press far away: its first motion adds only its own offset.
    GestionSourisBouton(GLUT_MIDDLE_BUTTON, GLUT_DOWN, 700, 500);
    // Adds 705 - 700 = 5 and 503 - 500 = 3, so 30 becomes 35 and -10 becomes -7. Had the press not
    // recorded its place, SpinX would jump by 705 - 230 = 475.
    GestionSourisMouvement(705, 503);
    EXPECT_EQ(SpinX, 35.0f);
    EXPECT_EQ(SpinY, -7.0f);
}

TEST_F(ViewerState, HeightZeroReshapeKeepsTheSize)
{
    const float w = width, h = height;
    Reshape(640, 0);  // what a minimised window reports; makes no GL call
    // The width stays as well: a call with no height is dropped whole, and its 640 is not kept.
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
}

TEST_F(ViewerState, ReleasedMeshesTakeEveryCommandWithoutEffect)
{
    myRelease();
    // A second release must find nothing left to free; TearDown then makes a third.
    myRelease();
    EXPECT_EQ(mesh.pPoints, nullptr);
    EXPECT_EQ(meshbruite.pFaces, nullptr);
    const std::string out = CoutOf([] {
        for (unsigned char key : {'b', 'f', 'w', 'l', 'i'}) GestionClavier(key, 0, 0);
        for (int key : {GLUT_KEY_F4, GLUT_KEY_F5}) GestionClavierSpe(key, 0, 0);
        // Goes through the whole table, so an operation added later is tried too. Character and
        // function key are tested apart, as an entry may have either.
        for (const Operation& op : Operations()) {
            if (op.key.character) GestionClavier(static_cast<unsigned char>(op.key.character), 0, 0);
            if (op.key.functionKey) GestionClavierSpe(op.key.functionKey, 0, 0);
        }
        select(viewer::MenuQuitId() + 1);  // ids without an entry
        select(-1);
    });
    // Assigned keys stay silent on empty meshes, unlike unassigned ones, which print a message.
    EXPECT_EQ(out, "");
    EXPECT_EQ(meshbruite.GetVertexCount(), 0);
    EXPECT_EQ(meshbruite.GetIndexCount(), 0);
}

// Presses op's key: a character or a function key.
void Press(const Operation& op)
{
    // The character is preferred where both exist. Without a character the function key is used,
    // so op must have at least one of them.
    if (op.key.character) GestionClavier(static_cast<unsigned char>(op.key.character), 0, 0);
    else GestionClavierSpe(op.key.functionKey, 0, 0);
}

// The working copy's positions after the menu item's passes taken one key at
// a time; the working copy is then as it was, and *start holds it.
std::vector<float> AfterKeys(const MenuItem& item, CMeshAdjacent* start)
{
    *start = meshbruite;
    // The presses work on the global meshbruite, which is why its state is saved before them and
    // put back after the result has been copied.
    for (int pass = 0; pass < item.passes; ++pass) Press(*item.op);
    const std::vector<float> keys = Positions(meshbruite);
    meshbruite = *start;
    return keys;
}

// Every key of the table applies its operation, with the table's defaults
// (the noise amplitude from fBruit), to the working copy only (F4 to both
// meshes), and prints nothing.
TEST_F(ViewerState, EveryOperationKeyAppliesItsOperation)
{
    // Differs from SetUp's 0.02, to show that the key reads the amplitude at the time of the
    // press.
    fBruit = 0.031f;
    for (const Operation& op : Operations()) {
        if (!op.key.Assigned()) continue;
        SCOPED_TRACE(op.key.Name());
        // Each operation starts from a reset mesh with new noise, so nothing of the previous one
        // is left in the working copy.
        GestionClavier('i', 0, 0);
        GestionClavier('b', 0, 0);
        CMeshAdjacent working(nullptr), loaded(nullptr);
        working = meshbruite;
        // Copied anew for each operation, because F4 leaves the loaded mesh flipped for the rest
        // of the loop.
        loaded = mesh;
        OperationValues values = DefaultValues(op);
        if (std::string(op.name) == "noise") values[0].number = 0.031f;
        // The key draws from the shared generator. Its state is kept here and put back before the
        // direct call, or the two would add different noise and could not match.
        const CNoiseRandom generator = NoiseRandom();
        const std::vector<float> before = Positions(meshbruite);
        const std::string out = CoutOf([&] { Press(op); });
        EXPECT_EQ(out, "");
        NoiseRandom() = generator;
        ApplyOperation(&working, op, values, OperationPath::Fast, MeanEdgeLength);
        if (op.keyOnBothMeshes) ApplyOperation(&loaded, op, values, OperationPath::Fast, MeanEdgeLength);
        EXPECT_TRUE(SameBits(Positions(meshbruite), Positions(working)));
        // Where the key acts on the working copy alone, loaded is still the plain copy, so this
        // shows that mesh was not touched.
        EXPECT_TRUE(SameBits(Positions(mesh), Positions(loaded)));
        // Guards against a match that means nothing, where neither the key nor the direct call did
        // any work.
        EXPECT_FALSE(SameBits(Positions(meshbruite), before)) << "the key changed nothing";
    }
    // Gaussian noise and the mean, Taubin and bilateral filters.
    for (char key : {'g', 'm', 't', 'n'}) EXPECT_NE(OperationForCharacter(key), nullptr) << key;
}

// Each menu entry, by its id: the passes of its filter's key, one per idle
// turn, with its progress line.
TEST_F(ViewerState, MenuRunIsTheKeysPassesOnePerIdleTurn)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    ASSERT_EQ(viewer::MenuQuitId(), static_cast<int>(menu.size()));
    for (size_t id = 0; id < menu.size(); ++id) {
        const MenuItem& item = menu[id];
        SCOPED_TRACE(item.label);
        GestionClavier('i', 0, 0);
        GestionClavier('b', 0, 0);
        CMeshAdjacent noisy(nullptr);
        // AfterKeys puts the noisy mesh back, so the run below starts from the same points as the
        // presses did.
        const std::vector<float> keys = AfterKeys(item, &noisy);

        const std::string total = "/" + std::to_string(item.passes);
        select(static_cast<int>(id));
        // Choosing an entry only starts the run: no pass is made before the first idle turn, so
        // the progress stands at 0.
        ASSERT_TRUE(viewer::RunPending());
        EXPECT_EQ(viewer::RunProgressLine(), item.progress + " 0" + total);
        for (int pass = 0; pass < 7; ++pass) idle();
        // Needs entries of more than seven passes, since the line is empty as soon as a run has
        // ended.
        EXPECT_EQ(viewer::RunProgressLine(), item.progress + " 7" + total);
        int turns = 7;
        // The count goes on from the seven turns above. The limit keeps a run that does not end
        // from hanging the test.
        while (viewer::RunPending() && turns < 1000) {
            idle();
            ++turns;
        }
        EXPECT_EQ(turns, item.passes);
        EXPECT_EQ(viewer::RunProgressLine(), "");
        EXPECT_TRUE(SameBits(Positions(meshbruite), keys));
        EXPECT_FALSE(SameBits(Positions(meshbruite), Positions(noisy)));
        idle();  // nothing pending: no pass more
        EXPECT_TRUE(SameBits(Positions(meshbruite), keys));
    }
}

// After a progress frame a turn makes passes for as long as the frame took:
// a run whose frames take longer than its passes ends in fewer turns than
// passes, on the same bits as the keys; a turn with no frame before it
// still makes one pass.
TEST_F(ViewerState, AfterAFrameATurnMakesPassesForAsLongAsTheFrameTook)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    int id = -1;
    for (size_t i = 0; i < menu.size(); ++i)
        if (menu[i].op == FindOperation("laplacian") && menu[i].passes == 200) id = static_cast<int>(i);
    ASSERT_GE(id, 0);
    const MenuItem& item = menu[static_cast<size_t>(id)];
    GestionClavier('b', 0, 0);
    CMeshAdjacent noisy(nullptr);
    const std::vector<float> keys = AfterKeys(item, &noisy);

    select(id);
    idle();  // no frame before either turn: one pass each
    idle();
    EXPECT_EQ(viewer::RunProgressLine(), item.progress + " 2/200");
    int turns = 2;
    while (viewer::RunPending() && turns < 1000) {
        // Marks a frame, and the sleep after it counts as the time the frame took. The next idle
        // turn may then spend about as long on passes, which is room for many on so small a mesh.
        viewer::NoteRunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a slow frame
        idle();
        ++turns;
    }
    // The loop may also have stopped at its limit, so the end of the run is checked by itself.
    EXPECT_FALSE(viewer::RunPending());
    // The two turns above are counted too: one pass per turn would make 200, and fewer shows that
    // some turns made several.
    EXPECT_LT(turns, item.passes) << "one pass per turn after frames longer than the passes";
    EXPECT_TRUE(SameBits(Positions(meshbruite), keys));
}

TEST_F(ViewerState, OnlyEscapeAndQuitterActDuringARun)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    int median200 = -1;
    for (size_t id = 0; id < menu.size(); ++id)
        if (menu[id].op == FindOperation("median") && menu[id].passes == 200) median200 = static_cast<int>(id);
    select(median200);
    const std::string line = viewer::RunProgressLine();
    // No idle turn comes before the comparison, so the run makes no pass of its own and a
    // difference could come only from the input below.
    const std::vector<float> before = Positions(meshbruite);
    const float zoom = Zoom, amplitude = fBruit;
    const std::string out = CoutOf([] {
        // 'x' is not among these keys because it does act: it stops the run.
        for (unsigned char key : {'b', 'f', 'i', ' ', '+', 'h', 'q', 'g', 'm', 't', 'n'}) GestionClavier(key, 0, 0);
        for (int key : {GLUT_KEY_F1, GLUT_KEY_F4, GLUT_KEY_F5, GLUT_KEY_UP, GLUT_KEY_F6}) GestionClavierSpe(key, 0, 0);
        // Outside a run this drag would turn the view by 40 and 50.
        GestionSourisBouton(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
        GestionSourisMouvement(50, 60);
        select(0);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(SameBits(Positions(meshbruite), before));
    EXPECT_TRUE(bBruit);
    // SetUp sets neither bFlat nor aide, so these two lines rely on the earlier tests having left
    // them off.
    EXPECT_FALSE(bFlat);
    EXPECT_FALSE(aide);
    EXPECT_EQ(Zoom, zoom);
    EXPECT_EQ(fBruit, amplitude);
    EXPECT_EQ(SpinX, 0.0f);
    EXPECT_EQ(SpinY, 0.0f);
    EXPECT_EQ(viewer::RunProgressLine(), line) << "a second entry replaced the run";

    idle();
    // 27 is Escape. EXPECT_EXIT runs its statement in a child process, so the exit ends that child
    // while the run here stays pending for the next check.
    EXPECT_EXIT(GestionClavier(27, 0, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(select(viewer::MenuQuitId()), ::testing::ExitedWithCode(0), "");
    while (viewer::RunPending()) idle();
}

} // namespace
