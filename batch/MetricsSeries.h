#ifndef TORVANE_BATCH_METRICSSERIES_H
#define TORVANE_BATCH_METRICSSERIES_H

#include <cstdio>
#include <string>

#include "measure/MeshMetrics.h"

// A curve of the metrics over a run: one record per sampled state, each with
// the pass number of the whole run (the filter passes of every step counted
// in order from 1; 0 before the first), the operation of that pass and every
// metric of ForEachMetric.
//
//   Csv    a header line "pass,operation,<keys>", then one line per record;
//          a figure without a value is an empty field
//   Json   one JSON object per line: {"pass":P,"operation":"...",<metrics>}
enum class SeriesFormat { Csv, Json };

// Json for a name that ends in ".jsonl", Csv otherwise.
SeriesFormat SeriesFormatFor(const std::string& path);

std::string FormatSeriesHeader(SeriesFormat format);  // empty for Json
std::string FormatSeriesRecord(SeriesFormat format, long long pass, const char* operation,
                               const MeshMetrics& m);

// Writes the records of one run to a stream, comparing each state with the
// original. Record returns false when the working copy cannot be compared
// (see CompareMeshes) or the stream failed.
class MetricsSeries {
public:
    MetricsSeries(const CMesh& original, SeriesFormat format, FILE* out);
    bool Record(const CMesh& working, long long pass, const char* operation);

private:
    MeshComparer comparer_;
    SeriesFormat format_;
    FILE* out_;
    bool headerDone_ = false;
};

#endif
