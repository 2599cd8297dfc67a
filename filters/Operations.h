#ifndef TORVANE_FILTERS_OPERATIONS_H
#define TORVANE_FILTERS_OPERATIONS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/GaussNoise.h"
#include "mesh/MeshAdjacent.h"

// The viewer's noise amplitude at start, which its '+' and '-' keys step.
constexpr float kNoiseAmplitude = 0.02f;
// The Laplacian's step fraction: the viewer's keys and menu pass it,
// torvane-batch by default.
constexpr float kLaplacianLambda = 0.1f;

// The operations that the viewer's keys and menu and torvane-batch apply to a
// working copy, each declared once in one table (Operations()): its name, its
// viewer key, help line and menu entries, its batch flag and parameters (with
// defaults, ranges and help), its labels, and the two functions that carry it
// out, the fast one and the plain one. The viewer's keys, menu and --help,
// torvane-batch's operation options, usage, dispatch and series labels, and
// the README's table of operations are all made from it: a new filter is one
// entry here beside its own files. Both programs apply an operation through
// ApplyOperation, so the same operation gives the same mesh, bit for bit, in
// each.

enum class ParameterKind {
    Number,  // a finite float from min to max, both included
    Choice,  // one of the words in choices, held as its index
    Seed,    // a whole number from 0 to 2^64 - 1
};

struct Parameter {
    const char* name = "";  // "lambda"
    // The batch flag that sets it, given right after its operation's flag
    // ("--lambda"); nullptr for the value of the operation's flag itself.
    const char* flag = nullptr;
    const char* metavar = "";  // "L", as the usage shows the value
    ParameterKind kind = ParameterKind::Number;
    float defaultValue = 0.0f;  // Number; Choice: the index of the default word
    // Number: an infinite end leaves that side open (the value is still
    // finite). Every default lies in its range.
    float min = 0.0f;
    float max = 0.0f;
    const char* unit = "";  // what the value counts in, "" for a pure number
    // Number: what the value is, for the message on a bad value: "a finite
    // <noun>", "a finite <noun> from 0 up", "a <noun> from 0 to 1".
    const char* noun = "number";
    // What the flag needs, said when its value is missing ("a step
    // fraction"); a Choice says its words.
    const char* missing = "";
    // The usage text of the flag, lines parted by '\n', with the fields of
    // ExpandText; nullptr for the value of the operation's own flag (its
    // operation's usage tells it).
    const char* help = nullptr;
    std::vector<const char*> choices;  // Choice: the words, in index order
    // The viewer holds this value in its own state (the noise amplitude,
    // which its '+' and '-' keys step) and its key passes that, not the default.
    bool viewerHeld = false;
};

// A parameter's value as given; ParameterValue() for the ones not given.
struct ParameterValue {
    float number = 0.0f;  // Number
    int choice = 0;       // Choice: the index of its word
    uint64_t seed = 0;    // Seed
    bool given = false;   // set by the caller, not left at its default
};

// The most parameters an operation has; values in the order of its
// parameters, the rest unused.
constexpr int kMaxParameters = 4;
using OperationValues = std::array<ParameterValue, kMaxParameters>;

enum class OperationPath {
    Fast,   // what the programs run
    Plain,  // the formula as written, to read first and to check the fast one by
};

// The mean edge length l_e of a mesh (measure/EdgeLength.h MeanEdgeLength),
// which noise stated in edge lengths needs: this layer is below the measures,
// so the caller passes it.
using EdgeLengthFunction = double (*)(const CMesh& mesh);

// What one application reports, for the batch's lines.
enum class OperationReport {
    None,
    EdgeAmplitude,  // noise of amplitude factor x l_e
    GaussNoise,     // Gaussian noise of sigma = factor x l_e
};

struct OperationOutcome {
    OperationReport report = OperationReport::None;
    float factor = 0.0f;     // the K given, in mean edge lengths
    double meanEdge = 0.0;   // l_e measured before the noise
    float amplitude = 0.0f;  // EdgeAmplitude: float(K l_e), as applied
    bool randomDirection = false;  // GaussNoise: drawn in random directions
    GaussNoiseReport gauss;        // GaussNoise: what AddGaussNoise said
};

