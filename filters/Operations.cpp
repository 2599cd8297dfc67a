/*
 * Keeps one table of the mesh operations, from which names, keys, help texts and menu items are
 * drawn. An entry function fills each Operation with its texts, its parameters with their ranges,
 * and two function pointers, the fast and the plain path. A caller finds an operation by name, key
 * or menu item, starts from DefaultValues, and hands both to ApplyOperation, which calls the path
 * asked for. Values go by position: v[i] in a path function is parameters[i] of its entry, so the
 * two have to change together.
 */
#include "filters/Operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "filters/BilateralFilter.h"
#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"
#include "filters/MeanFilter.h"
#include "filters/MedianFilter.h"
#include "filters/MedianFilterPlain.h"
#include "filters/TaubinFilter.h"

namespace {

const float kOpen = std::numeric_limits<float>::infinity();
// Filter() copies these counts while Operations() builds its table, so a static initialiser in
// another file must not call Operations(): this vector might not be set up yet.
const std::vector<int> kMenuPasses = {20, 200};

// ---------------------------------------------------------------- the paths

OperationOutcome Noise(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    mesh->Noise(v[0].number);
    return {};
}

OperationOutcome NoiseEdge(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction edgeLength)
{
    OperationOutcome out;
    out.report = OperationReport::EdgeAmplitude;
    out.factor = v[0].number;
    // Measured before the vertices move, since the noise itself changes the edge lengths and the
    // outcome has to carry the mean that made the amplitude. With K = 0.5 and a mean edge of 0.02
    // the amplitude is 0.01.
    out.meanEdge = edgeLength(*mesh);
    out.amplitude = static_cast<float>(static_cast<double>(out.factor) * out.meanEdge);
    mesh->Noise(out.amplitude);
    return out;
}

OperationOutcome GaussianNoise(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction edgeLength)
{
    OperationOutcome out;
    out.report = OperationReport::GaussNoise;
    out.factor = v[0].number;
    out.meanEdge = edgeLength(*mesh);
    // Index 1 is "random" in the choices of GaussianNoiseEntry; reordering them there would swap
    // the meaning here.
    out.randomDirection = v[1].choice == 1;
    GaussNoise params;
    params.sigma = static_cast<float>(static_cast<double>(out.factor) * out.meanEdge);
    params.direction = out.randomDirection ? NoiseDirection::Random : NoiseDirection::Normal;
    params.fraction = v[2].number;
    // A separate flag rather than a special seed value, so that a given seed of 0 is told apart
    // from no seed.
    params.reseed = v[3].given;
    if (v[3].given) params.seed = v[3].seed;
    out.gauss = AddGaussNoise(mesh, params);
    return out;
}

OperationOutcome Median(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MedianFilter(mesh, false);
    return {};
}

OperationOutcome MedianPlain(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MedianFilterPlain(mesh, false);
    return {};
}

OperationOutcome Weighted(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MedianFilter(mesh, true);
    return {};
}

OperationOutcome WeightedPlain(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MedianFilterPlain(mesh, true);
    return {};
}

OperationOutcome Laplacian(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    LaplacianFilter(mesh, v[0].number);
    return {};
}

OperationOutcome LaplacianPlain(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    LaplacianFilterPlain(mesh, v[0].number);
    return {};
}

OperationOutcome Mean(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MeanFilter(mesh);
    return {};
}

OperationOutcome MeanPlain(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    MeanFilterPlain(mesh);
    return {};
}

OperationOutcome Taubin(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    // Lambda before mu, as TaubinEntry lists them; both are floats, so a swap would compile and
    // turn the signs of the two steps.
    TaubinFilter(mesh, v[0].number, v[1].number);
    return {};
}

OperationOutcome TaubinPlain(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    TaubinFilterPlain(mesh, v[0].number, v[1].number);
    return {};
}

OperationOutcome Bilateral(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    BilateralFilter(mesh, v[0].number);
    return {};
}

OperationOutcome BilateralPlain(CMeshAdjacent* mesh, const OperationValues& v, EdgeLengthFunction)
{
    BilateralFilterPlain(mesh, v[0].number);
    return {};
}

OperationOutcome Flip(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    mesh->FlipNormals();
    return {};
}

OperationOutcome Normalise(CMeshAdjacent* mesh, const OperationValues&, EdgeLengthFunction)
{
    mesh->Normalisation(1.0f);
    return {};
}

// ---------------------------------------------------------------- the entries
// One function per operation, listed in Operations() in the order of the
// usage. The ranges keep every value that the options took before they had
// ranges: amplitudes, edge factors and the Laplacian's lambda take any
// finite number. Taubin's lambda and mu keep to [0, 1] and [-1, 0], the
// side of each step the method takes (0 < lambda < -mu, Taubin 1995); the
// bilateral sigma_s to [0.01, 10]: it scales differences of unit normals,
// which are at most 2, and at 0 it would weigh nothing.

Parameter Number(const char* name, const char* flag, const char* metavar, float value, float min, float max)
{
    // Sets what FlagValue, DefaultValues and RangeText read; the wording is left to each entry. A
    // null flag means that the value follows the operation's own flag, which FlagValue grants to
    // the first parameter only.
    Parameter p;
    p.name = name;
    p.flag = flag;
    p.metavar = metavar;
    p.kind = ParameterKind::Number;
    p.defaultValue = value;
    p.min = min;
    p.max = max;
    return p;
}

// The common start of the operations that run in passes. inPasses gives the place after the flag
// to the count N, so a filter's parameters need flags of their own; menuPasses yields menu items
// only once the entry sets menuName as well.
Operation Filter(const char* name, const char* flag)
{
    Operation op;
    op.name = name;
    op.flag = flag;
    op.inPasses = true;
    op.menuPasses = kMenuPasses;
    return op;
}

Operation NoiseEntry()
{
    Operation op;
    op.name = "noise";
    op.key.character = 'b';
    op.viewerHelp = "bruiter le model";
    op.flag = "--noise";
    Parameter amplitude = Number("amplitude", nullptr, "AMP", kNoiseAmplitude, -kOpen, kOpen);
    amplitude.unit = "radii of the normalised mesh";
    amplitude.noun = "amplitude";
    amplitude.missing = "an amplitude";
    amplitude.viewerHeld = true;
    op.parameters = {amplitude};
    op.usage = "move every vertex along its normal by a random fraction\n"
               "of AMP, as the viewer's key {key} (same generator, same draws)";
    // One function on both paths: there is no separate plain version, so the OperationPath makes
    // no difference to this operation.
    op.fast = op.plain = Noise;
    return op;
}

Operation NoiseEdgeEntry()
{
    Operation op;
    op.name = "noise-edge";
    op.flag = "--noise-edge";
    Parameter factor = Number("factor", nullptr, "K", 0.0f, -kOpen, kOpen);
    factor.unit = "mean edge lengths";
    factor.noun = "factor";
    factor.missing = "a factor of the mean edge length";
    op.parameters = {factor};
    op.usage = "the same with AMP = K times the mean edge length of the\n"
               "working copy at that point (printed in the report)";
    op.fast = op.plain = NoiseEdge;
    return op;
}

Operation GaussianNoiseEntry()
{
    Operation op;
    op.name = "noise-gauss";
    op.key.character = 'g';
    // The accent is a Latin-1 byte. A hex escape takes in every hex digit after it and ends here
    // only because t is none; before a letter from a to f the literal would have to be split.
    op.viewerHelp = "bruit gaussien, sigma = {default} x longueur moyenne des ar\xEAtes";
    op.flag = "--noise-gauss";
    // Bounded below by 0, unlike the amplitude of --noise, because sigma is a spread. The default
    // 0.3 with a mean edge of 0.05 gives sigma = 0.015.
    Parameter factor = Number("factor", nullptr, "K", 0.3f, 0.0f, kOpen);
    factor.unit = "mean edge lengths";
    factor.noun = "factor";
    factor.missing = "a factor of the mean edge length";
    Parameter direction;
    direction.name = "direction";
    direction.flag = "--noise-dir";
    direction.metavar = "D";
    direction.kind = ParameterKind::Choice;
    direction.choices = {"normal", "random"};
    direction.help = "normal (along the vertex normal, the default) or random\n"
                     "(a uniformly random direction per vertex)";
    Parameter fraction = Number("fraction", "--impulsive", "F", 1.0f, 0.0f, 1.0f);
    fraction.unit = "of the points";
    fraction.noun = "fraction";
    fraction.missing = "a fraction";
    fraction.help = "move only a random fraction F (0 to 1) of the vertices";
    Parameter seed;
    seed.name = "seed";
    seed.flag = "--seed";
    seed.metavar = "S";
    seed.kind = ParameterKind::Seed;
    seed.missing = "a seed";
    seed.help = "restart the working copy's generator from seed S";
    // GaussianNoise reads these by position as v[0] to v[3], so a new parameter goes at the end,
    // or both change together.
    op.parameters = {factor, direction, fraction, seed};
    op.usage = "Gaussian noise: every vertex moves by a N(0, sigma) draw,\n"
               "sigma = K times the mean edge length of the working copy\n"
               "at that point; right after it, in any order:";
    op.fast = op.plain = GaussianNoise;
    return op;
}

Operation MedianEntry()
{
    Operation op = Filter("median", "--median");
    op.key.character = 'f';
    op.viewerHelp = "filtrer le model 'MEDIAN'";
    op.menuName = op.progressName = "Median Filter";
    op.series = op.passName = "median";
    op.usage = "N passes of the median filter of face normals (key {key})";
    op.fast = Median;
    op.plain = MedianPlain;
    return op;
}

Operation WeightedEntry()
{
    Operation op = Filter("weighted", "--weighted");
    op.key.character = 'w';
    op.viewerHelp = "filtrer le model 'MEDIAN' avec poids";
    op.menuName = "Median Filter Weight";
    op.progressName = "Median Filter with Weight";
    op.series = "weighted";
    op.passName = "weighted median";
    op.usage = "N passes of the weighted median filter (key {key})";
    op.fast = Weighted;
    op.plain = WeightedPlain;
    return op;
}

Operation LaplacianEntry()
{
    Operation op = Filter("laplacian", "--laplacian");
    op.key.character = 'l';
    op.viewerHelp = "filtrer le model 'LAPLACIAN'";
    op.menuName = op.progressName = "Laplacian Filter";
    op.series = "laplacian";
    op.passName = "Laplacian";
    // Taubin has a --lambda too, with a range of its own, so the flag has a meaning only together
    // with the operation before it.
    Parameter lambda = Number("lambda", "--lambda", "L", kLaplacianLambda, -kOpen, kOpen);
    lambda.missing = "a step fraction";
    lambda.help = "right after --laplacian N: its step fraction (default {default})";
    op.parameters = {lambda};
    op.usage = "N passes of uniform Laplacian smoothing (key {key})";
    op.fast = Laplacian;
    op.plain = LaplacianPlain;
    return op;
}

Operation MeanEntry()
{
    Operation op = Filter("mean", "--mean");
    op.key.character = 'm';
    op.viewerHelp = "filtrer le model 'MEAN'";
    op.menuName = op.progressName = "Mean Filter";
    op.menuGroup = 1;
    op.series = op.passName = "mean";
    op.usage = "N passes of the mean filter of face normals (key {key})";
    op.fast = Mean;
    op.plain = MeanPlain;
    return op;
}

Operation TaubinEntry()
{
    Operation op = Filter("taubin", "--taubin");
    op.key.character = 't';
    op.viewerHelp = "filtrer le model 'TAUBIN'";
    op.menuName = op.progressName = "Taubin Filter";
    op.menuGroup = 1;
    op.series = "taubin";
    op.passName = "Taubin";
    Parameter lambda = Number("lambda", "--lambda", "L", kTaubinLambda, 0.0f, 1.0f);
    lambda.noun = "step fraction";
    lambda.missing = "a step fraction";
    // ExpandText fills the fields in braces: {range} becomes "from 0 to 1" here and "from -1 to 0"
    // for mu, so the help follows a change of the bounds.
    lambda.help = "its shrinking step fraction, {range} (default {default})";
    Parameter mu = Number("mu", "--mu", "M", kTaubinMu, -1.0f, 0.0f);
    mu.noun = "step fraction";
    mu.missing = "a step fraction";
    mu.help = "its inflating step fraction, {range} (default {default})";
    op.parameters = {lambda, mu};
    op.usage = "N passes of Taubin's lambda|mu smoothing, a Laplacian step\n"
               "by lambda then one by mu (key {key}); right after it, in\n"
               "any order:";
    op.fast = Taubin;
    op.plain = TaubinPlain;
    return op;
}

Operation BilateralEntry()
{
    Operation op = Filter("bilateral", "--bilateral");
    op.key.character = 'n';
    op.viewerHelp = "filtrer le model 'BILATERAL'";
    op.menuName = op.progressName = "Bilateral Filter";
    op.menuGroup = 1;
    op.series = op.passName = "bilateral";
    Parameter sigma = Number("sigma_s", "--sigma-s", "S", kBilateralSigmaS, 0.01f, 10.0f);
    sigma.noun = "spread";
    sigma.missing = "a spread of normal differences";
    sigma.help = "right after --bilateral N: sigma_s, the spread of the\n"
                 "weight on normal differences, {range}\n"
                 "(default {default})";
    op.parameters = {sigma};
    op.usage = "N passes of bilateral filtering of face normals (key {key})";
    op.fast = Bilateral;
    op.plain = BilateralPlain;
    return op;
}

Operation FlipEntry()
{
    Operation op;
    op.name = "flip";
    op.key.functionKey = 4;
    op.keyOnBothMeshes = true;
    op.viewerHelp = "flip normales";
    op.flag = "--flip";
    op.usage = "negate every face and vertex normal";
    op.fast = op.plain = Flip;
    return op;
}

Operation NormaliseEntry()
{
    Operation op;
    op.name = "normalise";
    op.key.functionKey = 5;
    op.viewerHelp = "Normaliser (Rayon = 1)";
    op.flag = "--normalise";
    op.usage = "centre and scale the working copy to radius 1 again";
    op.fast = op.plain = Normalise;
    return op;
}

} // namespace

