// parcept-screenshot PNG: the window as its metainfo shows it, drawn without a screen. Run it in
// the folder of the sample database: it builds the network, chooses the first picture, spoils
// it with 60% noise from a fixed seed, searches, and saves the window to PNG.
//   cd samples && ../build/desktop/parcept-screenshot ../docs/screenshots/window.png

#include "Application.h"
#include "MainUnit.h"
#include "Picture.h"
#include "Random.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: parcept-screenshot PNG\n");
        return 2;
    }
    RegisterJpegKinds();
    QApplication app(argc, argv);
    InstallQtRussian(app);
    TForm1 form;
    form.show();
    form.ui.CreateNet->click();
    form.ui.FileLB->setCurrentRow(0);
    form.ui.NoiseSE->findChild<QLineEdit*>()->setText(QStringLiteral("60"));
    RandSeed(1);
    form.ui.NoiseBut->click();
    form.ui.CalcBut->click();
    QApplication::processEvents();
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "parcept-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
