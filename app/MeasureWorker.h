#ifndef TORVANE_APP_MEASUREWORKER_H
#define TORVANE_APP_MEASUREWORKER_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "measure/GroundTruth.h"
#include "mesh/Mesh.h"

// Measures of one ground truth made on a thread of its own, one at a time:
// the caller hands over a mesh (its own copy, in GT's coordinates) and
// collects the figures later, so that a large measure never holds up the
// caller's loop. A mesh handed over while another is measured waits; a
// second one handed over before the first waiting one was started replaces
// it. The GroundTruth must outlive the worker, and nobody else may measure
// with it while the worker lives.
class MeasureWorker {
public:
    struct Result {
        bool ok = false;
        std::string error;  // when not ok
        GroundTruthMetrics metrics;
        GroundTruthErrors errors;
    };

    explicit MeasureWorker(const GroundTruth& gt);
    // Waits for the measure in progress; a waiting one is dropped.
    ~MeasureWorker();
    MeasureWorker(const MeasureWorker&) = delete;
    MeasureWorker& operator=(const MeasureWorker&) = delete;

    void Submit(std::unique_ptr<CMesh> mesh);
    // True, with the result moved into *out, when a measure has ended since
    // the last Take. When several ended, the latest.
    bool Take(Result* out);
    // A mesh handed over whose result is not yet taken.
    bool Pending() const;
    // Blocks until nothing is waiting or in progress.
    void Wait();

private:
    void Run();

    const GroundTruth& gt_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unique_ptr<CMesh> waiting_;
    bool busy_ = false;
    bool stop_ = false;
    bool haveResult_ = false;
    Result result_;
    std::thread thread_;
};

#endif
