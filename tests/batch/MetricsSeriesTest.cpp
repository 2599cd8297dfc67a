// --series: the metrics after every K passes of the whole run.
#include "batch/MetricsSeries.h"

#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::ReadFile;
using batchtest::RunBatch;
using batchtest::RunResult;

// The newline that ends a record starts no further entry, so the result's size is the number of
// records. Empty text gives an empty vector, and a caller that takes [0] needs text with a line in
// it.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Cuts at each comma and knows no quoting, so it fits records whose values hold no commas.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields nothing after a trailing comma: "3,median," would give two fields. The empty
    // third one is added here, so a NaN in the last column still counts and the sizes match the
    // header's.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

TEST(MetricsSeries, RecordsInBothFormats)
{
    EXPECT_EQ(SeriesFormatFor("run.jsonl"), SeriesFormat::Json);
    EXPECT_EQ(SeriesFormatFor("run.csv"), SeriesFormat::Csv);
    // Without its dot, "jsonl" is a plain name and not an extension, and falls to CSV.
    EXPECT_EQ(SeriesFormatFor("jsonl"), SeriesFormat::Csv);

    MeshMetrics m;
    m.vertices = 4;
    m.faces = 2;
    m.facesCompared = 2;
    m.normalAngleMeanDeg = 0.5;
    // The volume change is the last metric, so its NaN puts the empty field at the very end of the
    // CSV record, where a splitter loses it most easily.
    m.volumeChange = std::numeric_limits<double>::quiet_NaN();
    // substr(1) drops the opening brace of the metrics object: a JSON record is that same object,
    // newline included, with pass and operation put in front.
    EXPECT_EQ(FormatSeriesRecord(SeriesFormat::Json, 7, "median", m),
              "{\"pass\":7,\"operation\":\"median\"," + FormatMetricsJson(m).substr(1));

    // The CSV columns are the JSON keys in their order; NaN is an empty field.
    const std::vector<std::string> header = Fields(Lines(FormatSeriesHeader(SeriesFormat::Csv))[0]);
    const std::vector<std::string> record = Fields(Lines(FormatSeriesRecord(SeriesFormat::Csv, 7, "median", m))[0]);
    ASSERT_EQ(header.size(), record.size());
    const std::string json = FormatMetricsJson(m);
    size_t at = 0;
    // Columns 0 and 1 are pass and operation, which the metrics JSON lacks. Each search starts
    // where the previous key was found, so a column out of the JSON's order ends in npos even
    // though its key exists.
    for (size_t i = 2; i < header.size(); ++i) {
        const size_t key = json.find("\"" + header[i] + "\":", at);
        ASSERT_NE(key, std::string::npos) << header[i];
        at = key;
    }
    EXPECT_EQ(header[0], "pass");
    EXPECT_EQ(record[0], "7");
    EXPECT_EQ(record[1], "median");
    EXPECT_EQ(record[2], "4");
    EXPECT_EQ(record[5], "0.5");
    EXPECT_EQ(record.back(), "");
    EXPECT_EQ(FormatSeriesHeader(SeriesFormat::Json), "");
}

TEST(MetricsSeries, FurtherFieldsFollowTheMetrics)
{
    MeshMetrics m;
    m.vertices = 4;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fraction, a whole number and a NaN: CSV shows them as 0.25, 2 and an empty field, JSON as
    // 0.25, 2 and null.
    const std::vector<SeriesField> extra = {{"gt_ev", 0.25, false}, {"gt_faces_compared", 2, true},
                                            {"gt_ea_mean_deg", nan, false}};
    const std::string header = Lines(FormatSeriesHeader(SeriesFormat::Csv, extra))[0];
    const std::string plain = Lines(FormatSeriesHeader(SeriesFormat::Csv))[0];
    EXPECT_EQ(header, plain + ",gt_ev,gt_faces_compared,gt_ea_mean_deg");
    const std::string record = Lines(FormatSeriesRecord(SeriesFormat::Csv, 3, "median", m, extra))[0];
    // The final comma belongs to the NaN field, which has no text after it.
    EXPECT_EQ(record, Lines(FormatSeriesRecord(SeriesFormat::Csv, 3, "median", m))[0] + ",0.25,2,");
    const std::string json = FormatSeriesRecord(SeriesFormat::Json, 3, "median", m, extra);
    const std::string bare = FormatSeriesRecord(SeriesFormat::Json, 3, "median", m);
    // Cutting at the last brace also drops the newline after it; the further keys then go inside
    // the object, before both are put back.
    EXPECT_EQ(json, bare.substr(0, bare.rfind('}')) + ",\"gt_ev\":0.25,\"gt_faces_compared\":2,"
                    "\"gt_ea_mean_deg\":null}\n");
}

