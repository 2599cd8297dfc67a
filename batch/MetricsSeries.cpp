/*
 * Turns each sampled state of a run into one CSV line or JSON object and appends it to a stream.
 * Record compares the mesh, gathers the extra fields, then formats and writes. The header waits
 * for the first record because its columns need the extra keys. Header and CSV rows both walk
 * ForEachMetric, which keeps their columns aligned.
 */
#include "batch/MetricsSeries.h"

#include <utility>

SeriesFormat SeriesFormatFor(const std::string& path)
{
    const std::string tail = ".jsonl";
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the tail, such as "a.csv".
    const bool json = path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    return json ? SeriesFormat::Json : SeriesFormat::Csv;
}

namespace {

// A count or a figure as CSV writes it: a figure without a value is empty.
std::string CsvValue(double value, bool isCount)
{
    // NaN differs from itself, so it skips the integer cast, which is undefined for it.
    const std::string number = isCount && value == value ? std::to_string(static_cast<long long>(value))
                                                         : MetricNumber(value);
    return number == "null" ? "" : number;
}

std::string JsonValue(double value, bool isCount)
{
    return isCount && value == value ? std::to_string(static_cast<long long>(value)) : MetricNumber(value);
}

} // namespace

std::string FormatSeriesHeader(SeriesFormat format, const std::vector<SeriesField>& extra)
{
    if (format == SeriesFormat::Json) return "";
    std::string out = "pass,operation";
    // A default object will do, since only the keys are used.
    ForEachMetric(MeshMetrics(), [&out](const char* key, double, bool) { out += std::string(",") + key; });
    for (const SeriesField& f : extra) out += "," + f.key;
    return out + "\n";
}

std::string FormatSeriesRecord(SeriesFormat format, long long pass, const char* operation, const MeshMetrics& m,
                               const std::vector<SeriesField>& extra)
{
    if (format == SeriesFormat::Json) {
        // The metrics' own object, with the two fields in front.
        std::string metrics = FormatMetricsJson(m);
        std::string more;
        for (const SeriesField& f : extra) more += ",\"" + f.key + "\":" + JsonValue(f.value, f.isCount);
        // Extra fields go before the last brace, which keeps the line end: {"a":1} with b = 2
        // becomes {"a":1,"b":2}.
        const std::size_t close = metrics.rfind('}');
        metrics.insert(close, more);
        // substr(1) drops the object's own opening brace, as the new prefix supplies one.
        return "{\"pass\":" + std::to_string(pass) + ",\"operation\":\"" + operation + "\"," +
               metrics.substr(1);
    }
    std::string out = std::to_string(pass) + "," + operation;
    ForEachMetric(m, [&out](const char*, double value, bool isCount) { out += "," + CsvValue(value, isCount); });
    for (const SeriesField& f : extra) out += "," + CsvValue(f.value, f.isCount);
    return out + "\n";
}

MetricsSeries::MetricsSeries(const CMesh& original, SeriesFormat format, FILE* out, SeriesExtra extra)
    : comparer_(original), extra_(std::move(extra)), format_(format), out_(out)
{
}

bool MetricsSeries::Record(const CMesh& working, long long pass, const char* operation)
{
    MeshMetrics m;
    // Both early returns come before headerDone_ is set, so a refused state writes nothing and the
    // header is still due.
    if (!comparer_.Compare(working, &m)) return false;
    std::vector<SeriesField> fields;
    if (extra_ && !extra_(working, &fields)) return false;
    std::string text = headerDone_ ? "" : FormatSeriesHeader(format_, fields);
    headerDone_ = true;
    text += FormatSeriesRecord(format_, pass, operation, m, fields);
    // The stream may buffer, so true means the bytes were accepted, not that they reached the
    // disk.
    return std::fwrite(text.data(), 1, text.size(), out_) == text.size();
}
