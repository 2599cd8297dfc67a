/*
 * Checks the exact text that the JSON and table formatters make of one set of metrics. Both tests
 * start from the same filled sample, compare or search the formatted string, and put NaN into
 * chosen fields to see how a figure without a value is written.
 */
#include "measure/GroundTruthMetrics.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

GroundTruthMetrics Sample()
{
    GroundTruthMetrics m;
    double v = 1.0;
    // Every figure its own value (0.5, 0.75, 1, ...), so that a key written
    // with another field's value shows.
    m.facesCompared = 6912;
    m.facesDegenerate = 3;
    m.featureFaces = 1000;
    m.flippedFaces = 2;
    // The fields stand in the order of the JSON keys, so the values rise by 0.25 along the output:
    // the first is 2 / 4 = 0.5, the eighteenth 19 / 4 = 4.75. A field put in between shifts the
    // later ones and the strings expected below.
    for (double* f : {&m.eaMeanDeg, &m.eaRmsDeg, &m.eaAreaWeightedDeg, &m.eaMedianDeg, &m.eaMaxDeg,
                      &m.facesOver10Deg, &m.facesOver30Deg, &m.eaFeatureMeanDeg, &m.eaSmoothMeanDeg,
                      &m.meanEdgeLength, &m.bboxDiagonal, &m.ev, &m.evLe, &m.meanDistance, &m.meanDistanceLe,
                      &m.hausdorff, &m.hausdorffLe, &m.hausdorffDiag})
        *f = (v += 1.0) / 4;
    return m;
}

TEST(GroundTruthMetrics, JsonKeysInOrderNullForNone)
{
    GroundTruthMetrics m = Sample();
    EXPECT_EQ(FormatGroundTruthJson(m),
              "{\"faces_compared\":6912,\"faces_degenerate\":3,\"feature_faces\":1000,\"flipped_faces\":2,"
              "\"ea_mean_deg\":0.5,\"ea_rms_deg\":0.75,\"ea_area_weighted_deg\":1,\"ea_median_deg\":1.25,"
              "\"ea_max_deg\":1.5,\"faces_over_10deg\":1.75,\"faces_over_30deg\":2,\"ea_feature_mean_deg\":2.25,"
              "\"ea_smooth_mean_deg\":2.5,\"mean_edge_length\":2.75,\"bbox_diagonal\":3,\"ev\":3.25,"
              "\"ev_le\":3.5,\"mean_distance\":3.75,\"mean_distance_le\":4,\"hausdorff\":4.25,"
              "\"hausdorff_le\":4.5,\"hausdorff_diag\":4.75}");
    m.facesCompared = std::nan("");
    m.ev = std::nan("");
    // 0.1 has no exact binary form; the comma searched for after it rules out extra digits such as
    // 0.10000000000000001.
    m.hausdorff = 0.1;
    const std::string json = FormatGroundTruthJson(m);
    EXPECT_NE(json.find("{\"faces_compared\":null,"), std::string::npos);
    EXPECT_NE(json.find(",\"ev\":null,"), std::string::npos);
    EXPECT_NE(json.find(",\"hausdorff\":0.1,"), std::string::npos);
}

TEST(GroundTruthMetrics, TableForPeople)
{
    GroundTruthMetrics m = Sample();
    m.eaFeatureMeanDeg = std::nan("");
    m.facesCompared = std::nan("");
    const std::string table = FormatGroundTruthTable(m);
    EXPECT_EQ(table.back(), '\n');
    // Shares are kept as fractions and shown as percentages, so 1.75 reads 175.0000 %. The newline
    // right after n/a shows that the unit is dropped too.
    for (const char* line : {"  faces compared          : n/a\n", "  feature faces (GT)      : 1000\n",
                             "  normal angle, mean      : 0.500000 deg\n", "  faces over 10 deg       : 175.0000 %\n",
                             "  normal angle, features  : n/a\n",
                             "  Ev                      : 3.250000e+00  (3.5000 l_e)\n",
                             "  Hausdorff distance      : 4.250000e+00  (4.5000 l_e, 4.7500e+00 of the diagonal)\n"})
        EXPECT_NE(table.find(line), std::string::npos) << line << table;
}

} // namespace
