/*
 * Checks the neighbour lists of a mesh, in content and in order, and how long they and the median
 * filter's candidate lists stay valid. Faces from tables, seeded random numbers or generated
 * shapes are handed to a CMeshAdjacent by Adopt, BuildAdjacency makes the lists, and
 * ExpectSameAsReference holds them against a second, plainer search. Tests that force a walk or a
 * corner layout call the free BuildAdjacency instead and pair it with FreeAdjacency. The lifetime
 * tests copy, assign, release and reload meshes, and use FiltersLikeAFreshCopy to notice lists
 * that no longer fit. The load tests write a temporary PLY file, read it back and compare the
 * printed trace.
 */
#include "mesh/MeshAdjacent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

#include "filters/LaplacianFilter.h"
#include "filters/MedianFilter.h"
#include "mesh/PointOrder.h"
#include "ply/writePLY.h"
#include "support/InParallel.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/Reference.h"

using fixtures::Adopt;
using fixtures::Faces;
using List = std::vector<uint32_t>;

namespace {

// The spans of the build and the std::list of the reference both become vectors, so that one
// ASSERT_EQ compares length, values and order and prints both sides when they differ.
List ToList(const IndexSpan& s)
{
    return List(s.begin(), s.end());
}

List ToList(const std::list<uint32_t>& l)
{
    return List(l.begin(), l.end());
}

// s with a cone of `spokes` triangles round one new point, its faces numbered
// between the first and the second half of s's: a pole among ordinary faces.
shapes::Shape WithPole(shapes::Shape s, uint32_t spokes)
{
    // Read before the insert below: the count of points so far is the index that the new apex
    // gets.
    const uint32_t apex = static_cast<uint32_t>(s.Points());
    s.xyz.insert(s.xyz.end(), {0.0f, 0.0f, 2.0f});
    std::vector<uint32_t> cone;
    for (uint32_t k = 0; k < spokes; ++k) {
        const float a = 6.2831853f * float(k) / float(spokes);
        s.xyz.insert(s.xyz.end(), {std::cos(a), std::sin(a), 1.5f});
        // Rim point k has index apex + 1 + k, and the modulo closes the cone: with 100 spokes the
        // last triangle names apex + 100 and apex + 1.
        cone.insert(cone.end(), {apex, apex + 1 + k, apex + 1 + (k + 1) % spokes});
    }
    // The tri array holds three indices a face, so the place is a multiple of 3 and no triangle is
    // split. With 10 faces the cone goes in at index 15: faces 0 to 4 keep their numbers and the
    // later ones move up by the number of spokes.
    s.tri.insert(s.tri.begin() + 3 * (s.Faces() / 2), cone.begin(), cone.end());
    return s;
}

// Compares the three kinds of lists of m, which must have been built, with those the reference
// finds from the same faces. Order counts as much as content. An ASSERT here leaves only this
// helper, so the calling test goes on after a mismatch; the text in what tells which mesh it was.
void ExpectSameAsReference(const CMeshAdjacent& m, const std::string& what)
{
    const reference::Lists ref = reference::Build(m);
    for (int f = 0; f < m.nFaces; ++f)
        ASSERT_EQ(ToList(m.PolygonAdj(f).lPolygons), ToList(ref.facePolygons[f])) << what << " face " << f;
    for (int v = 0; v < m.nPoints; ++v) {
        ASSERT_EQ(ToList(m.VertexAdj(v).lPolygons), ToList(ref.vertexPolygons[v])) << what << " vertex " << v;
        ASSERT_EQ(ToList(m.VertexAdj(v).lVertices), ToList(ref.vertexVertices[v])) << what << " vertex " << v;
    }
}

// One small mesh with the lists it must give. The outer vectors have one entry a face or a point,
// an empty one where there is no neighbour, and the inner ones are in the exact order expected.
struct AdjacencyCase {
    const char* what;
    int nPoints;
    Faces faces;
    // Faces that share an edge with face f, ascending. Sharing one corner is not enough, and a
    // face with the very same corners does not count.
    std::vector<List> facePolygons;
    // Faces that name vertex v, ascending, with one entry for each time they name it: face {0, 0,
    // 1} stands twice in the list of vertex 0.
    std::vector<List> vertexPolygons;
    // The other corners of the faces round vertex v, each once, where it first turns up when those
    // faces are read in ascending order and each from its first corner.
    std::vector<List> vertexVertices;
};

// Traced for vertex 3 of the quad and triangle case: face 0 {3, 4, 5} gives 4 and 5, face 1 {0, 1,
// 2, 3} adds 0, 1 and 2, and face 2 {2, 3, 4} brings nothing new, hence {4, 5, 0, 1, 2}.
const AdjacencyCase kCases[] = {
    {"two triangles sharing an edge", 4, {{0, 1, 2}, {2, 1, 3}},
     {{1}, {0}},
     {{0}, {0, 1}, {0, 1}, {1}},
     {{1, 2}, {0, 2, 3}, {0, 1, 3}, {2, 1}}},
    {"two triangles sharing one corner", 5, {{0, 1, 2}, {2, 3, 4}},
     {{}, {}},
     {{0}, {0}, {0, 1}, {1}, {1}},
     {{1, 2}, {0, 2}, {0, 1, 3, 4}, {2, 4}, {2, 3}}},
    {"duplicated face is no neighbour, its copy's neighbour is", 4, {{0, 1, 2}, {0, 1, 2}, {1, 0, 3}},
     {{2}, {2}, {0, 1}},
     {{0, 1, 2}, {0, 1, 2}, {0, 1}, {2}},
     {{1, 2, 3}, {0, 2, 3}, {0, 1}, {1, 0}}},
    {"single triangle: first occurrence order", 3, {{0, 1, 2}},
     {{}},
     {{0}, {0}, {0}},
     {{1, 2}, {0, 2}, {0, 1}}},
    {"quad lists the vertex across it; unused vertex has nothing", 5, {{0, 1, 2, 3}},
     {{}},
     {{0}, {0}, {0}, {0}, {}},
     {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}, {}}},
    {"quad and triangle on one edge; later faces in ascending order", 6, {{3, 4, 5}, {0, 1, 2, 3}, {2, 3, 4}},
     {{2}, {2}, {0, 1}},
     {{1}, {1}, {1, 2}, {0, 1, 2}, {0, 2}, {0}},
     {{1, 2, 3}, {0, 2, 3}, {0, 1, 3, 4}, {4, 5, 0, 1, 2}, {3, 5, 2}, {3, 4}}},
    {"a face naming a vertex twice pairs twice", 4, {{0, 0, 1}, {0, 2, 3}},
     {{1}, {0}},
     {{0, 0, 1}, {0}, {1}, {1}},
     {{1, 2, 3}, {0}, {0, 3}, {0, 2}}},
};

