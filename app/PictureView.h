#pragma once

#include "Picture.h"
#include "PictureLoader.h"

#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>

// A picture panel: shows its picture at the picture's own size, centred in the panel, cut off
// equally at opposite edges when it is larger, never stretched.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    // Loads a file into the panel's picture, abandoning one still pending. What is quick (the
    // extension, opening the file, a BMP whole) happens here, and its errors are thrown from
    // here (see PictureLoad); a BMP is then shown and `shown` runs before this returns. Any
    // other kind is decoded off this thread: the panel keeps its picture, marked as loading
    // after a moment, until the new one is there; then it shows it and runs `shown`, or, when
    // decoding fails, keeps its picture and hands the error to `failed`. Neither runs for a
    // picture abandoned before it came.
    void Load(const std::string& path, std::function<void()> shown,
              std::function<void(std::exception_ptr)> failed);
    // Gives up the picture still pending, if any: its child is killed, the panel keeps what it
    // shows.
    void Abandon();
    // Whether a picture is on its way into the panel.
    bool Pending() const { return loader_.Pending(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetPending(bool pending);

    TPicture picture_;
    PictureLoader loader_;
    // Marks the panel as loading when a picture takes longer than a blink.
    QTimer loadingMark_;
    bool markShown_ = false;
};
