// The viewer's comforts in-process: the history of the status text, undo,
// stopping a menu run and the wheel's zoom, checked against the keys' own
// results bit for bit.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <GL/glut.h>
#include <gtest/gtest.h>

#include "app/History.h"
#include "app/LongPass.h"
#include "app/MenuRun.h"
#include "app/Undo.h"
#include "app/Viewer.h"
#include "filters/MedianCost.h"
#include "filters/Operations.h"
#include "tests/app/Capture.h"
#include "mesh/NoiseRandom.h"
#include "tests/support/Shapes.h"

namespace {

using viewer::History;
using viewer::WorkingHistory;

TEST(History, MergesConsecutiveStepsAndFitsTheLine)
{
    struct Step {
        const char* label;
        bool inPasses;
        int count;
    };
    struct Case {
        std::vector<Step> steps;
        std::size_t columns;
        const char* text;
        const char* fitted;
    } cases[] = {
        {{}, 80, "", ""},
        {{{"noise 0.02", false, 1}, {"median", true, 1}, {"median", true, 19}, {"laplacian", true, 3}}, 80,
         "noise 0.02, median x20, laplacian x3", "noise 0.02, median x20, laplacian x3"},
        // A stopped run adds its passes; a run of none adds nothing.
        {{{"median", true, 20}, {"median", true, 37}, {"weighted", true, 0}}, 80, "median x57", "median x57"},
        // Steps without passes show a count only when repeated; different
        // amplitudes are different steps.
        {{{"noise 0.02", false, 1}, {"noise 0.02", false, 1}, {"noise 0.021", false, 1}, {"flip", false, 1}}, 80,
         "noise 0.02 x2, noise 0.021, flip", "noise 0.02 x2, noise 0.021, flip"},
        // Too long: the latest steps after "... ".
        {{{"noise 0.02", false, 1}, {"median", true, 20}, {"laplacian", true, 3}}, 20,
         "noise 0.02, median x20, laplacian x3", "... laplacian x3"},
        {{{"noise 0.02", false, 1}, {"median", true, 20}, {"laplacian", true, 3}}, 30,
         "noise 0.02, median x20, laplacian x3", "... median x20, laplacian x3"},
        // Even the last step alone is too long: cut at its end.
        {{{"gauss 0.3 l_e", false, 1}}, 10, "gauss 0.3 l_e", "... gauss "},
        {{{"median", true, 2}}, 3, "median x2", "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        History h;
        for (const Step& s : c.steps) h.Add(s.label, s.inPasses, s.count);
        EXPECT_EQ(h.Text(), c.text);
        EXPECT_EQ(h.Fitted(c.columns), c.fitted);
        EXPECT_LE(h.Fitted(c.columns).size(), c.columns);
        EXPECT_EQ(h.Empty(), std::string(c.text).empty());
    }
}

TEST(History, LabelsNameTheValuesTheKeysPass)
{
    struct Case {
        const char* op;
        float value;
        const char* label;
    } cases[] = {
        {"noise", 0.02f, "noise 0.02"},
        {"noise", -0.001f, "noise -0.001"},
        {"noise-gauss", 0.3f, "gauss 0.3 l_e"},
        {"median", 0.0f, "median"},
        {"laplacian", 0.1f, "laplacian"},
        {"flip", 0.0f, "flip"},
    };
    for (const Case& c : cases) {
        const Operation* op = FindOperation(c.op);
        ASSERT_NE(op, nullptr) << c.op;
        OperationValues values = DefaultValues(*op);
        values[0].number = c.value;
        EXPECT_EQ(viewer::HistoryLabel(*op, values), c.label);
    }
}

std::vector<float> State(const CMesh& m)
{
    std::vector<float> v;
    for (int i = 0; i < m.nPoints; ++i) {
        const POINT_PLY& p = m.pPoints[i];
        v.insert(v.end(), {p.x, p.y, p.z, p.nx, p.ny, p.nz});
    }
    for (int f = 0; f < m.nFaces; ++f) v.insert(v.end(), {m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz});
    return v;
}

int MenuId(const char* op, int passes)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    for (size_t id = 0; id < menu.size(); ++id)
        if (menu[id].op == FindOperation(op) && menu[id].passes == passes) return static_cast<int>(id);
    return -1;
}

class Comforts : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/torvane-comforts-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/cube.ply";
        ASSERT_TRUE(shapes::Write(shapes::Cube(3), path_.c_str(), PlyWriteFormat::BinaryLittleEndian));
        fBruit = 0.02f;
        Zoom = 3.0f;
        std::cout.setstate(std::ios::failbit);
        myCreate(path_.c_str());
        std::cout.clear();
    }
    void TearDown() override
    {
        while (viewer::RunPending()) idle();
        myRelease();
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
};