// Named in test output by its description, not by its bytes.
void PrintTo(const AdjacencyCase& c, std::ostream* os) { *os << c.what; }

// Holds no state of its own; it only hands one row of kCases to each run of the test below.
class AdjacencyCases : public testing::TestWithParam<AdjacencyCase> {};

} // namespace

// Compares the member build with the lists written by hand, then with the reference. As both
// comparisons use the same small meshes, the table also vouches for the reference, which the
// larger tests rely on alone.
TEST_P(AdjacencyCases, ListsAndOrder)
{
    const AdjacencyCase& c = GetParam();
    CMeshAdjacent m;
    // The expected lists follow from the corner indices only, so the points need a count but no
    // positions. The count matters: the quad case has a fifth point that no face names, and it
    // must get empty lists.
    Adopt(m, std::vector<Vector>(c.nPoints), c.faces);
    m.BuildAdjacency();
    ASSERT_TRUE(m.HasAdjacency());
    for (int f = 0; f < m.nFaces; ++f) EXPECT_EQ(ToList(m.PolygonAdj(f).lPolygons), c.facePolygons[f]) << "face " << f;
    for (int v = 0; v < m.nPoints; ++v) {
        EXPECT_EQ(ToList(m.VertexAdj(v).lPolygons), c.vertexPolygons[v]) << "vertex " << v;
        EXPECT_EQ(ToList(m.VertexAdj(v).lVertices), c.vertexVertices[v]) << "vertex " << v;
    }
    ExpectSameAsReference(m, c.what);
}

// Test names may hold letters, digits and underscores only, which the descriptions with their
// spaces and commas break, so the rows are called case0 to case6.
INSTANTIATE_TEST_SUITE_P(Small, AdjacencyCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AdjacencyCase>& i) { return "case" + std::to_string(i.index); });

// The near-linear build against the face-against-every-face search, on meshes
// dense in shared corners, duplicates, quads and repeated indices.
TEST(MeshAdjacentBuild, SameListsAsTheQuadraticSearch)
{
    // The fixed seed gives the same faces on every run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    // Far more faces than points, to crowd the corners: 200 faces of at least 3 corners on 12
    // points name each point 50 times on average.
    const struct { int points, faces; } sizes[] = {{4, 30}, {8, 60}, {12, 200}, {40, 300}, {200, 400}};
    for (const auto& s : sizes)
        for (int round = 0; round < 4; ++round) {
            CMeshAdjacent m;
            Adopt(m, std::vector<Vector>(s.points), fixtures::RandomFaces(rng, s.points, s.faces));
            m.BuildAdjacency();
            ExpectSameAsReference(m, std::to_string(s.points) + "/" + std::to_string(s.faces));
        }
    CMeshAdjacent cube;
    Adopt(cube, shapes::Cube(3));
    cube.BuildAdjacency();
    ExpectSameAsReference(cube, "cube");
}