using OperationFunction = OperationOutcome (*)(CMeshAdjacent* mesh, const OperationValues& values,
                                               EdgeLengthFunction edgeLength);

// A key of the viewer: a character, a function key F1..F12, or none.
struct ViewerKey {
    char character = 0;
    int functionKey = 0;  // n for Fn

    bool Assigned() const { return character != 0 || functionKey != 0; }
    // "f", "F4"; "" when none.
    std::string Name() const;
};

struct Operation {
    const char* name = "";  // "median"
    ViewerKey key;
    // The key applies it to the loaded mesh as well as the working copy (F4:
    // both keep facing the same way).
    bool keyOnBothMeshes = false;
    // The viewer's help line after "'f' : ", Latin-1; nullptr without a key.
    const char* viewerHelp = nullptr;
    // Menu entries, one for each count of menuPasses, shown as "<menuName>
    // 20 it\xE9rations" and, while they run, "Computing <progressName> (20
    // iterations) 7/20". menuGroup orders the menu: see OperationMenu.
    const char* menuName = nullptr;
    const char* progressName = nullptr;
    int menuGroup = 0;
    std::vector<int> menuPasses;
    const char* flag = "";  // "--median"
    // Runs in passes: the flag's value is the pass count N. Otherwise the
    // flag's value is the first parameter when that has no flag of its own,
    // and the flag takes no value when the operation has no such parameter.
    bool inPasses = false;
    std::vector<Parameter> parameters;
    const char* series = nullptr;    // in a series' operation column: "weighted"
    const char* passName = nullptr;  // in the batch's progress line: "weighted median"
    // The usage text of the flag, lines parted by '\n', with the fields of
    // ExpandText.
    const char* usage = "";
    OperationFunction fast = nullptr;
    OperationFunction plain = nullptr;

    // The parameter that the flag's own value sets, or nullptr.
    const Parameter* FlagValue() const;
    // "--laplacian N", "--noise AMP", "--flip".
    std::string Synopsis() const;
};

// The table, in the order of torvane-batch's usage and the README's rows.
// Names, flags and keys are unique; no key is one the viewer keeps for itself.
const std::vector<Operation>& Operations();
// By name, by character key, by function key number; nullptr when none.
const Operation* FindOperation(const std::string& name);
const Operation* OperationForCharacter(char key);
const Operation* OperationForFunctionKey(int n);

// The values of an operation's parameters when none is given: the defaults,
// given false.
OperationValues DefaultValues(const Operation& op);

// One application of op to *mesh with values (one pass of a filter), by the
// path chosen: the fast and the plain path give the same bits. edgeLength
// must not be null; only the operations stated in mean edge lengths call it,
// once, before they change the mesh. Every operation leaves a mesh without
// arrays as it is.
OperationOutcome ApplyOperation(CMeshAdjacent* mesh, const Operation& op, const OperationValues& values,
                                OperationPath path, EdgeLengthFunction edgeLength);

// One entry of the viewer's pop-up menu.
struct MenuItem {
    const Operation* op;
    int passes;
    std::string label;     // Latin-1, as shown
    std::string progress;  // "Computing Median Filter (20 iterations)"
};

// The menu's run entries, top to bottom: by menuGroup, then by passes, then
// in table order (20-pass entries of the group first). A position in this
// list is the entry's menu id.
const std::vector<MenuItem>& OperationMenu();

// A float as the texts show it: printf's %g.
std::string FormatValue(float v);
// A Number's range: "from 0 to 1", "from 0 up", "up to 1", or "any finite
// number"; a Seed's "from 0 to 18446744073709551615"; a Choice's words,
// "'normal' or 'random'".
std::string RangeText(const Parameter& p);
// text with "{key}" replaced by op's key name between two keyQuote strings,
// and "{default}" and "{range}" by parameter p's default (its word for a
// Choice) and RangeText (p may be null when text has neither).
std::string ExpandText(const char* text, const Operation& op, const Parameter* p, const char* keyQuote);

#endif
