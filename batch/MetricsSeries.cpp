/*
 * Writes metrics as CSV lines or JSON lines, one record for each state handed to Record. Record
 * compares the state with the original, formats the result and writes it, preceded the first time
 * by the header. Header and records walk ForEachMetric, which keeps columns and values aligned.
 */
#include "batch/MetricsSeries.h"

SeriesFormat SeriesFormatFor(const std::string& path)
{
    const std::string tail = ".jsonl";
    // The size test must come first: for a name shorter than the tail the unsigned subtraction
    // would wrap around.
    const bool json = path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    return json ? SeriesFormat::Json : SeriesFormat::Csv;
}

std::string FormatSeriesHeader(SeriesFormat format)
{
    if (format == SeriesFormat::Json) return "";
    std::string out = "pass,operation";
    ForEachMetric(MeshMetrics(), [&out](const char* key, double, bool) { out += std::string(",") + key; });
    return out + "\n";
}

std::string FormatSeriesRecord(SeriesFormat format, long long pass, const char* operation, const MeshMetrics& m)
{
    if (format == SeriesFormat::Json) {
        // The metrics' own object, with the two fields in front.
        const std::string metrics = FormatMetricsJson(m);
        // substr(1) drops the metrics' opening brace; their closing brace and line end complete
        // the joined object.
        return "{\"pass\":" + std::to_string(pass) + ",\"operation\":\"" + operation + "\"," +
               metrics.substr(1);
    }
    std::string out = std::to_string(pass) + "," + operation;
    ForEachMetric(m, [&out](const char*, double value, bool isCount) {
        out += ",";
        if (isCount) out += std::to_string(static_cast<long long>(value));
        else {
            const std::string number = MetricNumber(value);
            if (number != "null") out += number;
        }
    });
    return out + "\n";
}

MetricsSeries::MetricsSeries(const CMesh& original, SeriesFormat format, FILE* out)
    : comparer_(original), format_(format), out_(out)
{
}

bool MetricsSeries::Record(const CMesh& working, long long pass, const char* operation)
{
    MeshMetrics m;
    if (!comparer_.Compare(working, &m)) return false;
    // The header waits for the first successful comparison, so a refused mesh leaves the stream
    // untouched.
    std::string text = headerDone_ ? "" : FormatSeriesHeader(format_);
    headerDone_ = true;
    text += FormatSeriesRecord(format_, pass, operation, m);
    return std::fwrite(text.data(), 1, text.size(), out_) == text.size();
}