// Both ways of gathering the lists, forced, against the quadratic search:
// meshes with distinct corners go through the pair keys when scattered,
// those naming a vertex twice or with wide faces through the corner walks,
// as does a book whose spine holds too many pages for the pair keys; crowded
// corners (fans, books, a pole among ordinary faces) are asked face by face.
TEST(MeshAdjacentBuild, NearbyAndScatteredWaysGiveTheSameLists)
{
    std::mt19937 rng(11);
    fixtures::Faces wide, fan, book;
    std::vector<uint32_t> ring;
    // Triangle k stands on the edge (k, k + 1) with its tip at point 41, and the ring is one face
    // of corners 0 to 39. They share the edges up to (38, 39); the ring's closing edge (39, 0)
    // belongs to no triangle. The book puts 40 pages on the edge (0, 1), with far corners 2 to 41.
    for (uint32_t k = 0; k < 40; ++k) {
        wide.push_back({k, k + 1, 41});
        ring.push_back(k);
        book.push_back({0, 1, k + 2});
    }
    wide.push_back(ring);
    // Point 0 is the centre and 1 to 70 the rim. The modulo closes the fan: the last face, k = 69,
    // is {70, 0, 1}.
    for (uint32_t k = 0; k < 70; ++k) fan.push_back({k + 1, 0, (k + 1) % 70 + 1});
    const struct {
        const char* what;
        int points;
        fixtures::Faces faces;
    } meshes[] = {
        {"distinct corners, dense", 12, fixtures::RandomFaces(rng, 12, 300, true)},
        {"distinct corners, sparse", 300, fixtures::RandomFaces(rng, 300, 500, true)},
        {"repeated corners", 20, fixtures::RandomFaces(rng, 20, 300)},
        {"repeated corners, sparse", 300, fixtures::RandomFaces(rng, 300, 500)},
        {"a 40-gon among triangles", 42, wide},
        {"a fan of 70", 71, fan},
        {"a book of 40 pages", 42, book},
    };
    for (const AdjacencyWalk how : {AdjacencyWalk::kNearby, AdjacencyWalk::kScattered}) {
        const std::string way = how == AdjacencyWalk::kNearby ? "nearby " : "scattered ";
        // Builds into lists of its own, since the walk can be chosen only through the free
        // function, and leaves the adjacency of m alone. The reference needs just the faces of m,
        // so no member build has to come first.
        auto check = [&](CMeshAdjacent& m, const std::string& what) {
            AdjacencyLists lists;
            BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &lists, how);
            const reference::Lists ref = reference::Build(m);
            for (uint32_t f = 0; f < lists.nFaces; ++f)
                ASSERT_EQ(ToList(lists.FaceFaces(f)), ToList(ref.facePolygons[f])) << way << what << " face " << f;
            for (uint32_t v = 0; v < lists.nPoints; ++v) {
                ASSERT_EQ(ToList(lists.VertexFaces(v)), ToList(ref.vertexPolygons[v])) << way << what << " vertex " << v;
                ASSERT_EQ(ToList(lists.VertexVertices(v)), ToList(ref.vertexVertices[v])) << way << what << " vertex " << v;
            }
            FreeAdjacency(&lists);
        };
        for (const auto& mesh : meshes) {
            CMeshAdjacent m;
            Adopt(m, std::vector<Vector>(mesh.points), mesh.faces);
            check(m, mesh.what);
        }
        // Shuffled numberings put neighbouring faces and points far apart, and the forced nearby
        // walk must still give the right lists for them, if not by the way meant for such meshes.
        CMeshAdjacent shuffled;
        Adopt(shuffled, shapes::Shuffled(shapes::Torus(20, 12), 5));
        check(shuffled, "shuffled torus");
        CMeshAdjacent cube;
        Adopt(cube, shapes::Shuffled(shapes::Cube(4), 2));
        check(cube, "shuffled cube");
        CMeshAdjacent pole;
        Adopt(pole, WithPole(shapes::Torus(30, 20), 100));
        check(pole, "torus with a pole of 100");
    }
}