// Each undo gives back the state before its operation, bit for bit, in
// reverse order: the working copy, the loaded mesh after F4, the history and
// the noise generator (noise made again draws what it drew before).
TEST_F(Comforts, UndoRestoresEveryStateInReverseOrder)
{
    struct Kept {
        std::vector<float> working, loaded;
        std::string history;
    };
    std::vector<Kept> states;
    auto keep = [&] { states.push_back({State(meshbruite), State(mesh), WorkingHistory().Text()}); };
    keep();
    const std::vector<std::pair<bool, int>> keys = {
        {false, 'b'}, {false, 'f'}, {false, 'f'}, {true, GLUT_KEY_F4}, {false, 'g'},
        {false, 'l'}, {true, GLUT_KEY_F5}, {false, 'i'}, {false, 'w'},
    };
    for (const auto& key : keys) {
        if (key.first) GestionClavierSpe(key.second, 0, 0);
        else GestionClavier(static_cast<unsigned char>(key.second), 0, 0);
        keep();
        EXPECT_FALSE(SameBits(states.back().working, states[states.size() - 2].working) && key.second != 'i')
            << "key " << key.second << " changed nothing";
    }
    EXPECT_EQ(states[7].history, "noise 0.02, median x2, flip, gauss 0.3 l_e, laplacian x1, normalise");
    EXPECT_EQ(states.back().history, "weighted x1");
    EXPECT_EQ(viewer::UndoDepth(), keys.size());
    for (size_t k = states.size() - 1; k-- > 0;) {
        SCOPED_TRACE(k);
        ASSERT_EQ(CoutOf([] { GestionClavier('u', 0, 0); }), "");
        EXPECT_TRUE(SameBits(State(meshbruite), states[k].working));
        EXPECT_TRUE(SameBits(State(mesh), states[k].loaded));
        EXPECT_EQ(WorkingHistory().Text(), states[k].history);
    }
    EXPECT_EQ(viewer::UndoBytes(), 0u);
    EXPECT_EQ(CoutOf([] { GestionClavier('u', 0, 0); }), "rien \xE0 annuler\n");
    EXPECT_TRUE(SameBits(State(meshbruite), states[0].working));

    // Noise, undo, noise: the same draws both times.
    GestionClavier('b', 0, 0);
    GestionClavier('u', 0, 0);
    GestionClavier('b', 0, 0);
    EXPECT_TRUE(SameBits(State(meshbruite), states[1].working));
    GestionClavier('u', 0, 0);
    GestionClavier('g', 0, 0);
    GestionClavier('u', 0, 0);
    GestionClavier('g', 0, 0);
    GestionClavier('i', 0, 0);
    GestionClavier('b', 0, 0);
    GestionClavier('f', 0, 0);
    GestionClavier('f', 0, 0);
    GestionClavierSpe(GLUT_KEY_F4, 0, 0);
    GestionClavier('g', 0, 0);
    EXPECT_TRUE(SameBits(State(meshbruite), states[5].working));
}

// A menu run is one operation, also when stopped; the passes kept are
// exactly that many presses of the filter's key.
TEST_F(Comforts, StoppedRunKeepsItsPassesAndUndoesAsOne)
{
    GestionClavier('b', 0, 0);
    const std::vector<float> noisy = State(meshbruite);
    CMeshAdjacent byKeys(nullptr);
    byKeys = meshbruite;
    const Operation& median = *FindOperation("median");
    for (int k = 0; k < 7; ++k) ApplyOperation(&byKeys, median, DefaultValues(median), OperationPath::Fast, nullptr);

    select(MenuId("median", 200));
    ASSERT_TRUE(viewer::RunPending());
    for (int k = 0; k < 7; ++k) idle();
    // Keys other than the stop key and Escape still wait for the run.
    EXPECT_EQ(CoutOf([] {
                  for (unsigned char key : {'u', 'e', 'q'}) GestionClavier(key, 0, 0);
              }),
              "");
    EXPECT_FALSE(viewer::softLight);
    const std::string out = CoutOf([] { GestionClavier('x', 0, 0); });
    EXPECT_EQ(out, "Median Filter (200 iterations) stopped at 7/200\n");
    EXPECT_FALSE(viewer::RunPending());
    EXPECT_TRUE(SameBits(State(meshbruite), State(byKeys)));
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02, median x7");
    idle();
    EXPECT_TRUE(SameBits(State(meshbruite), State(byKeys))) << "a pass after the stop";

    GestionClavier('u', 0, 0);
    EXPECT_TRUE(SameBits(State(meshbruite), noisy));
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02");

    // Stopped before its first pass: nothing changed, nothing to undo but the noise.
    select(MenuId("laplacian", 20));
    EXPECT_EQ(CoutOf([] { GestionClavier('x', 0, 0); }), "Laplacian Filter (20 iterations) stopped at 0/20\n");
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02");
    EXPECT_EQ(viewer::UndoDepth(), 1u);

    // A whole run: one step of the history, one undo.
    select(MenuId("weighted", 20));
    while (viewer::RunPending()) idle();
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02, weighted x20");
    GestionClavier('u', 0, 0);
    EXPECT_TRUE(SameBits(State(meshbruite), noisy));
    // Without a run the stop key does nothing and says nothing.
    EXPECT_EQ(CoutOf([] { GestionClavier('x', 0, 0); }), "");
    EXPECT_TRUE(SameBits(State(meshbruite), noisy));
}

