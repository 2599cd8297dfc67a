// The table of operations: what the programs rely on it to hold, the menu it
// gives, and each operation by its fast and its plain path.
#include "filters/Operations.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/NoiseRandom.h"
#include "tests/filters/FilterFixtures.h"

namespace {

// The edge length the noise stated in edge lengths is given: any fixed
// function serves to compare two paths.
double FixedEdge(const CMesh&)
{
    // The mesh argument is ignored, so the length stays 0.05 from pass to pass although the points
    // move, and both paths get the same number.
    return 0.05;
}

// The loop over the table checks each entry and gathers names, flags and keys as it goes. EXPECT
// lets the test run on to the next check, while ASSERT ends the test where a later line depends on
// the value.
TEST(Operations, TableHoldsWhatTheProgramsRelyOn)
{
    // Keys the viewer keeps for itself, and keys kept for later commands.
    const std::set<char> viewerOwn = {27, ' ', '+', '-', 'h', 'i', 'c', 's', 'u', 'v', 'x', 'e'};
    // Function keys are held as numbers, so 1 stands for F1. 0 means that an operation has no
    // function key, and it is in neither set, so an unset field cannot clash here.
    const std::set<int> viewerOwnFunctions = {1, 2, 3};
    std::set<std::string> names, flags, keys;
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // The second member of what insert returns is false when the set already held the value,
        // which is how a duplicate shows.
        EXPECT_TRUE(names.insert(op.name).second) << "name used twice";
        EXPECT_TRUE(flags.insert(op.flag).second) << "flag used twice";
        EXPECT_EQ(std::strncmp(op.flag, "--", 2), 0);
        ASSERT_NE(op.fast, nullptr);
        ASSERT_NE(op.plain, nullptr);
        EXPECT_NE(*op.usage, '\0');
        ASSERT_LE(op.parameters.size(), static_cast<size_t>(kMaxParameters));
        if (op.key.Assigned()) {
            // Keys are compared by their written name, so characters and function keys share one
            // set.
            EXPECT_TRUE(keys.insert(op.key.Name()).second) << "key used twice";
            EXPECT_EQ(viewerOwn.count(op.key.character), 0u) << "the viewer's own key " << op.key.Name();
            EXPECT_EQ(viewerOwnFunctions.count(op.key.functionKey), 0u) << "the viewer's own key " << op.key.Name();
            // An operation has a character or a function key, not both; the unused field stays 0.
            EXPECT_TRUE(op.key.character == 0 || op.key.functionKey == 0);
            EXPECT_LE(op.key.functionKey, 12);
            ASSERT_NE(op.viewerHelp, nullptr);
        }
        if (op.menuName) {
            EXPECT_TRUE(op.inPasses) << "a menu entry runs passes";
            EXPECT_NE(op.progressName, nullptr);
            EXPECT_FALSE(op.menuPasses.empty());
        }
        if (op.inPasses) {
            ASSERT_NE(op.series, nullptr);
            ASSERT_NE(op.passName, nullptr);
        }
        for (size_t k = 0; k < op.parameters.size(); ++k) {
            const Parameter& p = op.parameters[k];
            SCOPED_TRACE(p.name);
            // Only the first parameter may be the value of the operation's flag.
            EXPECT_TRUE(p.flag != nullptr || (k == 0 && !op.inPasses));
            if (p.flag) {
                EXPECT_NE(p.help, nullptr);
                // At this point the set holds the flags of the operations up to this one. A clash
                // with a later operation's flag shows in the second loop below.
                EXPECT_EQ(flags.count(p.flag), 0u) << "a parameter's flag is an operation's";
            }
            if (p.kind == ParameterKind::Number) {
                EXPECT_TRUE(std::isfinite(p.defaultValue));
                EXPECT_GE(p.defaultValue, p.min);
                EXPECT_LE(p.defaultValue, p.max);
                EXPECT_LE(p.min, p.max);
            }
            // For a choice the default value is an index into the list of choices, so with two
            // choices it must be 0 or 1.
            if (p.kind == ParameterKind::Choice) {
                ASSERT_GE(p.choices.size(), 2u);
                EXPECT_LT(static_cast<size_t>(p.defaultValue), p.choices.size());
            }
        }
    }
    // This needs a loop of its own because the set of operation flags is complete only after the
    // first one.
    for (const Operation& op : Operations())
        for (const Parameter& p : op.parameters)
            if (p.flag) {
                EXPECT_EQ(flags.count(p.flag), 0u) << p.flag << " is also an operation's flag";
            }
}

TEST(Operations, LookUpsFindTheirEntry)
{
    // Addresses are compared, not contents: a look-up has to return the entry in the table itself,
    // and a copy with equal fields would fail.
    for (const Operation& op : Operations()) {
        EXPECT_EQ(FindOperation(op.name), &op);
        if (op.key.character) {
            EXPECT_EQ(OperationForCharacter(op.key.character), &op);
        }
        if (op.key.functionKey) {
            EXPECT_EQ(OperationForFunctionKey(op.key.functionKey), &op);
        }
    }
    EXPECT_EQ(FindOperation("smooth"), nullptr);
    EXPECT_EQ(OperationForCharacter('q'), nullptr);
    // 0 marks an unset key, so a look-up that merely compared fields would wrongly return the
    // first operation without a character key.
    EXPECT_EQ(OperationForCharacter(0), nullptr);
    EXPECT_EQ(OperationForFunctionKey(6), nullptr);
    EXPECT_EQ(OperationForFunctionKey(0), nullptr);
}

