#pragma once

// Pictures decoded off the thread that shows them: the window's thread never waits on a
// helper.

#include "Picture.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

// Decodes the pictures of one owner (a panel, a window) and hands each back on the thread that
// made the loader, from its event loop. The decoding itself runs on threads of the loader's
// own, shared by every loader and kept for the program's whole life (a helper dies with the
// thread that started it), a few at most; pictures start in the order they were asked for.
//
// One picture is pending at a time: starting another abandons it, as does Abandon or the
// loader's end. An abandoned picture's child is killed within a moment, and nothing of it comes
// back, neither the picture nor its error.
class PictureLoader {
public:
    // What comes back: the load, decoded (TPicture::Take puts it in place), or the error its
    // decoding ended in, the one TPicture::LoadFromFile would have thrown.
    using Done = std::function<void(PictureLoad& load, std::exception_ptr error)>;

    PictureLoader();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Decodes `load` (one that NeedsDecoding) on the decoding thread; `done` runs later on this
    // loader's thread unless the picture is abandoned first. Abandons the pending one first.
    void Start(PictureLoad load, Done done);
    void Abandon();
    // Whether a picture was started and has neither come back nor been abandoned.
    bool Pending() const { return job_ != nullptr; }

    // One picture on its way, as the decoding thread sees it.
    struct Job;

private:
    void Deliver(const std::shared_ptr<Job>& job);

    // Receives the finished pictures on the loader's thread; its end drops any still on the way.
    QObject context_;
    std::shared_ptr<Job> job_;
};