// The character wins where both are set, and an operation without a key gives an empty name.
// Function key 4 gives "F4".
std::string ViewerKey::Name() const
{
    if (character != 0) return std::string(1, character);
    if (functionKey != 0) return "F" + std::to_string(functionKey);
    return std::string();
}

// The parameter whose value stands right behind the operation's flag, as AMP in --noise AMP. Null
// where the pass count stands there instead, or where the first parameter has its own flag. The
// pointer leads into op.parameters and is good only while that vector stays unchanged.
const Parameter* Operation::FlagValue() const
{
    if (inPasses || parameters.empty() || parameters[0].flag != nullptr) return nullptr;
    return &parameters[0];
}

std::string Operation::Synopsis() const
{
    std::string s = flag;
    if (inPasses) s += " N";
    else if (const Parameter* p = FlagValue()) s += std::string(" ") + p->metavar;
    return s;
}

// Built at the first call and constant from then on, so pointers to its entries stay good; the
// lookups and the menu rely on that. The order also breaks ties in the menu.
const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> table = {
        NoiseEntry(), NoiseEdgeEntry(), GaussianNoiseEntry(), MedianEntry(), WeightedEntry(), LaplacianEntry(),
        MeanEntry(),  TaubinEntry(),    BilateralEntry(),     FlipEntry(),   NormaliseEntry(),
    };
    return table;
}

