/*
 * Turns a filled GroundTruthMetrics into text, either a JSON object or a table with one row per
 * figure. The JSON takes its keys and their order from ForEachGroundTruthMetric, while the table
 * names its rows by hand, so a new figure needs its own row here.
 */
#include "measure/GroundTruthMetrics.h"

#include <cmath>
#include <cstdio>

#include "measure/MeshMetrics.h"

namespace {

// format must consume exactly one double and may carry the unit.
void Line(std::string& out, const char* label, const char* format, double v, const char* note = "")
{
    char value[96];
    // NaN is caught before formatting, so a figure that does not exist reads n/a with no unit
    // after it.
    if (std::isnan(v)) std::snprintf(value, sizeof value, "n/a");
    else std::snprintf(value, sizeof value, format, v);
    // Value and note hold at most 95 characters each, so the newline still fits with labels up to
    // 60.
    char buf[256];
    std::snprintf(buf, sizeof buf, "  %-24s: %s%s\n", label, value, note);
    out += buf;
}

// A distance with its multiples of l_e (and of the diagonal).
void Distance(std::string& out, const char* label, double v, double le, double diag = NAN)
{
    char note[96] = "";
    // A NaN diag, the default, leaves only the l_e multiple: le = 0.5 gives "(0.5000 l_e)".
    if (!std::isnan(le) && !std::isnan(diag))
        std::snprintf(note, sizeof note, "  (%.4f l_e, %.4e of the diagonal)", le, diag);
    else if (!std::isnan(le))
        std::snprintf(note, sizeof note, "  (%.4f l_e)", le);
    Line(out, label, "%.6e", v, std::isnan(v) ? "" : note);
}

} // namespace

std::string FormatGroundTruthJson(const GroundTruthMetrics& m)
{
    std::string out = "{";
    ForEachGroundTruthMetric(m, [&out](const char* key, double value, bool isCount) {
        // Only the brace is there before the first pair, so that one gets no comma.
        if (out.size() > 1) out += ",";
        out += std::string("\"") + key + "\":";
        // Converting NaN or infinity to an integer is undefined, so such counts go to
        // MetricNumber.
        if (isCount && std::isfinite(value)) out += std::to_string(static_cast<long long>(value));
        else out += MetricNumber(value);
    });
    out += "}";
    return out;
}

std::string FormatGroundTruthTable(const GroundTruthMetrics& m)
{
    std::string out = "Metrics, result against the ground truth\n";
    Line(out, "faces compared", "%.0f", m.facesCompared);
    Line(out, "faces degenerate", "%.0f", m.facesDegenerate);
    Line(out, "feature faces (GT)", "%.0f", m.featureFaces);
    Line(out, "flipped faces", "%.0f", m.flippedFaces);
    Line(out, "normal angle, mean", "%.6f deg", m.eaMeanDeg);
    Line(out, "normal angle, RMS", "%.6f deg", m.eaRmsDeg);
    Line(out, "normal angle, by area", "%.6f deg", m.eaAreaWeightedDeg);
    Line(out, "normal angle, median", "%.6f deg", m.eaMedianDeg);
    Line(out, "normal angle, max", "%.6f deg", m.eaMaxDeg);
    // Held as a fraction: 0.25 prints as 25.0000 %, and NaN stays NaN.
    Line(out, "faces over 10 deg", "%.4f %%", m.facesOver10Deg * 100.0);
    Line(out, "faces over 30 deg", "%.4f %%", m.facesOver30Deg * 100.0);
    Line(out, "normal angle, features", "%.6f deg", m.eaFeatureMeanDeg);
    Line(out, "normal angle, smooth", "%.6f deg", m.eaSmoothMeanDeg);
    Line(out, "mean edge length (GT)", "%.6e", m.meanEdgeLength);
    Line(out, "box diagonal (GT)", "%.6e", m.bboxDiagonal);
    Distance(out, "Ev", m.ev, m.evLe);
    Distance(out, "mean distance", m.meanDistance, m.meanDistanceLe);
    Distance(out, "Hausdorff distance", m.hausdorff, m.hausdorffLe, m.hausdorffDiag);
    return out;
}