// The viewer's menu keeps its first six entries, texts and order, and adds
// the other filters' entries after them.
TEST(Operations, MenuStartsWithTheViewersEntries)
{
    // The byte E9 is an accented e in Latin-1. The escape ends there because the r after it is not
    // a hexadecimal digit.
    const char* const kept[][2] = {
        {"Median Filter 20 it\xE9rations", "Computing Median Filter (20 iterations)"},
        {"Median Filter Weight 20 it\xE9rations", "Computing Median Filter with Weight (20 iterations)"},
        {"Laplacian Filter 20 it\xE9rations", "Computing Laplacian Filter (20 iterations)"},
        {"Median Filter 200 it\xE9rations", "Computing Median Filter (200 iterations)"},
        {"Median Filter Weight 200 it\xE9rations", "Computing Median Filter with Weight (200 iterations)"},
        {"Laplacian Filter 200 it\xE9rations", "Computing Laplacian Filter (200 iterations)"},
    };
    const std::vector<MenuItem>& menu = OperationMenu();
    // The loop below indexes six entries, so a shorter menu has to end the test here.
    ASSERT_GE(menu.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(menu[i].label, kept[i][0]);
        EXPECT_EQ(menu[i].progress, kept[i][1]);
        EXPECT_EQ(menu[i].passes, i < 3 ? 20 : 200);
    }
    // Every entry of the table once, 20 passes before 200 within a group.
    size_t entries = 0;
    // An operation adds one entry for each of its pass counts, so one listing 20 and 200 adds two;
    // one without a menu name adds none.
    for (const Operation& op : Operations()) entries += op.menuName ? op.menuPasses.size() : 0;
    EXPECT_EQ(menu.size(), entries);
    std::set<std::string> labels;
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_TRUE(labels.insert(menu[i].label).second) << menu[i].label;
        // The brackets matter: they join the space and the number into a std::string first,
        // because two plain character pointers cannot be added.
        EXPECT_EQ(menu[i].label, menu[i].op->menuName + (" " + std::to_string(menu[i].passes)) + " it\xE9rations");
        if (i > 0) {
            const MenuItem& a = menu[i - 1];
            const MenuItem& b = menu[i];
            // Checking neighbours is enough, since the order carries over from pair to pair.
            // Passes may drop from 200 to 20 only where the group number rises.
            EXPECT_TRUE(a.op->menuGroup < b.op->menuGroup ||
                        (a.op->menuGroup == b.op->menuGroup && a.passes <= b.passes))
                << b.label;
        }
    }
    for (const char* name : {"mean", "taubin", "bilateral"})
        for (int passes : {20, 200}) {
            bool found = false;
            // The search starts at 6 because the first six places belong to the fixed entries
            // checked above.
            for (size_t i = 6; i < menu.size(); ++i)
                found = found || (menu[i].op == FindOperation(name) && menu[i].passes == passes);
            EXPECT_TRUE(found) << name << " " << passes;
        }
}

TEST(Operations, TextsFillTheirFields)
{
    const Operation* gauss = FindOperation("noise-gauss");
    ASSERT_NE(gauss, nullptr);
    const Parameter& k = gauss->parameters[0];
    // The last argument is put on both sides of the key's name, and a field that occurs twice is
    // filled twice. A range without an upper limit reads "from 0 up".
    EXPECT_EQ(ExpandText("{key} {default} ({range}) {key}", *gauss, &k, "`"), "`g` 0.3 (from 0 up) `g`");
    EXPECT_EQ(RangeText(gauss->parameters[1]), "'normal' or 'random'");
    EXPECT_EQ(ExpandText("{default}", *gauss, &gauss->parameters[1], ""), "normal");
    EXPECT_EQ(RangeText(gauss->parameters[2]), "from 0 to 1");
    // This is 2^64 - 1, the largest unsigned 64-bit value. A double would round it up to
    // 18446744073709551616, so the limit cannot be printed by way of one.
    EXPECT_EQ(RangeText(gauss->parameters[3]), "from 0 to 18446744073709551615");
    EXPECT_EQ(RangeText(FindOperation("laplacian")->parameters[0]), "any finite number");
    EXPECT_EQ(FindOperation("flip")->key.Name(), "F4");
    // The synopsis shows a placeholder after the flag when the flag takes a value, and the bare
    // flag when it takes none, as for normalise.
    EXPECT_EQ(FindOperation("laplacian")->Synopsis(), "--laplacian N");
    EXPECT_EQ(FindOperation("noise")->Synopsis(), "--noise AMP");
    EXPECT_EQ(FindOperation("normalise")->Synopsis(), "--normalise");
}

