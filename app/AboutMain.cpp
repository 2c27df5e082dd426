#include "AboutMain.h"

#include "Fonts.h"

#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QtGlobal>

namespace {

// What the program shows and how the classifier decides, who made it, its licence, the
// libraries it stands on and where its pictures come from.
const char kCredits[] = R"(parcept показывает, как классификатор на параметрическом перцептроне узнаёт изображение, испорченное шумом. Каждое эталонное изображение хранится как вектор из N байтов его точек, а его номер в списке — как код из нескольких цифр в системе счисления с основанием 2000. При поиске каждый эталон получает оценку: число точек, в которых он совпадает с зашумлённым входным вектором, минус (N − 1)/2000. Оценки голосуют за цифры кода, разряд за разрядом, и выигравшие цифры складываются в ответ — номер, который может и не принадлежать ни одному эталону.

Авторы: разработчики parcept.

Лицензия: parcept — свободная программа; её можно распространять и изменять на условиях GNU General Public License версии 2 или (по вашему выбору) любой более поздней версии. Программа распространяется без каких-либо гарантий.

Библиотеки:
Qt 6 (Core, Gui, Widgets, Svg) — GNU LGPL 3 или GNU GPL 2;
libjpeg-turbo — лицензия IJG и BSD;
libwmf — GNU LGPL 2 или более поздняя, с expat — лицензия MIT;
libemf2svg и libuemf — GNU GPL 2.

Значок программы нарисован её разработчиками. Фотографии образцов, логотип и значок этого окна — из примеров scikit-image 0.19.3 (пакет Debian python3-skimage):
astronaut (и логотип этого окна) — NASA, общественное достояние;
brick, gravel — CC0Textures, CC0;
camera — Lav Varshney, CC0;
cell — CC0;
chelsea — Stefan van der Walt, CC0;
coffee (и значок этого окна) — Rachel Michetti, CC0;
coins, text — без известных ограничений авторского права;
hubble_deep_field — NASA, общественное достояние;
retina — CC0 1.0;
rocket — SpaceX, общественное достояние.)";

// The window is still worth showing without its logo.
void WarnNoLogo(const std::exception& e) {
    qWarning("The About window's logo could not be loaded: %s", e.what());
}

// The logo is a JPEG built into the program, read through the picture loader's JPEG kind; the
// window shows at once and the logo joins it when its helper has decoded it.
void LoadLogo(TPictureView& view) {
    try {
        view.Load(":/parcept/logo.jpg", {}, [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                WarnNoLogo(e);
            }
        });
    } catch (const std::exception& e) {
        WarnNoLogo(e);
    }
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(574, 177);
    setWindowIcon(QIcon(QStringLiteral(":/parcept/about.png")));
    setWindowTitle(QStringLiteral("О программе parcept"));
    ui.Label2->setText(QStringLiteral("parcept, версия %1").arg(Version()));
    ui.Memo1->setPlainText(QString::fromUtf8(kCredits));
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

QString TAboutForm::Version() {
    return QStringLiteral(PARCEPT_VERSION);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
