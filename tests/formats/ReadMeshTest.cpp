// ReadMesh: telling the formats apart, PLY's path kept byte for byte, files
// that are no mesh, FIFOs read without losing a byte, and the process ending
// with the reader's message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FormatsTestSupport.h"
#include "MeshText.h"
#include "formats/MeshKind.h"
#include "formats/ReadMesh.h"
#include "tests/support/AsAProgram.h"

using formatstest::MeshRun;

namespace {

// The three texts hold one tetrahedron: four points, and four faces wound outwards. PLY and OFF
// count corners from 0 and OBJ counts them from 1, so the face "3 0 2 1" here is "f 1 3 2" in the
// OBJ text. Change a face in one and the others must follow.
const char kTetraPly[] =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
const char kTetraObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const char kTetraOff[] = "OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// The count field and the number of 50-byte records are separate arguments, so a caller can make
// them disagree. The records are all zero bytes. The header may have at most 80 bytes: 80 -
// header.size() is unsigned and would wrap for a longer one.
std::string BinaryStl(uint32_t count, size_t triangles, const std::string& header)
{
    std::string s = header + std::string(80 - header.size(), '\0');
    // Low byte first whatever the host's byte order: a count of 2 becomes 02 00 00 00.
    for (int k = 0; k < 4; ++k) s += static_cast<char>((count >> (8 * k)) & 0xFF);
    return s + std::string(50 * triangles, '\0');
}

// Calls GuessMeshKind directly with a start of file, a size and a name. The rows show content
// going before the name (PLY text called a.obj stays Ply), and the name deciding where content
// leaves it open, as for "solid but unfinished" in a.STL.
TEST(MeshKind, ToldApartByContentSizeAndName)
{
    // The header opens with "solid", as an ASCII STL does, so that word cannot settle the kind.
    // The size can: 84 + 2 * 50 = 184 bytes, just what a count of 2 calls for.
    const std::string stl = BinaryStl(2, 2, "solid but binary");
    const struct {
        // A std::string made from a bare literal ends at the literal's first zero byte, so the PNG
        // row is its 8 leading bytes. The row that needs a zero inside passes its length, 5.
        std::string head;
        long long size;  // -1: the bytes' own size
        const char* name;
        MeshKind kind;
        // Null in the rows for mesh kinds, where the guess's own looksLike is then left unchecked.
        const char* looksLike;
    } rows[] = {
        {kTetraPly, -1, "a.ply", MeshKind::Ply, nullptr},
        {kTetraPly, -1, "a.obj", MeshKind::Ply, nullptr},
        {"  \nply\r\nformat", -1, "a", MeshKind::Ply, nullptr},
        {"plyx\n", -1, "a.ply", MeshKind::NotMesh, "it looks like text"},
        {"", -1, "a.ply", MeshKind::NotMesh, "it is empty"},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", -1, "a.ply", MeshKind::NotMesh, "it looks like a PNG image"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF", -1, "a.obj", MeshKind::NotMesh, "it looks like a JPEG image"},
        {"GIF89a\x01\0\x01\0", -1, "a", MeshKind::NotMesh, "it looks like a GIF image"},
        {"\x1F\x8B\x08\0\0\0\0\0", -1, "a.ply.gz", MeshKind::NotMesh, "it looks like gzip-compressed data"},
        {"PK\x03\x04\x14\0\0\0", -1, "a.zip", MeshKind::NotMesh, "it looks like a zip archive"},
        {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", -1, "a.pdf", MeshKind::NotMesh, "it looks like a PDF document"},
        {"\xFD" "7zXZ" + std::string(1, '\0'), -1, "a.xz", MeshKind::NotMesh, "it looks like xz-compressed data"},
        {std::string("\x01\x02\x03\0\xFE", 5), -1, "a.ply", MeshKind::NotMesh, "it looks like binary data"},
        {"Dear reader,\nthis is a letter.\n", -1, "notes", MeshKind::NotMesh, "it looks like text"},
        {"#!/bin/sh\necho v 1 2 3\n", -1, "script", MeshKind::NotMesh, "it looks like text"},
        {kTetraOff, -1, "a", MeshKind::Off, nullptr},
        {"# made by hand\n\nCOFF\n", -1, "a.ply", MeshKind::Off, nullptr},
        {"4OFF\n", -1, "a", MeshKind::Off, nullptr},
        {"solid cube\n  facet normal 0 0 1\n", -1, "a", MeshKind::StlAscii, nullptr},
        {"SOLID X\nENDSOLID X\n", -1, "a", MeshKind::StlAscii, nullptr},
        {"solid state physics\n", -1, "notes", MeshKind::NotMesh, "it looks like text"},
        {"solid but unfinished\n", -1, "a.STL", MeshKind::StlAscii, nullptr},
        {stl, -1, "a", MeshKind::StlBinary, nullptr},
        {stl, 1000000, "a", MeshKind::NotMesh, "it looks like binary data"},
        {stl, 1000000, "a.stl", MeshKind::StlBinary, nullptr},
        {stl, -1, "fifo", MeshKind::NotMesh, "it looks like binary data"},
        {kTetraObj, -1, "mesh", MeshKind::Obj, nullptr},
        {"# exported\n\nmtllib a.mtl\nusemtl b\n", -1, "mesh.txt", MeshKind::Obj, nullptr},
        {"# only a comment\n", -1, "mesh", MeshKind::Obj, nullptr},
        {"Dear reader,\n", -1, "letter.OBJ", MeshKind::Obj, nullptr},
    };
    for (const auto& r : rows) {
        const long long size = r.size >= 0 ? r.size : static_cast<long long>(r.head.size());
        // A name beginning with 'f' stands for an unknown size, passed as -1. The row "fifo" uses
        // it: the same 184 bytes that are StlBinary under "a" are then mere binary data. A new row
        // whose size matters needs a name with another first letter.
        const MeshGuess g = GuessMeshKind(r.head.data(), r.head.size(), r.name[0] == 'f' ? -1 : size, r.name);
        EXPECT_EQ(static_cast<int>(g.kind), static_cast<int>(r.kind)) << r.name << ": " << r.head;
        if (r.looksLike) {
            // Compares the characters, not the pointers, so it does not matter which literal the
            // guess returns.
            EXPECT_STREQ(g.looksLike, r.looksLike) << r.head;
        }
    }
}

// The same refusals seen through a whole read. Names ending in .ply or .obj do not help: the bytes
// are looked at first, and an empty file is refused although its name says OBJ.
TEST(ReadMesh, FilesOfAnotherKindSayWhatTheyLookLike)
{
    const struct {
        std::string bytes;
        const char* name;
        const char* looksLike;
    } rows[] = {
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", "picture.ply", "it looks like a PNG image"},
        {"", "empty.obj", "it is empty"},
        {"this is not a mesh\n", "garbage.ply", "it looks like text"},
        {std::string(300, '\x07'), "noise", "it looks like binary data"},
    };
    for (const auto& r : rows) {
        MeshRun run;
        formatstest::ReadBytes(r.bytes, r.name, &run);
        EXPECT_FALSE(run.ok);
        // The message is pinned whole, with the name as it was given, so a change of wording or of
        // the list of formats shows up here.
        EXPECT_EQ(run.Error(), std::string("(ReadMesh) ") + r.name + " : not a mesh file (" + r.looksLike +
                                   "); the readers take PLY, OBJ, OFF and STL");
        EXPECT_EQ(run.out, "") << "no report for what no reader reads";
        EXPECT_EQ(run.points, nullptr);
    }
}

// The same bytes as a regular file through ReadMesh and ReadPly: the same
// report, byte for byte, and the same arrays.
TEST(ReadMesh, PlyFilesTakeReadPlysPath)
{
    const shapes::Shape torus = shapes::Shuffled(shapes::TorusWithFaces(2000), 4);
    // Writing an empty file first yields a path in the temporary folder; shapes::Write then fills
    // it. With the ASCII tetrahedron this covers a text and a binary PLY.
    const std::string binary = formatstest::WriteTemp("torus.ply", "");
    ASSERT_TRUE(shapes::Write(torus, binary.c_str(), PlyWriteFormat::BinaryLittleEndian));
    for (const std::string& path : {formatstest::WriteTemp("tetra.ply", kTetraPly), binary}) {
        int n[2], m[2];
        POINT_PLY* p[2];
        FACE_PLY* f[2];
        uint8_t mask[2];
        std::string out[2];
        // Run 0 goes through ReadMesh, run 1 through ReadPly. Each has its own capture, since
        // GoogleTest allows one capture of stdout at a time.
        for (int k = 0; k < 2; ++k) {
            testing::internal::CaptureStdout();
            mask[k] = k ? ReadPly(path.c_str(), &n[k], &p[k], &m[k], &f[k])
                        : ReadMesh(path.c_str(), &n[k], &p[k], &m[k], &f[k]);
            out[k] = testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(mask[0], mask[1]);
        // The counts must match before anything is compared by index: the memcmp and the loop
        // below use run 0's counts on both runs' arrays.
        ASSERT_EQ(n[0], n[1]);
        ASSERT_EQ(m[0], m[1]);
        EXPECT_EQ(std::memcmp(p[0], p[1], sizeof(POINT_PLY) * static_cast<size_t>(n[0])), 0);
        // Face records hold a pointer to their corners, which differs between two runs, so the
        // records cannot be compared as bytes. The corner count and the 4-byte indices behind the
        // pointer are compared instead.
        for (int i = 0; i < m[0]; ++i) {
            ASSERT_EQ(f[0][i].nVertex, f[1][i].nVertex);
            ASSERT_EQ(std::memcmp(f[0][i].pVertex, f[1][i].pVertex, 4 * f[0][i].nVertex), 0) << i;
        }
        for (int k = 0; k < 2; ++k) PLY_FreeArrays(m[k], p[k], f[k]);
    }
}

// A FIFO: ReadMesh looks at its start, then reads it whole as it streams.
void ReadFifo(const std::string& bytes, const std::string& name, MeshRun* run)
{
    // The process id keeps test programs running side by side from sharing one FIFO. A leftover of
    // the same name is removed first, because mkfifo fails on a path that exists.
    const std::string path = testing::TempDir() + "torvane_" + std::to_string(getpid()) + "_" + name;
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    // Opening a FIFO for writing blocks until a reader opens it, and writing blocks once the pipe
    // is full. The writer therefore needs its own thread while ReadMesh reads on this one.
    std::thread writer([&] {
        FILE* w = std::fopen(path.c_str(), "wb");
        if (!w) return;
        std::fwrite(bytes.data(), 1, bytes.size(), w);
        // Closing the write end is what gives the reader its end of file.
        std::fclose(w);
    });
    testing::internal::CaptureStdout();
    run->mask = ReadMesh(path.c_str(), &run->nPoints, &run->points, &run->nFaces, &run->faces);
    run->out = testing::internal::GetCapturedStdout();
    // ReadMesh ends the process on an error, as the death tests below show, so reaching this line
    // means the read succeeded.
    run->ok = true;
    // The thread uses path and bytes by reference and must end before they go; destroying a thread
    // that is still joinable would terminate the program.
    writer.join();
    std::remove(path.c_str());
}

TEST(ReadMesh, FifosLoseNoByte)
{
    const shapes::Shape torus = shapes::Shuffled(shapes::TorusWithFaces(6000), 8);
    const struct {
        std::string bytes;
        // Also the end of the FIFO's path, so it takes part in the guess. Names without an
        // extension leave the kind to the content. The binary STL keeps its .stl, since the table
        // above refuses one of unknown size under a name that does not help.
        const char* name;
    } files[] = {
        {kTetraPly, "tetra.ply"},
        {meshtext::Obj(torus), "torus.obj"},
        {meshtext::Obj(torus), "torus_obj_by_content"},
        {meshtext::Off(torus), "torus.off"},
        {meshtext::StlBinary(torus), "torus.stl"},
        {meshtext::StlAscii(torus), "torus_ascii_stl"},
    };
    for (const auto& f : files) {
        MeshRun fifo, regular;
        ReadFifo(f.bytes, f.name, &fifo);
        formatstest::ReadBytes(f.bytes, f.name, &regular);
        formatstest::ExpectSameMesh(regular, fifo, f.name);
        // Both reports are cut at the newline after "file :", because the path on that line
        // differs. For an OBJ the comparison starts just before "Vertex count". If a report lacked
        // "file :", find would give npos and substr would throw.
        EXPECT_EQ(fifo.out.substr(fifo.out.find('\n', fifo.out.find("file :"))),
                  regular.out.substr(regular.out.find('\n', regular.out.find("file :"))))
            << "the same report but for the name";
        // The tetrahedron has 4 faces, so the torus count does not apply to it.
        if (std::strcmp(f.name, "tetra.ply") != 0) {
            EXPECT_EQ(fifo.nFaces, torus.Faces()) << f.name;
        }
    }
}

// EXPECT_EXIT runs its statement in a child process and matches the child's stderr. With ^ and $
// around the pattern, the message must be all that is written there. Parentheses are escaped
// because the pattern is a regular expression. GoogleTest runs suites named *DeathTest first,
// before ReadFifo starts threads.
TEST(ReadMeshDeathTest, EndsWithTheReadersMessage)
{
    // The length of 16 is given so that the zero bytes inside the literal are kept.
    const std::string png = formatstest::WriteTemp("picture.ply", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(png); }), testing::ExitedWithCode(1),
                "^Error: \\(ReadMesh\\) " + png +
                    " : not a mesh file \\(it looks like a PNG image\\); the readers take PLY, OBJ, OFF and STL\n$");

