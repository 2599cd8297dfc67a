// The viewer's study state in-process: the ground-truth argument, the
// meshes space shows, the colour modes and ranges, the picture names and
// the measures of the working copy against a ground truth.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GroundTruthView.h"
#include "app/MeasureWorker.h"
#include "app/MenuRun.h"
#include "app/PictureSave.h"
#include "app/StudyView.h"
#include "app/Viewer.h"
#include "tests/support/Shapes.h"

namespace {

// Builds an argument list for each case as main would get it. An accepted one loses the option and
// its value and keeps the program and the file; a refused one gives null and must come back
// untouched.
TEST(StudyArguments, TheGroundTruthIsTakenInEitherOrder)
{
    struct Case {
        std::vector<const char*> args;  // after the program's name
        const char* gt;                 // null: left as it was
        const char* file;
    };
    // With "=" the value is whatever follows, so "--odd.ply" is taken in spite of its dashes. The
    // cases with null are no option, an option without a value or with an empty one, no file
    // besides it, two files, the option given twice, and a longer name that merely begins like it.
    const Case cases[] = {
        {{"a.ply", "--ground-truth", "g.ply"}, "g.ply", "a.ply"},
        {{"--ground-truth", "g.ply", "a.ply"}, "g.ply", "a.ply"},
        {{"a.ply", "--ground-truth=g.ply"}, "g.ply", "a.ply"},
        {{"--ground-truth=g.ply", "a.ply"}, "g.ply", "a.ply"},
        {{"a.ply", "--ground-truth=--odd.ply"}, "--odd.ply", "a.ply"},
        {{"a.ply"}, nullptr, nullptr},
        {{"a.ply", "--ground-truth"}, nullptr, nullptr},
        {{"--ground-truth", "g.ply"}, nullptr, nullptr},
        {{"a.ply", "--ground-truth="}, nullptr, nullptr},
        {{"a.ply", "b.ply", "--ground-truth", "g.ply"}, nullptr, nullptr},
        {{"a.ply", "--ground-truth", "g.ply", "--ground-truth=h.ply"}, nullptr, nullptr},
        {{"a.ply", "--ground-truths", "g.ply"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("torvane")};
        // argv is made of char*, so the const is cast away. The pointers may be moved about, but
        // the characters belong to string literals and must not be written.
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const std::vector<char*> before = argv;
        // The terminating null is added after the copy, so before.size() is the argument count: 4
        // for "a.ply --ground-truth g.ply" with the program's name, of which 2 stay.
        argv.push_back(nullptr);
        int argc = static_cast<int>(before.size());
        const char* gt = viewer::TakeGroundTruthArgument(&argc, argv.data());
        if (!c.gt) {
            EXPECT_EQ(gt, nullptr) << c.args.size() << " arguments from " << c.args[0];
            EXPECT_EQ(argc, static_cast<int>(before.size()));
            // Compares the pointers, not the texts: a refused list keeps the same pointers in the
            // same order.
            EXPECT_TRUE(std::equal(before.begin(), before.end(), argv.begin()));
            continue;
        }
        ASSERT_NE(gt, nullptr) << c.args[0];
        EXPECT_STREQ(gt, c.gt);
        ASSERT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], c.file);
        // The terminating null has to move down with the arguments, so that argv[argc] is null
        // again.
        EXPECT_EQ(argv[2], nullptr);
    }
}

