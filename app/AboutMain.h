#pragma once

#include "ui_AboutMain.h"

#include <QDialog>

// The About window: the program's credits, its logo and its own icon. A fixed-size dialog,
// centred on the screen whenever it is shown.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    Ui::TAboutForm ui;

    // The program's version, as the build gives it.
    static QString Version();

protected:
    void showEvent(QShowEvent* event) override;
};
