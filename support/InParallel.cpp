// One pool of worker threads for the process, started at the first work that
// splits into parts. A filter pass or a frame splits its work a few times,
// each run short enough that starting threads for every run would cost a
// noticeable share; parked workers are woken instead. Waking a parked thread
// takes 50-100 microseconds, as long as a small mesh's whole run: a worker
// that has just finished watches for the next run for a short while before it
// parks, and so does the caller waiting for the last part, so that the runs
// of one pass, which follow each other closely, are not each woken.

#include "support/InParallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// Set on the workers, and on a caller while its parts run: work split from
// there runs on that thread alone.
thread_local bool tInPool = false;

// How long a thread watches before it parks: about twice a wake's cost, a
// fraction of a core kept busy only while runs follow each other.
const std::chrono::microseconds kWatch(200);

// Watches until done() or kWatch has passed; true when done() came.
template <class Done>
bool Watch(const Done& done)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (done()) return true;
            CpuPause();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

class Pool {
public:
    // Takes the pool for one caller's work: false when another has it, or
    // when no worker can be started. It then has at least `wanted` workers if
    // they can be had; it never shrinks.
    bool Take(std::size_t wanted)
    {
        if (tInPool || !submit_.try_lock()) return false;
        try {
            for (; workers_ < wanted; ++workers_) std::thread([this] { Serve(); }).detach();
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        if (workers_ == 0) {
            submit_.unlock();
            return false;
        }
        tInPool = true;
        return true;
    }

    void Start(std::size_t parts, void (*run)(const void*, std::size_t), const void* context)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            run_ = run;
            context_ = context;
            parts_ = parts;
            next_ = 0;
            left_.store(parts, std::memory_order_relaxed);
            ++generation_;
            published_.store(generation_, std::memory_order_release);
        }
        wake_.notify_all();
    }

    // Takes parts of the current work until none is left.
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_);
        WorkLocked(lock, generation_);
    }

    // Waits for the current work and gives the pool back, then throws what
    // the first failing part threw (a fatal error, torvane::Error), every
    // other part having run to its end.
    void Finish()
    {
        std::exception_ptr failure;
        Watch([this] { return left_.load(std::memory_order_acquire) == 0; });
        {
            std::unique_lock<std::mutex> lock(m_);
            done_.wait(lock, [this] { return left_.load(std::memory_order_relaxed) == 0; });
            failure = failure_;
            failure_ = nullptr;
        }
        tInPool = false;
        submit_.unlock();
        if (failure) std::rethrow_exception(failure);
    }

private:
    void WorkLocked(std::unique_lock<std::mutex>& lock, unsigned long generation)
    {
        while (generation_ == generation && next_ < parts_) {
            const std::size_t p = next_++;
            lock.unlock();
            std::exception_ptr failure;
            try {
                run_(context_, p);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_all();
        }
    }

    void Serve()
    {
        tInPool = true;
        unsigned long seen = 0;
        for (;;) {
            Watch([&] { return published_.load(std::memory_order_acquire) != seen; });
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            WorkLocked(lock, seen);
        }
    }

    std::mutex submit_;  // held by the caller whose work the pool does
    std::size_t workers_ = 0;  // started, each serving until the process ends
    std::mutex m_;
    std::condition_variable wake_, done_;
    void (*run_)(const void*, std::size_t) = nullptr;
    const void* context_ = nullptr;
    std::size_t parts_ = 0, next_ = 0;
    std::atomic<std::size_t> left_{0};  // written under m_, watched without it
    unsigned long generation_ = 0;
    std::atomic<unsigned long> published_{0};  // generation_, for the watchers
    std::exception_ptr failure_;  // of the current work, for the caller
};

// Never destroyed: workers parked at exit stay parked, and a process that
// ends while parts run does not wait for them.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

} // namespace

std::size_t UsableCores()
{
    static const std::size_t cores = [] {
#if defined(__linux__)
        // A process confined to some cores (taskset, a container's cpuset)
        // would otherwise start more threads than it can run at once.
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int allowed = CPU_COUNT(&set);
            if (allowed > 0) return static_cast<std::size_t>(allowed);
        }
#endif
        return std::max<std::size_t>(1, std::thread::hardware_concurrency());
    }();
    return cores;
}

void RunParts(std::size_t parts, void (*run)(const void*, std::size_t), const void* context)
{
    Pool& pool = ThePool();
    if (parts > 1 && pool.Take(parts - 1)) {
        pool.Start(parts, run, context);
        pool.Work();
        pool.Finish();
        return;
    }
    for (std::size_t p = 0; p < parts; ++p) run(context, p);
}

bool StartParts(std::size_t parts, void (*run)(const void*, std::size_t), const void* context)
{
    Pool& pool = ThePool();
    if (parts > 0 && pool.Take(parts)) {
        pool.Start(parts, run, context);
        return true;
    }
    for (std::size_t p = 0; p < parts; ++p) run(context, p);
    return false;
}

void FinishParts()
{
    ThePool().Finish();
}
