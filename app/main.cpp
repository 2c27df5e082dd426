// The program's start and end.

#include "AboutMain.h"
#include "Application.h"
#include "HelperDecoding.h"
#include "MainUnit.h"
#include "Messages.h"
#include "Picture.h"
#include "Random.h"
#include "StartFolder.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIcon>

int main(int argc, char* argv[]) {
    // The units' start-up steps: the JPEG kinds join the picture loader, then the generator
    // is seeded from the clock.
    RegisterJpegKinds();
    Randomize();

    int result = 0;
    {
        QApplication app(argc, argv);
        // Where QSettings keeps what the windows remember (the explanation's size and place).
        QCoreApplication::setOrganizationName(QStringLiteral("parcept"));
        QCoreApplication::setApplicationName(QStringLiteral("parcept"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PARCEPT_VERSION));
        // The desktop matches the window with its menu entry (and so its icon) by this name.
        QGuiApplication::setDesktopFileName(QStringLiteral(PARCEPT_APP_ID));
        app.setWindowIcon(QIcon::fromTheme(QStringLiteral(PARCEPT_APP_ID), QIcon(QStringLiteral(":/parcept/parcept.png"))));

        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Shows how a classifier built on a parametric perceptron finds a picture spoiled by noise "
            "among the pictures of a list. The list is read from file_list.lst in the current folder."));
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption fromMenu(
            QStringLiteral("from-menu"),
            QStringLiteral("Start as the desktop's menu does: when the current folder has no file_list.lst, "
                           "open the user's own copy of the sample database (made on the first such start) "
                           "instead."));
        parser.addOption(fromMenu);
        parser.process(app);  // --help, --version and a wrong call end here
        if (parser.isSet(fromMenu))
            EnterMenuStartFolder(InstalledSamplesFolder(QCoreApplication::applicationDirPath()), UserSamplesFolder());

        // The helper of icons and metafiles loads its libraries while the window is made, so
        // that the first such picture costs no more than the others.
        StartDecodingServer();
        // The window speaks Russian; so do the standard dialogs and buttons, where Qt's own
        // translation is installed.
        if (!InstallQtRussian(app)) qWarning("Qt's Russian translation (qtbase_ru.qm) is not installed");

        // FormCreate runs inside; a missing file_list.lst is reported before the window shows.
        TForm1 form1;
        // The program's own checks report in a modal box over the main window.
        SetMessageHandler([&form1](const std::string& text) {
            form1.Dialogs().ShowMessageBox(QString::fromUtf8(text));
        });
        // Made at start and kept hidden; the "Авторы" button makes windows of its own.
        TAboutForm aboutForm;

        form1.show();
        result = app.exec();
        SetMessageHandler({});
    }

    UnregisterJpegKinds();
    return result;
}