// An exact, case-sensitive match with the name, not the flag: "noise-gauss" is found,
// "--noise-gauss" gives null.
const Operation* FindOperation(const std::string& name)
{
    for (const Operation& op : Operations())
        if (name == op.name) return &op;
    return nullptr;
}

const Operation* OperationForCharacter(char key)
{
    // 0 stands for no key, so without this test an operation that has no character would match.
    if (key == 0) return nullptr;
    for (const Operation& op : Operations())
        if (op.key.character == key) return &op;
    return nullptr;
}

const Operation* OperationForFunctionKey(int n)
{
    if (n == 0) return nullptr;
    for (const Operation& op : Operations())
        if (op.key.functionKey == n) return &op;
    return nullptr;
}

// The values to start from before the caller puts in its own, each at the index of its parameter.
// Seeds have no default and are passed over; a choice's default is an index held in the float
// defaultValue, hence the cast.
OperationValues DefaultValues(const Operation& op)
{
    OperationValues values{};
    for (size_t i = 0; i < op.parameters.size() && i < values.size(); ++i) {
        const Parameter& p = op.parameters[i];
        if (p.kind == ParameterKind::Number) values[i].number = p.defaultValue;
        if (p.kind == ParameterKind::Choice) values[i].choice = static_cast<int>(p.defaultValue);
    }
    return values;
}