// The build reads the corners in place where the faces' index lists lie side
// by side in face order, as the readers hand them over, and copies them
// otherwise: every layout gives the lists of one block per face, both ways,
// narrow corners and wide ones (a fan's centre, a pole) alike.
TEST(MeshAdjacentBuild, CornersInOneBlockOrApartGiveTheSameLists)
{
    std::mt19937 rng(23);
    fixtures::Faces fan;
    for (uint32_t k = 0; k < 70; ++k) fan.push_back({k + 1, 0, (k + 1) % 70 + 1});
    const struct {
        const char* what;
        int points;
        fixtures::Faces faces;
    } meshes[] = {
        {"repeated corners, quads and pentagons", 20, fixtures::RandomFaces(rng, 20, 300)},
        {"distinct corners, sparse", 300, fixtures::RandomFaces(rng, 300, 500, true)},
        {"a fan of 70", 71, fan},
        {"shuffled torus with a pole of 100", 0, {}},
    };
    // These values index layoutNames as well, so both must keep the same order.
    enum Layout { kInOrder, kLastFirst, kAGap };
    const char* layoutNames[] = {"one block in face order", "one block, last face first", "one block with a gap"};
    for (const auto& mesh : meshes) {
        CMeshAdjacent apart;
        // The row with 0 points stands for the generated torus; the others bring their own faces.
        if (mesh.points > 0)
            Adopt(apart, std::vector<Vector>(mesh.points), mesh.faces);
        else
            Adopt(apart, shapes::Shuffled(WithPole(shapes::Torus(30, 20), 100), 4));
        // A copy of the corners by face, from which each layout is laid out anew while the mesh
        // itself stays as it is.
        const Faces faces = fixtures::FacesOf(apart);
        for (const AdjacencyWalk how : {AdjacencyWalk::kNearby, AdjacencyWalk::kScattered}) {
            AdjacencyLists expected;
            BuildAdjacency(apart.pFaces, apart.nFaces, apart.nPoints, &expected, how);
            for (const Layout layout : {kInOrder, kLastFirst, kAGap}) {
                std::vector<uint32_t> block;
                std::vector<std::size_t> at(faces.size());
                // The last face takes offset 0 and the loop puts the others behind it, stopping
                // before it would add that face again. Faces of 3, 4 and 5 corners get the offsets
                // 5, 8 and 0.
                if (layout == kLastFirst) {
                    at.back() = 0;
                    block.insert(block.end(), faces.back().begin(), faces.back().end());
                }
                for (std::size_t i = 0; i < faces.size(); ++i) {
                    if (layout == kLastFirst && i + 1 == faces.size()) break;
                    // One filler index before the middle face breaks the row of corners without
                    // belonging to a face. Faces of 3, 4 and 5 corners then start at 0, 4 and 8
                    // instead of 0, 3 and 7.
                    if (layout == kAGap && i == faces.size() / 2) block.push_back(0);
                    at[i] = block.size();
                    block.insert(block.end(), faces[i].begin(), faces[i].end());
                }
                std::vector<FACE_PLY> records(faces.size());
                // The pointers are set only now that the block is complete: an insert may move its
                // memory, which is why the loop above keeps offsets. The block must also outlive
                // the build that reads through these records.
                for (std::size_t i = 0; i < faces.size(); ++i) {
                    records[i].nVertex = static_cast<uint8_t>(faces[i].size());
                    records[i].pVertex = block.data() + at[i];
                }
                AdjacencyLists lists;
                BuildAdjacency(records.data(), apart.nFaces, apart.nPoints, &lists, how);
                const std::string what = std::string(mesh.what) + ", " + layoutNames[layout] +
                                         (how == AdjacencyWalk::kNearby ? ", nearby" : ", scattered");
                for (uint32_t f = 0; f < lists.nFaces; ++f)
                    ASSERT_EQ(ToList(lists.FaceFaces(f)), ToList(expected.FaceFaces(f))) << what << " face " << f;
                for (uint32_t v = 0; v < lists.nPoints; ++v) {
                    ASSERT_EQ(ToList(lists.VertexFaces(v)), ToList(expected.VertexFaces(v))) << what << " vertex " << v;
                    ASSERT_EQ(ToList(lists.VertexVertices(v)), ToList(expected.VertexVertices(v))) << what << " vertex " << v;
                }
                FreeAdjacency(&lists);
            }
            FreeAdjacency(&expected);
        }
        // The layouts were compared only with another result of the same build; this ties the mesh
        // to the independent search as well.
        apart.BuildAdjacency();
        ExpectSameAsReference(apart, mesh.what);
    }
}

