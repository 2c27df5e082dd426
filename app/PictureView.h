#pragma once

#include "Picture.h"

#include <QWidget>

#include <string>

// A picture panel: shows its picture at the picture's own size, centred in the panel, cut off
// equally at opposite edges when it is larger, never stretched.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    // Loads a file into the panel's picture (see TPicture::LoadFromFile) and repaints.
    void LoadFromFile(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
};
