/*
 * Measures meshes on a background thread through one waiting slot and one result slot. Submit
 * fills the first and wakes Run, which measures with the mutex released and fills the second for
 * Take. The mutex guards both slots and the flags.
 */
#include "app/MeasureWorker.h"

#include <exception>
#include <utility>

// thread_ is declared last, so everything Run uses is constructed before it starts.
MeasureWorker::MeasureWorker(const GroundTruth& gt) : gt_(gt), thread_(&MeasureWorker::Run, this) {}

MeasureWorker::~MeasureWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so Run cannot miss it between testing its condition and going to
        // sleep.
        stop_ = true;
        waiting_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void MeasureWorker::Submit(std::unique_ptr<CMesh> mesh)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(mesh);
    }
    wake_.notify_all();
}

bool MeasureWorker::Take(Result* out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!haveResult_) return false;
    *out = std::move(result_);
    haveResult_ = false;
    return true;
}

bool MeasureWorker::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ || busy_ || haveResult_;
}

void MeasureWorker::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !waiting_ && !busy_; });
}

void MeasureWorker::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (stop_) return;
        std::unique_ptr<CMesh> mesh = std::move(waiting_);
        // Set under the same lock that empties waiting_, so Wait and Pending never see a gap
        // between them.
        busy_ = true;
        lock.unlock();

        Result result;
        MeshView view;
        view.nPoints = mesh->nPoints;
        view.points = mesh->pPoints;
        view.nFaces = mesh->pFaces ? mesh->nFaces : 0;
        view.faces = mesh->pFaces;
        // Nothing catches on this thread: an error here would end the viewer.
        try {
            result.ok = gt_.Measure(view, &result.metrics, &result.errors, &result.error);
        } catch (const std::exception& e) {
            result.ok = false;
            result.error = e.what();
        }
        // Freed before locking again, so callers are not held up by it.
        mesh.reset();

        lock.lock();
        // Overwrites a result nobody took, so Take gets the latest.
        result_ = std::move(result);
        haveResult_ = true;
        busy_ = false;
        idle_.notify_all();
    }
}