// Meshes large enough to be split into parts on threads, against the lists
// of one part: ordered and shuffled numberings, subdivided triangles, a pole
// of 500 faces amid a torus, in order and shuffled, and random triangles,
// quads and pentagons that name vertices twice. By numbering, a scattered
// mesh takes the walks on threads and the groupings on one thread.
TEST(MeshAdjacentBuild, PartsOnThreadsGiveTheListsOfOnePart)
{
    std::mt19937 rng(5);
    const struct {
        const char* what;
        shapes::Shape shape;
    } shapesToSplit[] = {
        {"torus", shapes::Torus(400, 120)},
        {"shuffled torus", shapes::Shuffled(shapes::Torus(400, 120), 3)},
        {"subdivided", shapes::Subdivided(100000, 3)},
        {"torus with a pole", WithPole(shapes::Torus(400, 120), 500)},
        {"shuffled torus with a pole", shapes::Shuffled(WithPole(shapes::Torus(400, 120), 500), 4)},
    };
    const std::size_t nShapes = sizeof shapesToSplit / sizeof shapesToSplit[0];
    // One place more than there are shapes, for the random mesh, which is made from a list of
    // faces and not from a shape.
    std::vector<CMeshAdjacent> meshes(nShapes + 1);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < nShapes; ++k) {
        Adopt(meshes[k], shapesToSplit[k].shape);
        names.push_back(shapesToSplit[k].what);
    }
    Adopt(meshes[nShapes], std::vector<Vector>(60000), fixtures::RandomFaces(rng, 60000, 100000));
    names.push_back("random faces, repeated corners");

    auto same = [](const uint32_t* a, const uint32_t* b, uint32_t n) { return std::equal(a, a + n, b); };
    // MaxParallelParts gives a reference to a setting shared by the whole program, so its value is
    // kept here to be put back after each build in one part.
    const std::size_t most = MaxParallelParts();
    for (std::size_t k = 0; k < meshes.size(); ++k)
        for (const AdjacencyWalk how : {AdjacencyWalk::kByNumbering, AdjacencyWalk::kNearby}) {
            const CMeshAdjacent& m = meshes[k];
            AdjacencyLists parts, one;
            BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &parts, how);
            MaxParallelParts() = 1;
            BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &one, how);
            // Put back before the first assertion: an ASSERT that fails leaves the test at once,
            // and the tests after it would otherwise run with one part.
            MaxParallelParts() = most;
            const std::string what = names[k] + (how == AdjacencyWalk::kNearby ? ", nearby" : "");
            const uint32_t nf = one.nFaces, np = one.nPoints;
            // Offsets have one entry more than there are faces or points, the last being the
            // length of the list array. They are compared first, and with ASSERT, because the next
            // line takes its length from one of the two results and would read past the end of the
            // other if that were shorter.
            ASSERT_TRUE(same(parts.faceFaceOffset, one.faceFaceOffset, nf + 1)) << what;
            EXPECT_TRUE(same(parts.faceFace, one.faceFace, one.faceFaceOffset[nf])) << what;
            ASSERT_TRUE(same(parts.vertexFaceOffset, one.vertexFaceOffset, np + 1)) << what;
            EXPECT_TRUE(same(parts.vertexFace, one.vertexFace, one.vertexFaceOffset[np])) << what;
            ASSERT_TRUE(same(parts.vertexVertexOffset, one.vertexVertexOffset, np + 1)) << what;
            EXPECT_TRUE(same(parts.vertexVertex, one.vertexVertex, one.vertexVertexOffset[np])) << what;
            FreeAdjacency(&parts);
            FreeAdjacency(&one);
        }
}

// Points walked by their first face where the faces lie in order and the
// points do not (appended level by level); none where the points already
// follow the faces, or where the faces are scattered as well.
TEST(MeshAdjacentBuild, PointOrderWhereOnlyThePointsAreScattered)
{
    shapes::Shape withUnused = shapes::Subdivided(100000, 3);
    // A point put in front moves every other up by one, so all corners are raised to match. With
    // the point added at the end, the first and the last point belong to no face.
    withUnused.xyz.insert(withUnused.xyz.begin(), {0.0f, 0.0f, 0.0f});
    for (uint32_t& v : withUnused.tri) ++v;
    withUnused.xyz.insert(withUnused.xyz.end(), {0.0f, 0.0f, 0.0f});
    const struct {
        const char* what;
        shapes::Shape shape;
        bool ordered;
    } cases[] = {
        {"torus", shapes::Torus(400, 120), false},
        {"shuffled torus", shapes::Shuffled(shapes::Torus(400, 120), 3), false},
        {"subdivided", shapes::Subdivided(100000, 3), true},
        // Enough points to be sorted in parts on threads.
        {"subdivided, large", shapes::Subdivided(300000, 4), true},
        {"subdivided twice", shapes::Subdivided(10000, 5), true},
        {"subdivided, points without faces", withUnused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeshAdjacent m;
        Adopt(m, c.shape);
        AdjacencyLists lists;
        BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &lists);
        // A null pointOrder means that the build chose no separate order for the points, and there
        // is nothing more to compare.
        ASSERT_EQ(lists.pointOrder != nullptr, c.ordered);
        if (!lists.pointOrder) {
            FreeAdjacency(&lists);
            continue;
        }
        // By first face's run, then by index; points without faces last.
        const uint32_t np = lists.nPoints;
        // The lists ascend, so faces[0] is the lowest face of the point. Points whose first faces
        // fall in the same run of kPointOrderRun faces tie, and their own index decides;
        // UINT32_MAX puts those without faces behind all runs.
        auto key = [&](uint32_t v) {
            const IndexSpan faces = lists.VertexFaces(v);
            return std::make_pair(faces.empty() ? UINT32_MAX : faces[0] / kPointOrderRun, v);
        };
        // Each of the np entries must be below np and new, which together prove that the order
        // names every point exactly once.
        std::vector<bool> seen(np, false);
        for (uint32_t i = 0; i < np; ++i) {
            const uint32_t v = lists.pointOrder[i];
            ASSERT_LT(v, np);
            ASSERT_FALSE(seen[v]) << "point " << v << " twice";
            seen[v] = true;
            if (i > 0) {
                // Strictly less, not merely sorted: the index is part of the key, so two different
                // points can never tie.
                ASSERT_LT(key(lists.pointOrder[i - 1]), key(v)) << "position " << i;
            }
        }
        FreeAdjacency(&lists);
    }
}