// What the viewer's keys and torvane-batch pass when nothing is given.
TEST(Operations, DefaultsAreTheViewersValues)
{
    // Numbers are matched to parameters by position. The second parameter of noise-gauss is a
    // choice, so its 0.0f only fills the place and is skipped below; the choice itself is checked
    // after the loop.
    struct Case {
        const char* name;
        std::vector<float> numbers;
    } cases[] = {
        {"noise", {0.02f}}, {"laplacian", {0.1f}}, {"taubin", {0.5f, -0.53f}}, {"bilateral", {0.35f}},
        {"noise-gauss", {0.3f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const Operation* op = FindOperation(c.name);
        ASSERT_NE(op, nullptr) << c.name;
        const OperationValues v = DefaultValues(*op);
        for (size_t i = 0; i < c.numbers.size(); ++i)
            if (op->parameters[i].kind == ParameterKind::Number) {
                EXPECT_EQ(v[i].number, c.numbers[i]) << c.name;
            }
        // The given mark must stay false, so that a default can be told from a value that was
        // passed in.
        for (const ParameterValue& value : v) EXPECT_FALSE(value.given) << c.name;
    }
    const OperationValues g = DefaultValues(*FindOperation("noise-gauss"));
    EXPECT_EQ(g[1].choice, 0);  // along the normals
}

// Each operation on one mesh by both paths, from the same state (the noise
// generator, which lives in the process, restarted for each), a few times
// over: the same bits. A mesh large enough for the fast paths' threads, and
// one of quads.
class OperationPaths : public ::testing::Test {
protected:
    // Both meshes start as copies of the same state, and each pass works on the result of the one
    // before. A difference that arises only on moved points, or from something an earlier pass
    // left in the mesh, can therefore show too.
    static void Check(const CMeshAdjacent& start, const char* meshName)
    {
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(meshName) + ", " + op.name);
            OperationValues values = DefaultValues(op);
            // A value that moves the points where the default is none.
            const Parameter* value = op.FlagValue();
            // The flag's value is the first parameter, hence index 0. An operation whose default
            // is 0 runs with 0.3 instead, as otherwise the last check of this loop could fail for
            // want of any movement.
            if (value && value->defaultValue == 0.0f) values[0].number = 0.3f;
            CMeshAdjacent fast, plain;
            fast = start;
            plain = start;
            NoiseRandom() = CNoiseRandom();
            for (int pass = 0; pass < 3; ++pass) ApplyOperation(&fast, op, values, OperationPath::Fast, FixedEdge);
            // Without this second restart the plain passes would draw on from where the fast ones
            // stopped, and the noise operations would differ even if both paths agreed.
            NoiseRandom() = CNoiseRandom();
            for (int pass = 0; pass < 3; ++pass) ApplyOperation(&plain, op, values, OperationPath::Plain, FixedEdge);
            std::string why;
            EXPECT_TRUE(filterfixtures::SameBits(fast, plain, &why)) << why;
            // Two paths that both did nothing would pass the comparison above, so the result must
            // also differ from the start.
            EXPECT_FALSE(filterfixtures::SameBits(fast, start, &why)) << "changed nothing";
        }
    }
};

TEST_F(OperationPaths, FastAndPlainGiveTheSameBits)
{
    CMeshAdjacent shuffled;
    filterfixtures::Make(shuffled, shapes::Shuffled(shapes::TorusWithFaces(60000), 11), 0.004f);
    Check(shuffled, "shuffled torus");

    // The torus's cells as quads: its triangles come in pairs (a b c, a c d).
    const shapes::Shape torus = shapes::Torus(40, 20);
    std::vector<Vector> points;
    for (int i = 0; i < torus.Points(); ++i)
        points.emplace_back(torus.xyz[3 * i], torus.xyz[3 * i + 1], torus.xyz[3 * i + 2] * 1.1f);
    fixtures::Faces quads;
    // Six indices make one cell: a b c at t to t + 2 and a c d at t + 3 to t + 5. The quad takes
    // the first three and then d, so the first cell uses indices 0, 1, 2 and 5.
    for (size_t t = 0; t + 5 < torus.tri.size(); t += 6)
        quads.push_back({torus.tri[t], torus.tri[t + 1], torus.tri[t + 2], torus.tri[t + 5]});
    CMeshAdjacent quadMesh;
    filterfixtures::Make(quadMesh, points, quads);
    Check(quadMesh, "quad torus");
}

TEST(Operations, MeshesWithoutArraysStayAsTheyAre)
{
    for (const Operation& op : Operations())
        for (OperationPath path : {OperationPath::Fast, OperationPath::Plain}) {
            // Each run gets a new mesh, so nothing one path leaves behind can reach the other. The
            // null pointers afterwards show that the operation allocated no arrays of its own.
            CMeshAdjacent empty;
            ApplyOperation(&empty, op, DefaultValues(op), path, FixedEdge);
            EXPECT_EQ(empty.pPoints, nullptr) << op.name;
            EXPECT_EQ(empty.pFaces, nullptr) << op.name;
            EXPECT_EQ(empty.nPoints, 0) << op.name;
        }
}

} // namespace