    // Once the kind is known, the message is that of the reader, here ReadOBJ with its line, and
    // no longer that of ReadMesh.
    const std::string obj = formatstest::WriteTemp("bad.obj", "v 0 0 0\nv 1 0\n");
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(obj); }), testing::ExitedWithCode(1),
                "^Error: \\(ReadOBJ\\) " + obj + " line 2 : expected 3 numbers after \"v\", found 2\n$");

    const std::string ply = formatstest::WriteTemp("bad.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float w\n");
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(ply); }), testing::ExitedWithCode(1), "^Error: \\(ReadPly\\) : invalid PLY header\n$");

    // The message ends with the system's text for reading a directory, so the failure is told
    // apart from a file that is no mesh.
    const std::string folder = testing::TempDir();
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(folder); }), testing::ExitedWithCode(1),
                "^Error: \\(ReadMesh\\) " + folder + " : cannot read: Is a directory\n$");

    // A missing file has no content to look at, so its extension picks the reader that reports it.
    // The capitals in .OBJ check that case does not matter.
    const std::string missing = testing::TempDir() + "torvane_no_such_mesh.OBJ";
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(missing); }), testing::ExitedWithCode(1),
                "^Error: \\(ReadOBJ\\) Cannot open file : " + missing + "\n$");
    const std::string missingPly = testing::TempDir() + "torvane_no_such_mesh.ply";
    EXPECT_EXIT(ExitAsAProgram([&] { formatstest::ReadPath(missingPly); }), testing::ExitedWithCode(1),
                "^Error: \\(ReadPly\\) Cannot open file : " + missingPly + "\n$");
}

// The child points its stdout at stderr, since EXPECT_EXIT matches stderr alone. That brings the
// report's first two lines under the pattern and pins that they come before the error.
TEST(ReadMeshDeathTest, MissingFilesReportAsTheirReaderWould)
{
    const std::string missing = testing::TempDir() + "torvane_no_such_mesh.stl";
    // The report and the message on one stream, in the order written.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ExitAsAProgram([&] { formatstest::ReadPath(missing); });
        },
        testing::ExitedWithCode(1),
        "^ReadSTL\nInput STL file : " + missing + "\nError: \\(ReadSTL\\) Cannot open file : " + missing + "\n$");
}

} // namespace