// Each triangle of a closed torus has a neighbour across each of its 3 edges, and in this regular
// grid 6 triangles and 6 points surround every point, with no border to make exceptions.
TEST(MeshAdjacentBuild, RegularTriangulationCounts)
{
    CMeshAdjacent m;
    Adopt(m, shapes::Torus(8, 6));
    m.BuildAdjacency();
    for (int f = 0; f < m.nFaces; ++f) EXPECT_EQ(m.PolygonAdj(f).lPolygons.size(), 3u);
    for (int v = 0; v < m.nPoints; ++v) {
        EXPECT_EQ(m.VertexAdj(v).lPolygons.size(), 6u);
        EXPECT_EQ(m.VertexAdj(v).lVertices.size(), 6u);
    }
}

TEST(MeshAdjacentLifetime, CopyAssignAndRelease)
{
    CMeshAdjacent a;
    Adopt(a, shapes::Cube(2));
    a.BuildAdjacency();

    CMeshAdjacent b(a);
    ASSERT_TRUE(b.HasAdjacency());
    EXPECT_NE(b.pFaces, a.pFaces);
    // The lists never change, so the copy may share them; it must outlive
    // its source all the same.
    a.Release();
    EXPECT_FALSE(a.HasAdjacency());
    ExpectSameAsReference(b, "copy outlives its source");

    CMeshAdjacent c;
    c = b;
    ExpectSameAsReference(c, "assigned");
    c.Release();
    // A second Release on a mesh that is already empty must do nothing, in particular not free the
    // arrays again.
    c.Release();
    EXPECT_FALSE(c.HasAdjacency());
    EXPECT_EQ(c.pFaces, nullptr);

    CMeshAdjacent empty;
    CMeshAdjacent fromEmpty(empty);
    EXPECT_FALSE(fromEmpty.HasAdjacency());
    b = empty;  // no arrays, no adjacency: nothing changes
    ASSERT_TRUE(b.HasAdjacency());
    // The 48 faces are still those of Cube(2): 6 sides of 2 x 2 squares, each cut into 2
    // triangles.
    EXPECT_EQ(b.nFaces, 48);
}

