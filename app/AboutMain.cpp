#include "AboutMain.h"

#include "Fonts.h"

#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QtGlobal>

namespace {

// The logo is a JPEG built into the program, read through the picture loader's JPEG kind.
void LoadLogo(TPictureView& view) {
    try {
        view.LoadFromFile(":/parcept/logo.jpg");
    } catch (const std::exception& e) {
        // The window is still worth showing without its logo.
        qWarning("The About window's logo could not be loaded: %s", e.what());
    }
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(574, 177);
    setWindowIcon(QIcon(QStringLiteral(":/parcept/about.png")));
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);

    setFont(WindowFont(11, QFont::Bold));
    ui.Label2->setFont(WindowFont(19, QFont::Normal, true));
    ui.Label1->setFont(WindowFont(19, QFont::Bold, true));
    // The credits read as plain text on the window.
    QPalette palette = ui.Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    ui.Memo1->setPalette(palette);

    LoadLogo(*ui.Image1);
    // OK comes first in the tab order, so Enter closes the window.
    ui.Button1->setFocus();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
