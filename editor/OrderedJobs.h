#pragma once
// Numbered jobs run on worker threads, their results handed to the calling thread strictly in
// job order. Only a bounded number of results is made ahead of the last one handed over, so
// memory stays bounded however many jobs there are; results that depend on order (the image
// names of a PDF, the pool entries of a project) are made on the calling thread from them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One job per processor core, at least one.
inline int DefaultJobCount() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

template <typename T>
class TOrderedJobs {
 public:
  using TProduce = std::function<T(int worker, int index)>;
  using TCommit = std::function<void(int index, T&& result)>;
  using TIdle = std::function<void()>;

  // How often the calling thread, waiting for a result, runs its idle function.
  static constexpr std::chrono::milliseconds kIdleInterval{40};

  // Runs produce(worker, i) for i = 0 ... count - 1 on min(jobs, count) threads (worker is
  // 0 ... threads - 1, so a worker may keep scratch memory of its own) and commit(i, result) on
  // the calling thread in the order of i. Job i starts only once fewer than `ahead` (at least
  // 1) results lie between it and the last committed one. With jobs <= 1 everything runs on
  // the calling thread, one job after the other, each committed at once.
  // The first failure in job order wins: an exception of produce(i) is rethrown here when i's
  // turn to be committed comes, an exception of commit passes on. Jobs not yet started are
  // then not started, running ones finish unseen, and every thread is joined before the
  // exception leaves. produce must be safe to call on several threads at once.
  // With an idle function, the jobs always run on worker threads (at least one), and the
  // calling thread runs idle() about every kIdleInterval while it waits for a result (an
  // event loop that keeps a window painted). An exception of idle ends the run as one of
  // commit does.
  static void Run(int count, int jobs, int ahead, const TProduce& produce, const TCommit& commit,
                  const TIdle& idle = {}) {
    if (!idle && (jobs <= 1 || count <= 1)) {
      for (int i = 0; i < count; ++i) commit(i, produce(0, i));
      return;
    }
    if (count <= 0) return;
    TOrderedJobs run(count, std::max(1, ahead), produce, idle);
    run.Start(std::clamp(jobs, 1, count));
    run.CommitAll(commit);
  }

  ~TOrderedJobs() { Stop(); }
  TOrderedJobs(const TOrderedJobs&) = delete;
  TOrderedJobs& operator=(const TOrderedJobs&) = delete;

 private:
  struct TSlot {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
  };

  TOrderedJobs(int count, int ahead, const TProduce& produce, const TIdle& idle)
      : count_(count), produce_(produce), idle_(idle), slots_(static_cast<size_t>(ahead)) {}

  void Start(int threads) {
    threads_.reserve(static_cast<size_t>(threads));
    for (int worker = 0; worker < threads; ++worker) {
      threads_.emplace_back([this, worker] { Work(worker); });
    }
  }

  TSlot& SlotOf(int index) { return slots_[static_cast<size_t>(index) % slots_.size()]; }

  void Work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      startable_.wait(lock, [this] {
        return stopped_ || next_ >= count_ || next_ < committed_ + static_cast<int>(slots_.size());
      });
      if (stopped_ || next_ >= count_) return;
      const int index = next_++;
      lock.unlock();
      TSlot made;
      try {
        made.result.emplace(produce_(worker, index));
      } catch (...) {
        made.error = std::current_exception();
      }
      made.done = true;
      lock.lock();
      SlotOf(index) = std::move(made);
      finished_.notify_all();
    }
  }

  // Takes job index's result once it is there; the slot is free for job index + ahead then.
  T Take(int index) {
    std::unique_lock lock(mutex_);
    TSlot& slot = SlotOf(index);
    const auto done = [&slot] { return slot.done; };
    if (idle_) {
      while (!finished_.wait_for(lock, kIdleInterval, done)) {
        lock.unlock();
        idle_();
        lock.lock();
      }
    } else {
      finished_.wait(lock, done);
    }
    TSlot taken = std::move(slot);
    slot = TSlot();
    if (taken.error) std::rethrow_exception(taken.error);
    committed_ = index + 1;
    startable_.notify_all();
    return std::move(*taken.result);
  }

  void CommitAll(const TCommit& commit) {
    for (int i = 0; i < count_; ++i) commit(i, Take(i));
    Stop();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    startable_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  const int count_;
  const TProduce& produce_;
  const TIdle& idle_;
  std::vector<TSlot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable startable_;  // a job may start, or the run stops
  std::condition_variable finished_;   // a job has finished
  int next_ = 0;                       // the next job to start
  int committed_ = 0;                  // jobs handed over
  bool stopped_ = false;
};