// The source has faces but no lists. Were the target to keep its own, they would describe 48 faces
// where only one is left, so the assignment has to drop them, and both filters must cope with a
// mesh that has none.
TEST(MeshAdjacentLifetime, ReplacingTheBaseWithoutAdjacencyDropsTheOldLists)
{
    CMeshAdjacent target;
    Adopt(target, shapes::Cube(2));
    target.BuildAdjacency();
    CMeshAdjacent source;
    Adopt(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
    target = source;
    EXPECT_EQ(target.nFaces, 1);
    EXPECT_FALSE(target.HasAdjacency());
    MedianFilter(&target, false);  // must not read lists of the old cube
    LaplacianFilter(&target, 1.0f);
    EXPECT_EQ(target.pPoints[1].x, 1.0f);
}

// Each letter is one step: A assigns a to b, B and C go through a temporary copy that dies right
// after the assignment, from b to a and from a to b, and R releases b. Since a itself is never
// released, it must end every sequence with its lists intact. BBAR starts by assigning a b that is
// still empty, which must leave a unchanged; AABBRR releases b twice.
TEST(MeshAdjacentLifetime, EveryOrderOfCopiesAndReleases)
{
    const char* sequences[] = {"ABRAB", "BBAR", "RABRA", "AABBRR", "CACB"};
    for (const char* seq : sequences) {
        CMeshAdjacent a, b;
        Adopt(a, shapes::Torus(5, 4));
        a.BuildAdjacency();
        for (const char* op = seq; *op; ++op) {
            switch (*op) {
            case 'A': b = a; break;
            case 'B': { CMeshAdjacent t(b); a = t; break; }
            case 'C': { CMeshAdjacent t(a); b = t; break; }
            case 'R': b.Release(); break;
            }
        }
        ASSERT_TRUE(a.HasAdjacency()) << seq;
        ExpectSameAsReference(a, seq);
    }
}

namespace {

// Two weighted passes on a copy made without any candidate lists, compared
// with the same passes on m, bit for bit.
bool FiltersLikeAFreshCopy(CMeshAdjacent& m)
{
    CMeshAdjacent fresh;
    Adopt(fresh, {}, Faces{});
    fresh = m;  // assignment starts without candidate lists
    // The second pass meets whatever candidate lists the first one left behind, so both gathering
    // and reusing them are covered. The passes work on m itself, which comes back filtered.
    for (int pass = 0; pass < 2; ++pass) {
        MedianFilter(&m, true);
        MedianFilter(&fresh, true);
    }
    // The counts come first, so that the comparisons below never read beyond the arrays of fresh.
    if (m.nPoints != fresh.nPoints || m.nFaces != fresh.nFaces) return false;
    if (std::memcmp(m.pPoints, fresh.pPoints, m.nPoints * sizeof(POINT_PLY)) != 0) return false;
    // Only the three floats of the normal, which lie side by side from nx on, are compared. The
    // whole record also holds pVertex, an address that may differ between two equal meshes.
    for (int f = 0; f < m.nFaces; ++f)
        if (std::memcmp(&m.pFaces[f].nx, &fresh.pFaces[f].nx, 3 * sizeof(float)) != 0) return false;
    return true;
}

// Gives m the shape, its lists and normals, and then uneven positions, so that the filter passes
// have something to smooth. Anything m held before is replaced.
void Noisy(CMeshAdjacent& m, const shapes::Shape& s)
{
    Adopt(m, s);
    m.BuildAdjacency();
    m.ComputeNormals();
    m.Noise(0.05f);
}

} // namespace

// The candidate lists kept by a median pass must never outlive the lists
// they were gathered from: a stale one would read faces that are gone.
TEST(MeshAdjacentLifetime, MedianCandidatesFollowTheirLists)
{
    // Both meshes are filtered first, so that every copy, assignment and release below starts from
    // a mesh that may already keep candidate lists. The torus and the cube differ in size, so
    // lists carried over from one to the other would not fit.
    CMeshAdjacent a, cube;
    Noisy(a, shapes::TorusWithFaces(400));
    Noisy(cube, shapes::Cube(2));
    MedianFilter(&a, false);
    MedianFilter(&cube, false);

    CMeshAdjacent copied(a);
    EXPECT_TRUE(FiltersLikeAFreshCopy(copied)) << "copy of a filtered mesh";

    a = cube;
    EXPECT_TRUE(FiltersLikeAFreshCopy(a)) << "assigned over a filtered mesh";

    a.Release();
    Noisy(a, shapes::Torus(6, 5));
    EXPECT_TRUE(FiltersLikeAFreshCopy(a)) << "released and rebuilt";

    // Corners changed by hand, then the lists rebuilt as the contract asks.
    std::swap(a.pFaces[0].pVertex[1], a.pFaces[0].pVertex[2]);
    // Face 3 now has a corner taken from face 40, so it may gain and lose neighbours. The earlier
    // lists and the candidates gathered from them no longer describe the mesh until the build
    // below.
    a.pFaces[3].pVertex[0] = a.pFaces[40].pVertex[2];
    a.BuildAdjacency();
    EXPECT_TRUE(FiltersLikeAFreshCopy(a)) << "corners changed and lists rebuilt";

    CMeshAdjacent empty;
    a = empty;  // no arrays: nothing changes, the lists stay good
    EXPECT_TRUE(FiltersLikeAFreshCopy(a)) << "assigned from an empty mesh";
}

// A mesh without faces and points still counts as having adjacency once it is built, unlike one
// that was never built. A copy must keep that difference, and the filters must get through lists
// of length zero.
TEST(MeshAdjacentLifetime, EmptyMeshesHaveZeroLengthLists)
{
    CMeshAdjacent m;
    Adopt(m, {}, Faces{});
    m.BuildAdjacency();
    EXPECT_TRUE(m.HasAdjacency());
    CMeshAdjacent c(m);
    EXPECT_TRUE(c.HasAdjacency());
    MedianFilter(&c, true);
    LaplacianFilter(&c, 0.5f);
}

namespace {

// Makes an empty file with a name of its own and returns its path; the caller has to remove it.
// The path is an array because mkstemp writes the chosen letters over the X's, and the descriptor
// is closed since the writers open the file by name.
std::string TempPly()
{
    char path[] = "/tmp/torvane-mesh-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

// Returns all that Load printed and stores its result in mask. The capture holds back standard
// output until it is fetched, so both calls belong together round the load.
std::string LoadAndCapture(CMeshAdjacent& m, const std::string& path, uint8_t* mask)
{
    testing::internal::CaptureStdout();
    *mask = m.Load(path.c_str());
    return testing::internal::GetCapturedStdout();
}

// Cuts off what the reader prints before the adjacency, so that the expected text covers the trace
// alone. Without the heading the result is empty, and the comparisons then fail.
std::string AdjacencyPart(const std::string& out)
{
    const std::size_t at = out.find("Adjacences computing...");
    return at == std::string::npos ? std::string() : out.substr(at);
}

} // namespace

TEST(MeshAdjacentLoad, TraceOfASmallMesh)
{
    CMesh src;
    // A closed tetrahedron wound outwards, so that the reader's orientation
    // repair keeps every corner as written, and one unused point inside.
    const Faces faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    Adopt(src, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.2f, 0.2f}}, faces);
    const std::string path = TempPly();
    ASSERT_TRUE(PLY_WritePly(path.c_str(), src.nPoints, src.pPoints, src.nFaces, src.pFaces,
                             PlyWriteFormat::Ascii, false));
    CMeshAdjacent m;
    uint8_t mask = 0;
    const std::string out = LoadAndCapture(m, path, &mask);
    std::remove(path.c_str());
    EXPECT_TRUE(mask & 0x01);
    EXPECT_STREQ(m.GetName(), path.c_str());
    // The trace below depends on the order of the corners, so they must first have come back
    // exactly as written.
    ASSERT_EQ(fixtures::FacesOf(m), faces);
    // Vertex 0 reads V2 V1 V3 because face 0 is {0, 2, 1}, which gives 2 and 1, and face 1, {0, 1,
    // 3}, adds 3. Point 4 belongs to no face and still gets its row, with nothing after the colon.
    // With fewer than ten entries each table ends at the last one.
    EXPECT_EQ(AdjacencyPart(out),
              "Adjacences computing...\n\n"
              "TRACE : 10 first adjacent polygons\n"
              "    0 : F1 F2 F3\n"
              "    1 : F0 F2 F3\n"
              "    2 : F0 F1 F3\n"
              "    3 : F0 F1 F2\n"
              "\n"
              "TRACE : 10 first adjacent polygons to vertex\n"
              "    0 : F0 F1 F2\n"
              "    1 : F0 F1 F3\n"
              "    2 : F0 F2 F3\n"
              "    3 : F1 F2 F3\n"
              "    4 :\n"
              "\n"
              "TRACE : 10 first adjacent vertex to vertex\n"
              "    0 : V2 V1 V3\n"
              "    1 : V0 V2 V3\n"
              "    2 : V0 V1 V3\n"
              "    3 : V0 V1 V2\n"
              "    4 :\n"
              "\n");
    ExpectSameAsReference(m, "loaded");
}

