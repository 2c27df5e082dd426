#include "PictureLoader.h"

#include "DecodeCancel.h"
#include "HelperDecoding.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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

// The thread every picture is decoded on, made at the first picture and ended with the program.
class DecodingThread {
public:
    static DecodingThread& Instance() {
        static DecodingThread thread;
        return thread;
    }

    void Post(std::shared_ptr<PictureLoader::Job> job) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    DecodingThread() {
        // The decoding server's state is made first, so that it is destroyed after this thread
        // has ended: the thread may be using it until then.
        DecodingServerPid();
        thread_ = std::thread([this] { Loop(); });
    }

    ~DecodingThread() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            // Nobody is left to show them.
            for (const auto& job : queue_) job->cancel.Raise();
            if (running_) running_->cancel.Raise();
        }
        wake_.notify_one();
        thread_.join();
    }

    void Loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            running_ = std::move(queue_.front());
            queue_.pop_front();
            hold.unlock();
            running_->Run();
            hold.lock();
            running_.reset();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PictureLoader::Job>> queue_;
    std::shared_ptr<PictureLoader::Job> running_;
    bool stop_ = false;
    std::thread thread_;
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
    job_ = job;
    DecodingThread::Instance().Post(std::move(job));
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