// Runs the program on a cube file. Metrics() supplies the reference: the same operations without
// --series or --every, so a record can be checked against a run that wrote no series.
class SeriesProgram : public batchtest::CubeFileTest {
protected:
    SeriesProgram() : CubeFileTest(3) {}

    // The run's --metrics=json line for the operations.
    std::string Metrics(const std::vector<std::string>& ops)
    {
        std::vector<std::string> args = {cube, "-q", "--metrics=json"};
        args.insert(args.end(), ops.begin(), ops.end());
        const RunResult r = RunBatch(args);
        // EXPECT and not ASSERT, as a fatal assertion needs a function returning void.
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST_F(SeriesProgram, PassesOperationsAndTheEndResult)
{
    struct Case {
        std::vector<std::string> ops;
        const char* every;
        std::vector<std::string> records;  // "pass operation"
    };
    // Passes are numbered through the whole run, across operations; noise takes no number, and an
    // operation of 0 passes leaves no record. Besides pass 0, a record comes at each multiple of K
    // and at the last pass. With K = 4, median 3 and weighted 3, pass 4 is the first weighted one
    // and pass 6 the end, hence "4 weighted" and "6 weighted".
    const Case cases[] = {
        {{"--noise", "0.02", "--median", "5"}, "2", {"0 start", "2 median", "4 median", "5 median"}},
        {{"--median", "2", "--laplacian", "3"}, "1",
         {"0 start", "1 median", "2 median", "3 laplacian", "4 laplacian", "5 laplacian"}},
        {{"--noise", "0.02"}, "1", {"0 start"}},
        {{"--weighted", "4", "--median", "0"}, "2", {"0 start", "2 weighted", "4 weighted"}},
        {{"--noise", "0.02", "--median", "3", "--weighted", "3"}, "4", {"0 start", "4 weighted", "6 weighted"}},
        {{"--median", "0", "--noise", "0.01", "--laplacian", "2", "--lambda", "0.5"}, "1",
         {"0 start", "1 laplacian", "2 laplacian"}},
        {{"--noise", "0.02", "--mean", "2", "--taubin", "1", "--mu", "-0.6", "--bilateral", "1"}, "1",
         {"0 start", "1 mean", "2 mean", "3 taubin", "4 bilateral"}},
    };
    for (const Case& c : cases) {
        std::string shown = std::string("--every ") + c.every;
        for (const std::string& a : c.ops) shown += " " + a;
        SCOPED_TRACE(shown);
        const std::string csv = dir.Path("s.csv"), jsonl = dir.Path("s.jsonl");
        // One run for each format, and Metrics() below makes a third. Their figures are compared
        // as text, so the noise must come out the same in separate processes.
        for (const std::string& file : {csv, jsonl}) {
            std::vector<std::string> args = {cube, "-q", "--every", c.every, "--series", file};
            args.insert(args.end(), c.ops.begin(), c.ops.end());
            const RunResult r = RunBatch(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
        }

        std::vector<std::string> rows = Lines(ReadFile(csv));
        // One row more than the records for the CSV header; the JSON lines have none.
        ASSERT_EQ(rows.size(), c.records.size() + 1);
        EXPECT_EQ(rows[0], Lines(FormatSeriesHeader(SeriesFormat::Csv))[0]);
        const std::vector<std::string> json = Lines(ReadFile(jsonl));
        ASSERT_EQ(json.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            const std::vector<std::string> f = Fields(rows[i + 1]);
            ASSERT_GE(f.size(), 2u);
            EXPECT_EQ(f[0] + " " + f[1], c.records[i]);
            const std::string pass = c.records[i].substr(0, c.records[i].find(' '));
            const std::string op = c.records[i].substr(pass.size() + 1);
            // rfind from position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(json[i].rfind("{\"pass\":" + pass + ",\"operation\":\"" + op + "\",", 0), 0u) << json[i];
        }
        // The last record is the run's end result, as --metrics prints it.
        const std::string& last = json.back();
        // Cutting from "vertices" removes pass and operation. The brace goes back in front, and
        // the newline that Lines() took off goes back at the end.
        EXPECT_EQ("{" + last.substr(last.find("\"vertices\"")) + "\n", Metrics(c.ops));
    }
}

TEST_F(SeriesProgram, PassZeroIsTheStateBeforeTheFirstFilterPass)
{
    const std::string jsonl = dir.Path("s.jsonl");
    const RunResult r = RunBatch({cube, "-q", "--noise", "0.02", "--median", "2", "--series", jsonl});
    ASSERT_EQ(r.status, 0) << r.err;
    // The median passes come after this record, so it must equal the end result of a run that
    // stops at the noise.
    const std::string first = Lines(ReadFile(jsonl)).front();
    EXPECT_EQ("{" + first.substr(first.find("\"vertices\"")) + "\n", Metrics({"--noise", "0.02"}));
}

} // namespace