TEST(MeshAdjacentLoad, TraceStopsAtTenRowsAndReloadReplaces)
{
    const shapes::Shape grid = shapes::Grid(4, 4);
    const std::string path = TempPly();
    ASSERT_TRUE(shapes::Write(grid, path.c_str(), PlyWriteFormat::BinaryLittleEndian));
    CMeshAdjacent m;
    uint8_t mask = 0;
    // The first load only fills the mesh; the second, whose output is kept, must replace the
    // arrays and lists, not add to them. The grid has 4 x 4 squares of 2 triangles on 5 x 5
    // points, hence 32 faces and 25 points.
    LoadAndCapture(m, path, &mask);
    const std::string out = AdjacencyPart(LoadAndCapture(m, path, &mask));
    std::remove(path.c_str());
    ASSERT_EQ(m.nFaces, 32);
    ASSERT_EQ(m.nPoints, 25);
    std::size_t rows = 0;
    // A row starts with a line break and four spaces, which the headings lack. Three tables cut
    // off at ten rows make 30, numbered 0 to 9, though there are 32 faces and 25 points to list.
    for (std::size_t at = out.find("\n    "); at != std::string::npos; at = out.find("\n    ", at + 1)) ++rows;
    EXPECT_EQ(rows, 30u);
    EXPECT_NE(out.find("\n    9 :"), std::string::npos);
    EXPECT_EQ(out.find("\n    10 :"), std::string::npos);
    ExpectSameAsReference(m, "grid");
}

// The torus is filtered first, so it may keep candidate lists when Load replaces it by a grid of
// only 40 faces. Lists left over would name faces beyond that number, and the passes would differ
// from those of a copy that starts without any.
TEST(MeshAdjacentLoad, LoadDropsTheOldMedianCandidates)
{
    const std::string path = TempPly();
    ASSERT_TRUE(shapes::Write(shapes::Grid(5, 4), path.c_str(), PlyWriteFormat::BinaryLittleEndian));
    CMeshAdjacent m;
    Adopt(m, shapes::TorusWithFaces(300));
    m.BuildAdjacency();
    m.ComputeNormals();
    MedianFilter(&m, true);
    uint8_t mask = 0;
    LoadAndCapture(m, path, &mask);
    std::remove(path.c_str());
    m.Noise(0.05f);
    EXPECT_TRUE(FiltersLikeAFreshCopy(m));
}
