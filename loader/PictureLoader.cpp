#include "PictureLoader.h"

#include "DecodeCancel.h"
#include "HelperDecoding.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct PictureLoader::Job : std::enable_shared_from_this<PictureLoader::Job> {
    PictureLoad load;
    DecodeCancel cancel;
    std::exception_ptr error;
    Done done;  // used on the loader's thread only
    // The loader to hand the picture to; null once it is abandoned. The decoding thread posts
    // under the lock, so the loader cannot go while it does.
    std::mutex lock;
    PictureLoader* owner = nullptr;

    explicit Job(PictureLoad&& l) : load(std::move(l)) {}
    // On the decoding thread.
    void Run();
};

namespace {

// The threads pictures are decoded on: made as pictures come (one while one picture at a time
// is asked for), at most kMaxThreads, each kept for the program's life. One picture that takes
// its child's whole wait holds only its own thread: the pictures of other panels go on.
class DecodingThreads {
public:
    static DecodingThreads& Instance() {
        static DecodingThreads threads;
        return threads;
    }

    void Post(std::shared_ptr<PictureLoader::Job> job) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            // A thread that cannot be made leaves the picture to those there are; with none,
            // the error goes to the one who asked, and nothing is queued.
            if (idle_ == 0 && threads_.size() < kMaxThreads) {
                try {
                    threads_.emplace_back([this] { Loop(); });
                } catch (const std::system_error&) {
                    if (threads_.empty()) throw;
                }
            }
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    static constexpr size_t kMaxThreads = 4;

    DecodingThreads() {
        // The decoding server's state is made first, so that it is destroyed after these
        // threads have ended: they may use it until then.
        DecodingServerPid();
    }

    ~DecodingThreads() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            // Nobody is left to show them.
            for (const auto& job : queue_) job->cancel.Raise();
            for (const auto& job : running_) job->cancel.Raise();
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void Loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            std::shared_ptr<PictureLoader::Job> job = std::move(queue_.front());
            queue_.pop_front();
            running_.push_back(job);
            hold.unlock();
            job->Run();
            hold.lock();
            running_.erase(std::find(running_.begin(), running_.end(), job));
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PictureLoader::Job>> queue_;
    std::vector<std::shared_ptr<PictureLoader::Job>> running_;
    size_t idle_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

void PictureLoader::Job::Run() {
    try {
        load.Decode(&cancel);
    } catch (const DecodingAbandoned&) {
        return;
    } catch (...) {
        error = std::current_exception();
    }
    const std::lock_guard<std::mutex> hold(lock);
    if (!owner) return;
    // Runs on the loader's thread, unless the loader (and so its context) is gone by then.
    PictureLoader* const to = owner;
    QMetaObject::invokeMethod(
        &to->context_, [to, job = shared_from_this()] { to->Deliver(job); }, Qt::QueuedConnection);
}

PictureLoader::PictureLoader() = default;

PictureLoader::~PictureLoader() { Abandon(); }

void PictureLoader::Start(PictureLoad load, Done done) {
    Abandon();
    auto job = std::make_shared<Job>(std::move(load));
    job->done = std::move(done);
    job->owner = this;
    DecodingThreads::Instance().Post(job);
    job_ = std::move(job);
}

void PictureLoader::Abandon() {
    if (!job_) return;
    {
        const std::lock_guard<std::mutex> hold(job_->lock);
        job_->owner = nullptr;
    }
    job_->cancel.Raise();
    // What it would have run goes here, not on the decoding thread.
    job_->done = nullptr;
    job_.reset();
}

void PictureLoader::Deliver(const std::shared_ptr<Job>& job) {
    // A picture abandoned after it was posted.
    if (job != job_) return;
    job_.reset();
    const Done done = std::move(job->done);
    if (done) done(job->load, job->error);
}