// Runs the operation once: no pass count reaches this function, so N passes take N calls. The
// values go on without a check against min and max, so the caller has to keep to the ranges.
OperationOutcome ApplyOperation(CMeshAdjacent* mesh, const Operation& op, const OperationValues& values,
                                OperationPath path, EdgeLengthFunction edgeLength)
{
    const OperationFunction f = path == OperationPath::Plain ? op.plain : op.fast;
    return f(mesh, values, edgeLength);
}

const std::vector<MenuItem>& OperationMenu()
{
    static const std::vector<MenuItem> menu = [] {
        std::vector<MenuItem> items;
        for (const Operation& op : Operations()) {
            if (!op.menuName) continue;
            for (int passes : op.menuPasses) {
                const std::string n = std::to_string(passes);
                // The brackets matter: menuName + " " alone would add two pointers, which does not
                // compile. Twenty passes of the median give the progress text "Computing Median
                // Filter (20 iterations)".
                items.push_back({&op, passes, op.menuName + (" " + n) + " it\xE9rations",
                                 "Computing " + std::string(op.progressName) + " (" + n + " iterations)"});
            }
        }
        // Stable, so that operations equal in group and passes keep the table's order: in group 1
        // mean, Taubin and bilateral at 20 passes, then the same three at 200.
        std::stable_sort(items.begin(), items.end(), [](const MenuItem& a, const MenuItem& b) {
            if (a.op->menuGroup != b.op->menuGroup) return a.op->menuGroup < b.op->menuGroup;
            return a.passes < b.passes;
        });
        return items;
    }();
    return menu;
}