// Gives a test a folder of its own. A test that puts a file there has to list its path in made_,
// because TearDown deletes the listed paths and then a folder that must be empty.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/torvane-study-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override
    {
        // The files go first, as rmdir refuses a folder that still holds something. A listed path
        // that was not created does no harm: remove fails and its result is not looked at.
        for (const std::string& f : made_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    // Creates an empty file, which is enough where the name alone counts.
    std::string Make(const std::string& name)
    {
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        if (f) std::fclose(f);
        made_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> made_;
};

// Gaps are filled before the numbering goes on: with 1 and 3 taken the answer is 2, and once 2
// exists it is 4.
TEST_F(TempFolder, PicturesTakeTheFirstFreeNumber)
{
    EXPECT_EQ(viewer::FreePictureName(dir_), "torvane-0001.png");
    Make("torvane-0001.png");
    Make("torvane-0003.png");
    EXPECT_EQ(viewer::FreePictureName(dir_), "torvane-0002.png");
    Make("torvane-0002.png");
    EXPECT_EQ(viewer::FreePictureName(dir_), "torvane-0004.png");
    // A dangling link takes its name too: saving would write through it.
    const std::string link = dir_ + "/torvane-0004.png";
    // The link's target does not exist, so a check that follows links would find nothing here and
    // offer number 4 again.
    ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
    made_.push_back(link);
    EXPECT_EQ(viewer::FreePictureName(dir_), "torvane-0005.png");
}

// The viewer loaded with a jittered cube, and its clean version as ground truth.
class StudyState : public TempFolder {
protected:
    // The base runs first because both paths are built from the dir_ it sets.
    void SetUp() override
    {
        TempFolder::SetUp();
        clean_ = dir_ + "/clean.ply";
        noisy_ = dir_ + "/noisy.ply";
        // Listed before they are written, so TearDown also removes them when an assertion below
        // ends SetUp early.
        made_.push_back(clean_);
        made_.push_back(noisy_);
        ASSERT_TRUE(shapes::Write(shapes::Cube(4), clean_.c_str(), PlyWriteFormat::BinaryLittleEndian));
        // Points moved along x, but none at the box's ends: the same box, so
        // the same normalisation for both files.
        shapes::Shape jittered = shapes::Cube(4);
        float lo = jittered.xyz[0], hi = jittered.xyz[0];
        for (int i = 0; i < jittered.Points(); ++i) {
            lo = std::min(lo, jittered.xyz[3 * i]);
            hi = std::max(hi, jittered.xyz[3 * i]);
        }
        for (int i = 0; i < jittered.Points(); ++i) {
            float& x = jittered.xyz[3 * i];
            // i % 5 - 2 runs from -2 to 2, so the factor runs from -0.5 to 0.5 and a point moves
            // by at most 1% of the box's width. Points with i % 5 equal to 2 stay where they are.
            if (x > lo && x < hi) x += 0.02f * (hi - lo) * static_cast<float>(i % 5 - 2) / 4.0f;
        }
        ASSERT_TRUE(shapes::Write(jittered, noisy_.c_str(), PlyWriteFormat::BinaryLittleEndian));
        // These globals outlive a test, so they are set again before the load.
        bBruit = true;
        viewer::showGroundTruth = false;
        viewer::colourMode = ColourMode::Plain;
        // With failbit set, std::cout drops what is written to it, which mutes the load's report.
        // The clear() after the load is needed, or the tests that capture the output would find it
        // empty.
        std::cout.setstate(std::ios::failbit);
        myCreate(noisy_.c_str());
        std::cout.clear();
    }
    void TearDown() override
    {
        myRelease();
        TempFolder::TearDown();
    }
    std::string clean_, noisy_;
};

TEST_F(StudyState, SpaceShowsTheGroundTruthOnlyWhenThereIsOne)
{
    // Without a ground truth space swaps two meshes. The check comes before the press here, so the
    // third press leaves mesh shown.
    const CMesh* order[] = {&meshbruite, &mesh, &meshbruite};
    for (const CMesh* expected : order) {
        EXPECT_EQ(&viewer::ShownMesh(), expected);
        GestionClavier(' ', 0, 0);
    }
    EXPECT_EQ(&viewer::ReferenceMesh(), &mesh);

    std::cout.setstate(std::ios::failbit);
    viewer::LoadGroundTruth(clean_.c_str(), viewer::inputFrame);
    std::cout.clear();
    ASSERT_TRUE(viewer::HasGroundTruth());
    const CMesh& gt = viewer::GroundTruthShown();
    EXPECT_EQ(&viewer::ReferenceMesh(), &gt);
    // Three presses without it left the original shown.
    const CMesh* withGt[] = {&gt, &meshbruite, &mesh, &gt};
    for (const CMesh* expected : withGt) {
        // Here the press comes before the check: loading does not change what is shown, and the
        // first press brings the ground truth up.
        GestionClavier(' ', 0, 0);
        EXPECT_EQ(&viewer::ShownMesh(), expected);
    }
    // Drawn in the file's normalisation: with the same box, the clean
    // cube's points are the noisy ones but for the jitter along x.
    ASSERT_EQ(gt.nPoints, mesh.nPoints);
    int moved = 0;
    for (int i = 0; i < gt.nPoints; ++i) {
        // y and z were written alike to both files and went through the same normalisation, so
        // they must be equal exactly and not just close.
        EXPECT_EQ(gt.pPoints[i].y, mesh.pPoints[i].y) << i;
        EXPECT_EQ(gt.pPoints[i].z, mesh.pPoints[i].z) << i;
        // The jitter is at most 1% of the box's width, so this bound holds for a normalised box up
        // to 2.1 wide.
        EXPECT_LE(std::abs(gt.pPoints[i].x - mesh.pPoints[i].x), 0.021f) << i;
        // Counts the points that differ. Without it the loop would also pass if the ground truth
        // were just a copy of the noisy mesh.
        moved += gt.pPoints[i].x != mesh.pPoints[i].x;
    }
    EXPECT_GT(moved, 0);
    // The absolute components of a unit normal add up to at least 1 and those of a missing one to
    // 0, so 0.5 tells them apart.
    EXPECT_GT(std::abs(gt.pPoints[0].nx) + std::abs(gt.pPoints[0].ny) + std::abs(gt.pPoints[0].nz), 0.5f);
}

TEST_F(StudyState, MeasuresFollowEveryChangeOfTheWorkingCopy)
{
    testing::internal::CaptureStdout();
    viewer::LoadGroundTruth(clean_.c_str(), viewer::inputFrame);
    // Closes the load's capture so that the next one holds the measures' lines alone; this text is
    // not examined.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(viewer::MeasureStatusLine(), "Ground truth :");
    // The load measures the original but not the working copy, whose errors stay null until
    // MeasureWorking runs.
    EXPECT_EQ(viewer::WorkingGroundTruthErrors(), nullptr);
    ASSERT_NE(viewer::OriginalGroundTruthErrors(), nullptr);

    testing::internal::CaptureStdout();
    viewer::MeasureWorking();
    GestionClavier('f', 0, 0);
    GestionClavier('i', 0, 0);
    out = testing::internal::GetCapturedStdout();
    // Three measures, one line each; the reset gives the start's again.
    std::vector<std::string> lines;
    // Cuts at each newline and starts again behind it: "a\nb\n" gives "a" and "b". Text after the
    // last newline would be dropped.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << out;
    // rfind from position 0 can match nowhere but at the start, so this is a test for the prefix.
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("Ground truth : ea_mean_deg ", 0), 0u) << l;
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(viewer::MeasureStatusLine(), lines[2]);
    EXPECT_EQ(viewer::MeasureSerial(), 3u);
    ASSERT_NE(viewer::WorkingGroundTruthErrors(), nullptr);
    EXPECT_EQ(viewer::WorkingGroundTruthErrors()->faceDeg.size(), static_cast<size_t>(meshbruite.nFaces));
    EXPECT_FALSE(viewer::MeasurePending());
}

TEST(MeasureLine, FiguresAsTheStatusShowsThem)
{
    // Both figures lie just under a rounding step: 4.4349 gives 4.43 and 0.083349 gives 0.0833,
    // where rounding in two stages would give 4.44 and 0.0834.
    EXPECT_EQ(viewer::MeasureLine(4.4349, 0.083349), "Ground truth : ea_mean_deg 4.43, ev_le 0.0833");
    EXPECT_EQ(viewer::MeasureLine(0.0, 0.0), "Ground truth : ea_mean_deg 0.00, ev_le 0.0000");
}

TEST(MeasureWorker, TheLatestMeshHandedOverIsTheOneReported)
{
    CMesh gtMesh, a, b;
    shapes::ToArrays(shapes::Cube(3), &gtMesh.nPoints, &gtMesh.pPoints, &gtMesh.nFaces, &gtMesh.pFaces);
    // Relies on assignment giving each mesh its own points: a and b are shifted by different
    // amounts below, and gtMesh must stay as it is.
    a = gtMesh;
    b = gtMesh;
    for (int i = 0; i < a.nPoints; ++i) a.pPoints[i].x += 0.01f;
    // Twenty times the shift of a, so a result for the wrong mesh cannot pass for the right one.
    for (int i = 0; i < b.nPoints; ++i) b.pPoints[i].x += 0.2f;
    MeshView view{gtMesh.nPoints, gtMesh.pPoints, gtMesh.nFaces, gtMesh.pFaces};
    GroundTruth gt(view);
    ASSERT_TRUE(gt.Problem().empty());

    // What measuring b directly gives, before the worker owns gt.
    GroundTruthMetrics direct;
    ASSERT_TRUE(gt.Measure(MeshView{b.nPoints, b.pPoints, b.nFaces, b.pFaces}, &direct));

    MeasureWorker worker(gt);
    MeasureWorker::Result r;
    EXPECT_FALSE(worker.Take(&r));
    EXPECT_FALSE(worker.Pending());
    // The worker gets copies it owns, so a and b stay the test's. Nothing waits between the two
    // calls: whether a was begun depends on timing, and the result must be b's either way.
    worker.Submit(std::unique_ptr<CMesh>(new CMesh(a)));
    worker.Submit(std::unique_ptr<CMesh>(new CMesh(b)));
    worker.Wait();
    EXPECT_TRUE(worker.Pending());  // a result not yet taken
    ASSERT_TRUE(worker.Take(&r));
    ASSERT_TRUE(r.ok) << r.error;
    // Exact equality is meant: the thread measures the same points against the same ground truth
    // as the direct call did.
    EXPECT_EQ(r.metrics.ev, direct.ev);
    EXPECT_EQ(r.metrics.hausdorff, direct.hausdorff);
    EXPECT_EQ(r.errors.pointDistance.size(), static_cast<size_t>(b.nPoints));
    // Taking a result uses it up; a second Take has nothing to give until another mesh is
    // submitted.
    EXPECT_FALSE(worker.Take(&r));
    EXPECT_FALSE(worker.Pending());
}

TEST_F(StudyState, KeyCAndTheMenuChooseTheColours)
{
    std::vector<ColourMode> seen;
    // SetUp starts in Plain, so the third press returns there and the fourth shows that the cycle
    // begins again.
    for (int k = 0; k < 4; ++k) {
        GestionClavier('c', 0, 0);
        seen.push_back(viewer::colourMode);
    }
    // The noisy cube has no colours of its own: no File mode.
    EXPECT_EQ(seen, (std::vector<ColourMode>{ColourMode::Angle, ColourMode::Distance, ColourMode::Plain,
                                             ColourMode::Angle}));
    EXPECT_EQ(viewer::ColourStatusText(), "Colours : normal error, 0 to 30 deg ('c', menu)");

    ASSERT_EQ(viewer::ColourMenuLabels().size(), 4u);
    EXPECT_EQ(viewer::ColourMenuLabels()[1], "10 degrees, 0.1 l_e");
    // The colour entries are numbered on from Quit, so ids of the two menus cannot be mixed up.
    EXPECT_EQ(viewer::ColourMenuId(0), viewer::MenuQuitId() + 1);
    // One entry sets the ranges of both modes, whichever is on, and leaves the mode alone.
    select(viewer::ColourMenuId(1));
    EXPECT_EQ(viewer::ColourRange(ColourMode::Angle), 10.0f);
    EXPECT_EQ(viewer::ColourRange(ColourMode::Distance), 0.1f);
    EXPECT_EQ(viewer::colourMode, ColourMode::Angle);
    GestionClavier('c', 0, 0);
    select(viewer::ColourMenuId(3));
    EXPECT_EQ(viewer::colourMode, ColourMode::Distance);  // stays
    EXPECT_EQ(viewer::ColourStatusText(), "Colours : distance to the original, 0 to 1 le ('c', menu)");
    // Index 4 is one past the last of the four entries, and Quit's id lies just below the first:
    // both ends of the range are refused.
    EXPECT_FALSE(viewer::SelectColourMenu(viewer::ColourMenuId(4)));
    EXPECT_FALSE(viewer::SelectColourMenu(viewer::MenuQuitId()));
    // Back to the defaults for the other tests of this process.
    select(viewer::ColourMenuId(2));
    // From Distance one press leads to Plain, which has no status text.
    GestionClavier('c', 0, 0);
    EXPECT_EQ(viewer::colourMode, ColourMode::Plain);
    EXPECT_EQ(viewer::ColourStatusText(), "");
}

} // namespace