TEST_F(Comforts, UndoStackIsBounded)
{
    for (size_t k = 0; k < viewer::kUndoSteps + 5; ++k) GestionClavier('l', 0, 0);
    EXPECT_EQ(viewer::UndoDepth(), viewer::kUndoSteps);
    const std::size_t perState =
        static_cast<std::size_t>(meshbruite.nPoints) * sizeof(POINT_PLY) + 12u * static_cast<std::size_t>(meshbruite.nFaces);
    EXPECT_EQ(viewer::UndoBytes(), viewer::kUndoSteps * perState);
    for (size_t k = 0; k < viewer::kUndoSteps; ++k) EXPECT_TRUE(viewer::Undo(&meshbruite, &mesh));
    EXPECT_FALSE(viewer::Undo(&meshbruite, &mesh));
    // The oldest states went first: five passes are left.
    EXPECT_EQ(WorkingHistory().Text(), "laplacian x5");

    // States of another mesh are never put into this one.
    GestionClavier('l', 0, 0);
    CMeshAdjacent other(nullptr);
    std::cout.setstate(std::ios::failbit);
    const std::string path = dir_ + "/other.ply";
    ASSERT_TRUE(shapes::Write(shapes::Cube(4), path.c_str(), PlyWriteFormat::BinaryLittleEndian));
    other.Load(path.c_str());
    std::cout.clear();
    std::remove(path.c_str());
    const std::vector<float> before = State(other);
    EXPECT_FALSE(viewer::Undo(&other, &mesh));
    EXPECT_TRUE(SameBits(State(other), before));
    EXPECT_EQ(viewer::UndoDepth(), 0u);
}

TEST_F(Comforts, WheelZoomsInFineStepsAndStopsShortOfTheModel)
{
    using viewer::GestionSourisBouton;
    const int kIn = 3, kOut = 4;
    GestionSourisBouton(kIn, GLUT_DOWN, 0, 0);
    GestionSourisBouton(kIn, GLUT_UP, 0, 0);  // a release moves nothing
    EXPECT_EQ(Zoom, 3.0f - viewer::kWheelStep);
    EXPECT_LT(viewer::kWheelStep, 1.0f);
    GestionSourisBouton(kOut, GLUT_DOWN, 0, 0);
    EXPECT_EQ(Zoom, 3.0f);
    for (int k = 0; k < 40; ++k) GestionSourisBouton(kIn, GLUT_DOWN, 0, 0);
    EXPECT_EQ(Zoom, viewer::kNearestZoom);
    // The near plane, 0.1 from the eye, stays in front of the unit sphere.
    EXPECT_GT(Zoom - 1.0f, 0.1f);
    GestionClavierSpe(GLUT_KEY_UP, 0, 0);  // Up keeps its unbounded steps
    const float nearer = Zoom;
    EXPECT_LT(nearer, viewer::kNearestZoom);
    GestionSourisBouton(kIn, GLUT_DOWN, 0, 0);
    EXPECT_EQ(Zoom, nearer) << "the wheel went on through the model";
    for (int k = 0; k < 1000; ++k) GestionSourisBouton(kOut, GLUT_DOWN, 0, 0);
    EXPECT_EQ(Zoom, viewer::kFarthestZoom);
    EXPECT_LT(Zoom + 1.0f, 100.0f);

    // Ignored during a run, as every other zoom.
    Zoom = 3.0f;
    select(MenuId("median", 20));
    GestionSourisBouton(kIn, GLUT_DOWN, 0, 0);
    EXPECT_EQ(Zoom, 3.0f);
}

// Idle turns until nothing is pending, at most limit of them.
int IdleUntilDone(int limit)
{
    int turns = 0;
    while (viewer::Busy() && turns < limit) {
        idle();
        ++turns;
    }
    return turns;
}

struct LongPassBound {
    explicit LongPassBound(double seconds) { viewer::longPassSeconds = seconds; }
    ~LongPassBound() { viewer::longPassSeconds = kLongMedianPassSeconds; }
};

