// Where an installed window finds its parts, and the first start from the desktop's menu in a
// new user's home: the samples copied into the user's data folder and opened, with no box.

#include "HelperDecoding.h"
#include "ListFile.h"
#include "StartFolder.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <filesystem>

using Entries = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME set to a fresh folder for the fixture's lifetime: the user's data folder of a
// new user.
class NewUserData {
public:
    NewUserData() : previous_(qgetenv("XDG_DATA_HOME")), hadPrevious_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.Path().string()));
    }
    ~NewUserData() {
        if (hadPrevious_) qputenv("XDG_DATA_HOME", previous_);
        else qunsetenv("XDG_DATA_HOME");
    }
    std::string Path() const { return dir_.Path().string(); }

private:
    TempDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

// The samples' list as installed.
Entries SampleEntries() {
    return LoadListFile(PARCEPT_SAMPLES "/file_list.lst");
}

}  // namespace

class InstalledLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void helpersAreFoundInstalledOrBesideTheWindow();
    void theBuildTreeLeadsToTheSamples();
    void firstMenuStartOpensACopyOfTheSamplesAndSavesThere();
    void laterMenuStartsKeepTheUsersCopy();
    void menuStartReadsAListOfTheCurrentFolder();
    void menuStartWithoutSamplesReportsTheMissingList();
    void copiesOfReadOnlySamplesAreTheUsers();
};

void InstalledLayoutTest::helpersAreFoundInstalledOrBesideTheWindow() {
    // bin/ and libexec/parcept/ as installed, under a prefix of any name.
    TempDir prefix;
    const fs::path bin = prefix.Path() / "bin", helpers = prefix.Path() / "libexec/parcept";
    fs::create_directories(bin);
    // Nothing installed yet: beside the window, as in the build tree.
    QCOMPARE(HelperPathFrom(bin.string(), DecoderHelper::Jpeg), (bin / "parcept-decode-jpeg").string());
    fs::create_directories(helpers);
    for (const char* name : {"parcept-decode", "parcept-decode-jpeg"}) {
        QVERIFY(WriteBytes((helpers / name).string(), "#!/bin/sh\n"));
        fs::permissions(helpers / name, fs::perms::owner_all);
    }
    QCOMPARE(HelperPathFrom(bin.string(), DecoderHelper::Jpeg), (helpers / "parcept-decode-jpeg").string());
    QCOMPARE(HelperPathFrom(bin.string(), DecoderHelper::Pictures), (helpers / "parcept-decode").string());
    // A file there that cannot run is no helper.
    fs::permissions(helpers / "parcept-decode", fs::perms::owner_read | fs::perms::owner_write);
    QCOMPARE(HelperPathFrom(bin.string(), DecoderHelper::Pictures), (bin / "parcept-decode").string());
}

void InstalledLayoutTest::theBuildTreeLeadsToTheSamples() {
    const QString samples = InstalledSamplesFolder(QStringLiteral(PARCEPT_PROGRAM_FOLDER));
    QCOMPARE(LoadListFile((samples + QStringLiteral("/file_list.lst")).toStdString()), SampleEntries());
}

void InstalledLayoutTest::firstMenuStartOpensACopyOfTheSamplesAndSavesThere() {
    NewUserData data;
    CurrentFolder home;
    const QString copy = QString::fromStdString(data.Path()) + QStringLiteral("/parcept/samples");
    QCOMPARE(UserSamplesFolder(), copy);
    QCOMPARE(EnterMenuStartFolder(QStringLiteral(PARCEPT_SAMPLES), UserSamplesFolder()), copy);
    QCOMPARE(QDir::currentPath(), copy);
    // Every file of the samples, the licences too.
    QCOMPARE(QDir(copy).entryList(QDir::Files), QDir(QStringLiteral(PARCEPT_SAMPLES)).entryList(QDir::Files));
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/LICENSES.txt")));

    WindowUnderTest w;
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(w.form->Entries(), SampleEntries());
    w.form->ui.CreateNet->click();
    QVERIFY(w.dialogs->errors.empty());
    QVERIFY(w.Built());

    // Save over the copy's own list: the user's copy is the user's to change.
    w.form->ui.FileLB->setCurrentRow(0);
    w.form->ui.DelBut->click();
    w.dialogs->saveAnswers.push_back((copy + QStringLiteral("/file_list.lst")).toStdString());
    w.form->ui.SaveBut->click();
    QVERIFY(w.dialogs->errors.empty());
    Entries left = SampleEntries();
    left.erase(left.begin());
    QCOMPARE(LoadListFile((copy + QStringLiteral("/file_list.lst")).toStdString()), left);
}