std::string FormatValue(float v)
{
    // %g keeps six significant digits, so 0.3f, about 0.300000012 as a double, prints as 0.3. The
    // longest results, such as -3.40282e+38, take 12 characters, well within the 32.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string RangeText(const Parameter& p)
{
    switch (p.kind) {
    case ParameterKind::Seed: return "from 0 to 18446744073709551615";
    case ParameterKind::Choice: {
        std::string words;
        for (size_t i = 0; i < p.choices.size(); ++i) {
            if (i > 0) words += i + 1 == p.choices.size() ? " or " : ", ";
            words += std::string("'") + p.choices[i] + "'";
        }
        return words;
    }
    case ParameterKind::Number: break;
    }
    // An infinite bound is left out of the text: the noise-gauss factor, from 0 to kOpen, gives
    // "from 0 up", while --impulsive gives "from 0 to 1".
    const bool low = std::isfinite(p.min), high = std::isfinite(p.max);
    if (low && high) return "from " + FormatValue(p.min) + " to " + FormatValue(p.max);
    if (low) return "from " + FormatValue(p.min) + " up";
    if (high) return "up to " + FormatValue(p.max);
    return "any finite number";
}

std::string ExpandText(const char* text, const Operation& op, const Parameter* p, const char* keyQuote)
{
    std::string out = text;
    auto replace = [&out](const std::string& field, const std::string& by) {
        // The search goes on behind the text just put in, so a replacement that itself held the
        // field's name could not loop forever.
        for (size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + by.size()))
            out.replace(at, field.size(), by);
    };
    replace("{key}", keyQuote + op.key.Name() + keyQuote);
    // Without a parameter, {default} and {range} stay in the text as they are, so a text that uses
    // them has to come with its parameter.
    if (p) {
        const bool choice = p->kind == ParameterKind::Choice;
        const size_t word = static_cast<size_t>(p->defaultValue);
        const std::string value = !choice ? FormatValue(p->defaultValue) : word < p->choices.size() ? p->choices[word] : "";
        replace("{default}", value);
        replace("{range}", RangeText(*p));
    }
    return out;
}