// Every median pass on the pass thread: the window's input waits for it,
// and its result is the pass made in place, bit for bit.
TEST_F(Comforts, PassOnItsThreadIsThePassInPlace)
{
    GestionClavier('b', 0, 0);
    CMeshAdjacent expected(nullptr);
    expected = meshbruite;
    const Operation& weighted = *FindOperation("weighted");
    ApplyOperation(&expected, weighted, DefaultValues(weighted), OperationPath::Fast, nullptr);

    LongPassBound everyPass(0.0);
    GestionClavier('w', 0, 0);
    ASSERT_TRUE(viewer::LongPassPending());
    EXPECT_EQ(viewer::LongPassTitle(), "Computing Median Filter with Weight");
    EXPECT_FALSE(viewer::LongPassWarningLine().empty());
    const float zoom = Zoom;
    GestionClavierSpe(GLUT_KEY_UP, 0, 0);
    GestionClavier('u', 0, 0);
    EXPECT_EQ(Zoom, zoom);
    EXPECT_GT(IdleUntilDone(1000000), 0);
    EXPECT_TRUE(SameBits(State(meshbruite), State(expected)));
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02, weighted x1");

    // A menu run whose every pass goes to the thread: the same as the keys.
    const Operation& median = *FindOperation("median");
    for (int k = 0; k < 20; ++k) ApplyOperation(&expected, median, DefaultValues(median), OperationPath::Fast, nullptr);
    select(MenuId("median", 20));
    IdleUntilDone(1000000);
    EXPECT_TRUE(SameBits(State(meshbruite), State(expected)));
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02, weighted x1, median x20");
    GestionClavier('u', 0, 0);
    GestionClavier('u', 0, 0);
    EXPECT_EQ(WorkingHistory().Text(), "noise 0.02");
}

// A fan whose every face walks the whole fan: its pass is estimated long,
// runs on the thread, and the stop key abandons it with the mesh as it was.
TEST_F(Comforts, StopKeyAbandonsALongPass)
{
    const int n = 30000;
    const std::string path = dir_ + "/fan.ply";
    {
        std::ofstream out(path);
        out << "ply\nformat ascii 1.0\nelement vertex " << n + 1
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << n
            << "\nproperty list uchar int vertex_indices\nend_header\n0 0 0.3\n";
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n;
            out << std::cos(a) << " " << std::sin(a) << " " << (k % 7 == 0 ? 0.05 : 0.0) << "\n";
        }
        for (int k = 0; k < n; ++k) out << "3 0 " << k + 1 << " " << (k + 1) % n + 1 << "\n";
    }
    std::cout.setstate(std::ios::failbit);
    myCreate(path.c_str());
    std::cout.clear();
    std::remove(path.c_str());
    ASSERT_EQ(meshbruite.nFaces, n);
    const std::vector<float> before = State(meshbruite);
    ASSERT_FALSE(viewer::LongPassWarning(*FindOperation("median")).empty());

    GestionClavier('f', 0, 0);
    ASSERT_TRUE(viewer::LongPassPending());
    const std::string out = CoutOf([] {
        GestionClavier('x', 0, 0);
        IdleUntilDone(100000000);
    });
    EXPECT_FALSE(viewer::LongPassPending());
    EXPECT_EQ(out, "Median Filter pass abandoned\n");
    EXPECT_TRUE(SameBits(State(meshbruite), before));
    EXPECT_TRUE(WorkingHistory().Empty());
    EXPECT_EQ(viewer::UndoDepth(), 0u);

    // The same in a menu run: the run stops after the passes before it.
    select(MenuId("median", 20));
    idle();
    ASSERT_TRUE(viewer::LongPassPending());
    const std::string run = CoutOf([] {
        GestionClavier('x', 0, 0);
        IdleUntilDone(100000000);
    });
    EXPECT_EQ(run, "Median Filter pass abandoned\nMedian Filter (20 iterations) stopped at 0/20\n");
    EXPECT_TRUE(SameBits(State(meshbruite), before));
    EXPECT_EQ(viewer::UndoDepth(), 0u);
}

TEST_F(Comforts, HelpStepsThroughTwoPagesAndPrintsTheSameHelpEachTime)
{
    const std::string help = CoutOf([] { AfficheAide(); });
    for (int page : {1, 2, 0, 1}) {
        EXPECT_EQ(CoutOf([] { GestionClavier('h', 0, 0); }), help);
        EXPECT_EQ(viewer::helpPage, page);
        EXPECT_EQ(aide, page != 0);
    }
    CoutOf([] {
        GestionClavier('h', 0, 0);
        GestionClavier('h', 0, 0);
    });
    EXPECT_FALSE(aide);

    GestionClavier('e', 0, 0);
    EXPECT_TRUE(viewer::softLight);
    GestionClavier('e', 0, 0);
    EXPECT_FALSE(viewer::softLight);
}

} // namespace