void InstalledLayoutTest::laterMenuStartsKeepTheUsersCopy() {
    NewUserData data;
    const QString copy = UserSamplesFolder();
    {
        CurrentFolder home;
        QVERIFY(!EnterMenuStartFolder(QStringLiteral(PARCEPT_SAMPLES), copy).isEmpty());
    }
    // The user's own list and a picture removed: the next start opens the copy as it is.
    QVERIFY(WriteBytes((copy + QStringLiteral("/file_list.lst")).toStdString(), "camera.bmp\r\n"));
    QVERIFY(QFile::remove(copy + QStringLiteral("/coins.bmp")));
    {
        CurrentFolder home;
        QCOMPARE(EnterMenuStartFolder(QStringLiteral(PARCEPT_SAMPLES), copy), copy);
        WindowUnderTest w;
        QVERIFY(w.dialogs->errors.empty());
        QCOMPARE(w.form->Entries(), Entries{"camera.bmp"});
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/coins.bmp")));
    }
    // A copy that lost its list gets the missing files back, and keeps the others.
    QVERIFY(QFile::remove(copy + QStringLiteral("/file_list.lst")));
    QVERIFY(WriteBytes((copy + QStringLiteral("/camera.bmp")).toStdString(), "the user's own"));
    {
        CurrentFolder home;
        QCOMPARE(EnterMenuStartFolder(QStringLiteral(PARCEPT_SAMPLES), copy), copy);
        QCOMPARE(LoadListFile("file_list.lst"), SampleEntries());
        QVERIFY(QFileInfo::exists(QStringLiteral("coins.bmp")));
        QCOMPARE(ReadBytes("camera.bmp"), std::string("the user's own"));
    }
}

void InstalledLayoutTest::menuStartReadsAListOfTheCurrentFolder() {
    NewUserData data;
    CurrentFolder home;
    QVERIFY(WriteBytes(home.File("file_list.lst"), "mine.bmp\r\n"));
    const QString before = QDir::currentPath();
    QVERIFY(EnterMenuStartFolder(QStringLiteral(PARCEPT_SAMPLES), UserSamplesFolder()).isEmpty());
    QCOMPARE(QDir::currentPath(), before);
    QVERIFY(!QFileInfo::exists(UserSamplesFolder()));
    WindowUnderTest w;
    QCOMPARE(w.form->Entries(), Entries{"mine.bmp"});
}

void InstalledLayoutTest::menuStartWithoutSamplesReportsTheMissingList() {
    NewUserData data;
    CurrentFolder home;
    const QString before = QDir::currentPath();
    TempDir noSamples;
    QVERIFY(EnterMenuStartFolder(QString::fromStdString(noSamples.Path().string()), UserSamplesFolder()).isEmpty());
    QCOMPARE(QDir::currentPath(), before);
    // As from a terminal.
    WindowUnderTest w;
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    QCOMPARE(w.dialogs->errors[0].text, QStringLiteral("Cannot open file file_list.lst."));
}

void InstalledLayoutTest::copiesOfReadOnlySamplesAreTheUsers() {
    NewUserData data;
    CurrentFolder home;
    TempDir installed;
    QVERIFY(WriteBytes(installed.File("file_list.lst"), "a.bmp\r\n"));
    fs::permissions(installed.File("file_list.lst"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const QString copy = EnterMenuStartFolder(QString::fromStdString(installed.Path().string()), UserSamplesFolder());
    QVERIFY(!copy.isEmpty());
    QVERIFY(QFile::permissions(copy + QStringLiteral("/file_list.lst")).testFlag(QFile::WriteOwner));
}

QTEST_MAIN(InstalledLayoutTest)
#include "InstalledLayoutTest.moc"
