#ifndef TORVANE_BATCH_METRICSSERIES_H
#define TORVANE_BATCH_METRICSSERIES_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "measure/MeshMetrics.h"

// A curve of the metrics over a run: one record per sampled state, each with
// the pass number of the whole run (the filter passes of every step counted
// in order from 1; 0 before the first), the operation of that pass and every
// metric of ForEachMetric.
//
//   Csv    a header line "pass,operation,<keys>", then one line per record;
//          a figure without a value is an empty field
//   Json   one JSON object per line: {"pass":P,"operation":"...",<metrics>}
//
// Records may carry further fields after the metrics (the ground-truth
// measures, as "gt_" + key): the same keys in the same order in every record.
enum class SeriesFormat { Csv, Json };

struct SeriesField {
    std::string key;
    double value;  // NaN: no value
    bool isCount;
};

// Json for a name that ends in ".jsonl", Csv otherwise.
SeriesFormat SeriesFormatFor(const std::string& path);

std::string FormatSeriesHeader(SeriesFormat format, const std::vector<SeriesField>& extra = {});  // empty for Json
std::string FormatSeriesRecord(SeriesFormat format, long long pass, const char* operation,
                               const MeshMetrics& m, const std::vector<SeriesField>& extra = {});

// Fills the further fields of the working copy's record; false when they
// cannot be had.
using SeriesExtra = std::function<bool(const CMesh& working, std::vector<SeriesField>* fields)>;

// Writes the records of one run to a stream, comparing each state with the
// original. Record returns false when the working copy cannot be compared
// (see CompareMeshes) or the stream failed.
class MetricsSeries {
public:
    MetricsSeries(const CMesh& original, SeriesFormat format, FILE* out, SeriesExtra extra = nullptr);
    bool Record(const CMesh& working, long long pass, const char* operation);

private:
    MeshComparer comparer_;
    SeriesExtra extra_;
    SeriesFormat format_;
    FILE* out_;
    bool headerDone_ = false;
};

#endif
