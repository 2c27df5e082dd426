// The demonstration's road: build the network from the list, choose a picture, spoil it with
// noise, search, and see what the window shows. Tiny BMP files are made in each test.

#include "Bitmap.h"
#include "BmpWriter.h"
#include "MessageRecorder.h"
#include "NetBuild.h"
#include "Random.h"
#include "StoreBudget.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <cstdint>
#include <vector>

using Entries = std::vector<std::string>;

namespace {

const QString kNotFound = QStringLiteral("Фотография не найдена!");

// A 20 x 10 grey picture whose pixels follow a sequence of its own for each `seed`, so that
// two pictures agree in only a few positions.
std::vector<uint8_t> Picture20x10(uint32_t seed) {
    std::vector<std::vector<uint8_t>> rows(10, std::vector<uint8_t>(20));
    uint32_t state = seed * 2654435761u + 1;
    for (auto& row : rows)
        for (uint8_t& pixel : row) {
            state = state * 1664525u + 1013904223u;
            pixel = static_cast<uint8_t>(state >> 24);
        }
    return MakeGrey8(rows);
}

// A picture of `width` x `height` pixels, every one of value `value`.
std::vector<uint8_t> Flat(int width, int height, uint8_t value) {
    return MakeGrey8(std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(size_t(width), value)));
}

// The bytes of every row of `bitmap`.
std::vector<uint8_t> Rows(const TBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    for (int32_t r = 0; r < bitmap.Height(); ++r)
        bytes.insert(bytes.end(), bitmap.ScanLine(r), bitmap.ScanLine(r) + bitmap.RowBytes());
    return bytes;
}

std::vector<uint8_t> RowsOfFile(const std::string& path) {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    return Rows(bitmap);
}

// The window over three pictures a.bmp, b.bmp, c.bmp listed in file_list.lst, shown, so the
// list can be clicked.
struct Road {
    Road() {
        for (const char* name : {"a", "b", "c"})
            written &= WriteFileBytes(folder.File(std::string(name) + ".bmp"), Picture20x10(uint32_t(*name)));
        written &= WriteBytes(folder.File("file_list.lst"), "a.bmp\r\nb.bmp\r\nc.bmp\r\n");
        w = std::make_unique<WindowUnderTest>();
        form().show();
        exposed = QTest::qWaitForWindowExposed(&form());
    }
    TForm1& form() { return *w->form; }

    void Click(int row) {
        QListWidget* list = form().ui.FileLB;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    void Noise(const QString& percent, uint64_t seed = 1) {
        form().ui.NoiseSE->findChild<QLineEdit*>()->setText(percent);
        RandSeed(seed);
        form().ui.NoiseBut->click();
    }
    QStringList Report() const { return w->form->ui.Memo->toPlainText().split(u'\n'); }
    QString Result() const { return w->form->ui.resGB->title(); }
    bool ResultShown() const { return !w->form->ui.ResultIm->isHidden(); }

    CurrentFolder folder;
    bool written = true;
    bool exposed = false;
    std::unique_ptr<WindowUnderTest> w;
};

}  // namespace

class WorkflowTest : public QObject {
    Q_OBJECT
private slots:
    void buildWritesTheReport();
    void searchFindsTheChosenPicture_data();
    void searchFindsTheChosenPicture();
    void searchOnThePreviousQueryAfterAnotherChoice();
    void indexPastTheListHidesTheResult();
    void failedBuildStaysStaleAndKeepsTheReport();
    void buildReportsProgressAndCanBeCancelled();
    void buildThatWouldNotFitIsRefusedBeforeEmptyingTheNetwork();
    void overlongListIsRefusedBeforeAnyPictureIsRead();
    void deselectingTheChoiceFailsOnPositionMinusOne();
    void noiseTwiceSpoilsFurtherAndChoosingAgainCleans();
    void noiseWithNoPictureMakesAZeroQuery();
    void searchBeforeNoiseIsRefused();
    void emptyListIsNotBuilt();
    void changedListNeedsANewBuild();
    void failingFileIsNamedInTheBox_data();
    void failingFileIsNamedInTheBox();
    void listFromAnotherFolderBuilds();
    void reportFitsItsArea_data();
    void reportFitsItsArea();
};

void WorkflowTest::buildWritesTheReport() {
    Road road;
    QVERIFY(road.written);
    road.form().ui.CreateNet->click();
    QVERIFY(road.w->dialogs->errors.empty());
    QCOMPARE(road.Report(), (QStringList{"Размер изоб.: 21x11", "Количество изоб.:3",
                                         "Линейный разм.:231 (*байт)",
                                         "Общий объем запомненной памяти: 693 байт"}));
    QVERIFY(road.w->Built());
    // The build touches nothing else.
    QCOMPARE(road.form().ui.patGB->title(), QStringLiteral("Выберете фотографию"));
    QCOMPARE(road.Result(), QStringLiteral("Результат не вычислялся"));
    QVERIFY(road.ResultShown());
    QVERIFY(road.form().InputVector.Empty());
}

void WorkflowTest::searchFindsTheChosenPicture_data() {
    QTest::addColumn<QString>("noise");
    QTest::newRow("clean") << "0";
    QTest::newRow("30 per cent") << "30";
}

void WorkflowTest::searchFindsTheChosenPicture() {
    QFETCH(QString, noise);
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    form.ui.CreateNet->click();

    road.Click(1);
    QCOMPARE(form.SelectedPhoto, 1);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №1"));
    QVERIFY(!road.ResultShown());
    QCOMPARE(road.Result(), QString());
    QCOMPARE(form.ui.Image->Picture().size(), QSize(20, 10));

    road.Noise(noise);
    QCOMPARE(form.InputVector.Length(), 231);
    const bool spoiled = Rows(form.ui.Image->Picture().Bitmap()) != RowsOfFile("b.bmp");
    QCOMPARE(spoiled, noise != "0");

    form.ui.CalcBut->click();
    QVERIFY(road.w->dialogs->errors.empty());
    QCOMPARE(road.Result(), QStringLiteral("Фотография №1"));
    QVERIFY(road.ResultShown());
    QCOMPARE(Rows(form.ui.ResultIm->Picture().Bitmap()), RowsOfFile("b.bmp"));

    // The search changes nothing it reads, so it can be repeated with the same outcome.
    form.ui.CalcBut->click();
    QCOMPARE(road.Result(), QStringLiteral("Фотография №1"));
    QVERIFY(road.ResultShown());
    QVERIFY(road.w->Built());
}

void WorkflowTest::searchOnThePreviousQueryAfterAnotherChoice() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    road.Click(0);
    road.Noise("10");
    road.Click(2);  // no noise: the query is still picture 0's
    form.ui.CalcBut->click();
    QCOMPARE(road.Result(), kNotFound + "0");
    QVERIFY(road.ResultShown());
    QCOMPARE(Rows(form.ui.ResultIm->Picture().Bitmap()), RowsOfFile("a.bmp"));
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №2"));
}

void WorkflowTest::indexPastTheListHidesTheResult() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    // A picture agreeing with no stored one anywhere: every score is negative, so the vote
    // names no stored index.
    QVERIFY(WriteFileBytes(road.folder.File("flat3.bmp"), Flat(21, 11, 3)));
    QVERIFY(WriteFileBytes(road.folder.File("flat1.bmp"), Flat(20, 10, 1)));
    QVERIFY(WriteFileBytes(road.folder.File("flat2.bmp"), Flat(20, 10, 2)));
    road.w->dialogs->pictureAnswers.push_back(Entries{"flat3.bmp"});
    form.ui.Button2->click();
    form.ui.AddBut->click();
    road.Click(0);  // flat3 stays in the input panel through the list change
    form.ui.Button2->click();
    road.w->dialogs->pictureAnswers.push_back(Entries{"flat1.bmp", "flat2.bmp"});
    form.ui.AddBut->click();
    form.ui.CreateNet->click();
    QCOMPARE(road.Report()[0], QStringLiteral("Размер изоб.: 21x11"));
    road.Noise("0");
    form.ui.CalcBut->click();

    const QString caption = road.Result();
    QVERIFY2(caption.startsWith(kNotFound), qPrintable(caption));
    bool isNumber = false;
    const int k = caption.mid(kNotFound.size()).toInt(&isNumber);
    QVERIFY(isNumber);
    QVERIFY2(k >= 2, qPrintable(caption));
    QVERIFY(!road.ResultShown());
    QVERIFY(road.w->dialogs->errors.empty());
}

void WorkflowTest::failedBuildStaysStaleAndKeepsTheReport() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    const QStringList report = road.Report();

    road.w->dialogs->pictureAnswers.push_back(Entries{"missing.bmp"});
    form.ui.AddBut->click();
    QVERIFY(road.w->Stale());
    form.ui.CreateNet->click();
    QCOMPARE(road.w->dialogs->errors.size(), size_t{1});
    QCOMPARE(road.w->dialogs->errors[0].text, QStringLiteral("Cannot open file missing.bmp."));
    QCOMPARE(road.w->dialogs->errors[0].detail, QDir::current().absoluteFilePath("missing.bmp"));
    QVERIFY(road.w->Stale());
    QCOMPARE(road.Report(), report);
}

void WorkflowTest::buildReportsProgressAndCanBeCancelled() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    FakeDialogs& dialogs = *road.w->dialogs;
    // Each of the three pictures is read twice, once in each named stage, which counts it once.
    form.ui.CreateNet->click();
    const QString sizing = QStringLiteral("Построение сети, шаг 1 из 2: размеры изображений, %1 из 3");
    const QString storing = QStringLiteral("Построение сети, шаг 2 из 2: запоминание изображений, %1 из 3");
    QCOMPARE(dialogs.progressTexts, (std::vector<QString>{sizing.arg(1), sizing.arg(2), sizing.arg(3),
                                                          storing.arg(1), storing.arg(2), storing.arg(3)}));
    const QStringList report = road.Report();

    // Cancelled after the first picture is stored: like a failed build, and the user is told.
    form.ui.Button2->click();
    dialogs.pictureAnswers.push_back(Entries{"c.bmp", "b.bmp"});
    form.ui.AddBut->click();
    dialogs.progressSteps.clear();
    dialogs.cancelAtStep = 3;
    form.ui.CreateNet->click();
    QCOMPARE(dialogs.progressSteps.size(), size_t{3});
    QVERIFY(dialogs.errors.empty());
    QCOMPARE(dialogs.messages, (std::vector<QString>{QStringLiteral("Построение сети прервано: сеть не построена")}));
    QVERIFY(road.w->Stale());
    QCOMPARE(road.Report(), report);
    QCOMPARE(form.Net->Data().Count(), 1);

    // Cancelled while the bounds are read: the classifier keeps the last build.
    dialogs.progressSteps.clear();
    dialogs.cancelAtStep = 1;
    form.Net->SetParams(5, 2000, -100);
    form.ui.CreateNet->click();
    QVERIFY(road.w->Stale());
    QCOMPARE(form.Net->N(), 5);
}

void WorkflowTest::buildThatWouldNotFitIsRefusedBeforeEmptyingTheNetwork() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    const QStringList report = road.Report();
    form.ui.Button2->click();
    road.w->dialogs->pictureAnswers.push_back(Entries{"a.bmp", "b.bmp"});
    form.ui.AddBut->click();

    SetAvailableMemoryForTesting(1000);
    form.ui.CreateNet->click();
    SetAvailableMemoryForTesting(std::nullopt);
    QCOMPARE(road.w->dialogs->errors.size(), size_t{1});
    QVERIFY2(road.w->dialogs->errors[0].text.startsWith(QStringLiteral("Недостаточно памяти для сети: 2 изображений по 231 элементов")),
             qPrintable(road.w->dialogs->errors[0].text));
    // No one file is at fault.
    QCOMPARE(road.w->dialogs->errors[0].detail, QString());
    QVERIFY(road.w->Stale());
    QCOMPARE(road.Report(), report);
    // The network of the last build is whole.
    QCOMPARE(form.Net->Data().Count(), 3);
    QCOMPARE(form.Net->N(), 231);
}

void WorkflowTest::overlongListIsRefusedBeforeAnyPictureIsRead() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    FakeDialogs& dialogs = *road.w->dialogs;
    form.ui.CreateNet->click();
    const QStringList report = road.Report();
    // Lists with both faults: more entries than the store holds, and a first picture that
    // cannot be read.
    auto list = [&](int entries) {
        std::string text;
        for (int i = 0; i < entries; ++i) text += "missing.bmp\r\n";
        const std::string path = road.folder.File(std::to_string(entries) + ".lst");
        QVERIFY(WriteBytes(path, text));
        dialogs.loadAnswers.push_back(path);
        form.ui.LoadBut->click();
        QCOMPARE(form.ui.FileLB->count(), entries);
    };

    list(100002);
    dialogs.progressSteps.clear();
    form.ui.CreateNet->click();
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(dialogs.errors[0].text, QStringLiteral("Слишком много изображений: 100002, сеть вмещает не более 100001."));
    QVERIFY(dialogs.progressSteps.empty());  // refused before the first file was read
    QVERIFY(road.w->Stale());
    QCOMPARE(road.Report(), report);
    QCOMPARE(form.Net->Data().Count(), 3);

    // One entry fewer goes as before: the first picture that cannot be read stops the build.
    list(100001);
    form.ui.CreateNet->click();
    QCOMPARE(dialogs.errors.size(), size_t{2});
    QCOMPARE(dialogs.errors[1].text, QStringLiteral("Cannot open file missing.bmp."));
    QVERIFY(road.w->Stale());
    QCOMPARE(form.Net->Data().Count(), 3);
}

void WorkflowTest::deselectingTheChoiceFailsOnPositionMinusOne() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    FakeDialogs& dialogs = *road.w->dialogs;
    QListWidget* list = form.ui.FileLB;
    form.ui.CreateNet->click();
    road.Click(1);
    QVERIFY(dialogs.errors.empty());

    // A click beside the entries is no choice: the selection stays and nothing runs.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
    QCOMPARE(form.SelectedIndex(), 1);
    QVERIFY(dialogs.errors.empty());

    // Ctrl+click on the chosen entry, then Ctrl+Space after choosing it again, leave no entry
    // selected: each fails once, on position -1, before anything changes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(form.SelectedIndex(), -1);
    road.Click(1);
    road.Noise("30");
    const std::vector<uint8_t> shown = Rows(form.ui.Image->Picture().Bitmap());
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(form.SelectedIndex(), -1);

    QCOMPARE(dialogs.errors.size(), size_t{2});
    for (const FakeDialogs::Box& box : dialogs.errors)
        QCOMPARE(box.text, QStringLiteral("List index out of bounds (-1)"));
    QCOMPARE(form.SelectedPhoto, 1);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №1"));
    QCOMPARE(Rows(form.ui.Image->Picture().Bitmap()), shown);  // the noisy picture stays
    QVERIFY(road.w->Built());
}

void WorkflowTest::noiseTwiceSpoilsFurtherAndChoosingAgainCleans() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    road.Click(0);
    const std::vector<uint8_t> clean = RowsOfFile("a.bmp");

    road.Noise("20", 1);
    const std::vector<uint8_t> once = Rows(form.ui.Image->Picture().Bitmap());
    road.Noise("20", 2);
    const TBitmap& twice = form.ui.Image->Picture().Bitmap();
    QVERIFY(once != clean);
    QVERIFY(Rows(twice) != once);
    // The query is made anew from the picture as it is now.
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 20; ++c) QCOMPARE(form.InputVector[r * 20 + c], int32_t{twice.ScanLine(r)[c]});

    road.Click(0);  // the chosen entry again reloads its file
    QCOMPARE(Rows(form.ui.Image->Picture().Bitmap()), clean);
}

void WorkflowTest::noiseWithNoPictureMakesAZeroQuery() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    MessageRecorder messages;
    road.Noise("50");
    // The empty bitmap's format is none the vectors handle: a message, then N zeros.
    QCOMPARE(messages.texts.size(), size_t{1});
    QCOMPARE(form.InputVector.Length(), 231);
    for (int32_t i = 0; i < form.InputVector.Length(); ++i) QCOMPARE(form.InputVector[i], 0);
    QVERIFY(!road.ResultShown());
    QCOMPARE(road.Result(), QString());
    QVERIFY(road.w->dialogs->errors.empty());
}

void WorkflowTest::searchBeforeNoiseIsRefused() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    road.Click(0);
    form.ui.CalcBut->click();
    QCOMPARE(road.w->dialogs->messages, std::vector<QString>{form.ui.CalcBut->toolTip()});
    QCOMPARE(road.Result(), QString());
    QVERIFY(!road.ResultShown());
    QVERIFY(road.w->Built());
}

void WorkflowTest::emptyListIsNotBuilt() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    form.ui.Memo->setPlainText(QStringLiteral("report"));
    form.ui.Button2->click();
    form.ui.CreateNet->click();
    QCOMPARE(road.w->dialogs->messages,
             std::vector<QString>{"Список эталонов пуст: добавьте фотографии, чтобы построить сеть"});
    QVERIFY(road.w->Stale());
    QCOMPARE(form.ui.Memo->toPlainText(), QStringLiteral("report"));
}

void WorkflowTest::changedListNeedsANewBuild() {
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    form.ui.CreateNet->click();
    road.Click(2);
    road.Noise("0");
    form.ui.CalcBut->click();
    QCOMPARE(road.Result(), QStringLiteral("Фотография №2"));
    const TArray query = form.InputVector;

    // The same pictures in another order: picture c moves to position 0.
    QVERIFY(WriteBytes(road.folder.File("moved.lst"), "c.bmp\r\na.bmp\r\nb.bmp\r\na.bmp\r\n"));
    road.w->dialogs->loadAnswers.push_back(road.folder.File("moved.lst"));
    form.ui.LoadBut->click();
    QVERIFY(road.w->Stale());
    form.ui.CreateNet->click();
    QCOMPARE(road.Report()[1], QStringLiteral("Количество изоб.:4"));
    // The build keeps the last result, the choice and the query.
    QCOMPARE(road.Result(), QStringLiteral("Фотография №2"));
    QVERIFY(road.ResultShown());
    QCOMPARE(form.SelectedPhoto, 2);
    QVERIFY(form.InputVector.SharesWith(query));

    // c is found at its new position, which is not the one chosen.
    form.ui.CalcBut->click();
    QCOMPARE(road.Result(), kNotFound + "0");
    QCOMPARE(Rows(form.ui.ResultIm->Picture().Bitmap()), RowsOfFile("c.bmp"));
}

enum class Failing { BuildFirstPass, Choice, Search, Load, Save, StartList };
Q_DECLARE_METATYPE(Failing)

void WorkflowTest::failingFileIsNamedInTheBox_data() {
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::newRow("build") << Failing::BuildFirstPass << "Bitmap image is not valid." << "broken.bmp";
    QTest::newRow("choice") << Failing::Choice << "Bitmap image is not valid." << "broken.bmp";
    QTest::newRow("search") << Failing::Search << "Bitmap image is not valid." << "b.bmp";
    QTest::newRow("load") << Failing::Load << "Cannot open file %1." << "lists/missing.lst";
    QTest::newRow("save") << Failing::Save << "Cannot create file %1." << "no/such/folder.lst";
    QTest::newRow("start-up list") << Failing::StartList << "Cannot open file file_list.lst." << "file_list.lst";
}

void WorkflowTest::failingFileIsNamedInTheBox() {
    QFETCH(Failing, failing);
    QFETCH(QString, text);
    QFETCH(QString, file);
    Road road;
    QVERIFY(road.written && road.exposed);
    TForm1& form = road.form();
    FakeDialogs& dialogs = *road.w->dialogs;
    const std::vector<uint8_t> broken{'B', 'M', 0, 0};
    QVERIFY(WriteFileBytes(road.folder.File("broken.bmp"), broken));
    // The box names the file in full, also where its text gives only the list's entry.
    const QString path = QDir::current().absoluteFilePath(file);
    const std::string pathBytes = path.toStdString();

    switch (failing) {
    case Failing::BuildFirstPass:
        // One bad picture among good ones.
        dialogs.pictureAnswers.push_back(Entries{"broken.bmp", "c.bmp"});
        form.ui.AddBut->click();
        form.ui.CreateNet->click();
        break;
    case Failing::Choice:
        dialogs.pictureAnswers.push_back(Entries{"broken.bmp"});
        form.ui.AddBut->click();
        road.Click(3);
        break;
    case Failing::Search:
        form.ui.CreateNet->click();
        road.Click(1);
        road.Noise("0");
        // The found picture's file was spoilt after the build.
        QVERIFY(WriteFileBytes(road.folder.File("b.bmp"), broken));
        form.ui.CalcBut->click();
        break;
    case Failing::Load:
        dialogs.loadAnswers.push_back(pathBytes);
        form.ui.LoadBut->click();
        break;
    case Failing::Save:
        dialogs.saveAnswers.push_back(pathBytes);
        form.ui.SaveBut->click();
        break;
    case Failing::StartList:
        QVERIFY(QFile::remove(QStringLiteral("file_list.lst")));
        road.w = std::make_unique<WindowUnderTest>();
        break;
    }
    const FakeDialogs& shown = *road.w->dialogs;
    QCOMPARE(shown.errors.size(), size_t{1});
    QCOMPARE(shown.errors[0].text, text.contains("%1") ? text.arg(path) : text);
    QCOMPARE(shown.errors[0].detail, path);
}

void WorkflowTest::listFromAnotherFolderBuilds() {
    Road road;
    QVERIFY(road.written);
    TForm1& form = road.form();
    FakeDialogs& dialogs = *road.w->dialogs;
    const QString start = QDir::currentPath();
    QVERIFY(QDir().mkpath("lists/pictures"));
    for (const char* name : {"x", "y"})
        QVERIFY(WriteFileBytes(road.folder.File(std::string("lists/pictures/") + name + ".bmp"),
                               Picture20x10(uint32_t(*name))));
    // Entries relative to the list's own folder.
    QVERIFY(WriteBytes(road.folder.File("lists/pair.lst"), "pictures/x.bmp\r\npictures/y.bmp\r\n"));

    dialogs.loadAnswers.push_back(road.folder.File("lists/pair.lst"));
    form.ui.LoadBut->click();
    QCOMPARE(QDir::currentPath(), QDir(start).absoluteFilePath("lists"));
    form.ui.CreateNet->click();
    QVERIFY(dialogs.errors.empty());
    QVERIFY(road.w->Built());
    QCOMPARE(road.Report()[1], QStringLiteral("Количество изоб.:2"));
    road.Click(1);
    QCOMPARE(form.ui.Image->Picture().size(), QSize(20, 10));

    // A save elsewhere keeps the folder, and writes each entry as seen from the saved list's
    // own folder: below it by a relative path, anywhere else by the absolute one.
    TempDir outside;
    QVERIFY(WriteFileBytes(outside.File("z.bmp"), Picture20x10(uint32_t('z'))));
    dialogs.pictureAnswers.push_back(Entries{road.folder.File("a.bmp"), outside.File("z.bmp")});
    form.ui.AddBut->click();
    const std::string copy = road.folder.File("copy.lst");
    dialogs.saveAnswers.push_back(copy);
    form.ui.SaveBut->click();
    QVERIFY(dialogs.errors.empty());
    QCOMPARE(QDir::currentPath(), QDir(start).absoluteFilePath("lists"));
    QCOMPARE(ReadBytes(copy), "lists/pictures/x.bmp\r\nlists/pictures/y.bmp\r\na.bmp\r\n" + outside.File("z.bmp") + "\r\n");
    // The window's entries stay as they were.
    QCOMPARE(form.Entries(), (Entries{"pictures/x.bmp", "pictures/y.bmp", road.folder.File("a.bmp"), outside.File("z.bmp")}));

    // Loaded from a third folder, the saved list builds.
    QVERIFY(QDir().mkpath(QDir(start).absoluteFilePath("third")));
    QDir::setCurrent(QDir(start).absoluteFilePath("third"));
    dialogs.loadAnswers.push_back(copy);
    form.ui.LoadBut->click();
    form.ui.CreateNet->click();
    QVERIFY(dialogs.errors.empty());
    QVERIFY(road.w->Built());
    QCOMPARE(road.Report()[1], QStringLiteral("Количество изоб.:4"));
    road.Click(0);
    QCOMPARE(form.ui.Image->Picture().size(), QSize(20, 10));

    // A load that fails keeps the folder.
    dialogs.loadAnswers.push_back(road.folder.File("missing.lst"));
    form.ui.LoadBut->click();
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(QDir::currentPath(), start);
}

void WorkflowTest::reportFitsItsArea_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::newRow("the samples") << 201 << 201 << 12;
    QTest::newRow("40 pictures of 800 x 600") << 801 << 601 << 40;
    QTest::newRow("100001 pictures of the largest size") << 32769 << 32769 << 100001;
    // The total wraps to 11 characters, the longest it can be.
    QTest::newRow("99992 pictures of the largest size") << 32769 << 32769 << 99992;
}

void WorkflowTest::reportFitsItsArea() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, count);
    Road road;
    QVERIFY(road.exposed);
    QPlainTextEdit* memo = road.form().ui.Memo;
    NetParams built;
    built.widthBound = width;
    built.heightBound = height;
    built.N = int32_t(uint32_t(width) * uint32_t(height));
    const QStringList report = NetReport(built, count);
    memo->setPlainText(report.join(u'\n'));
    QCOMPARE(road.Report(), report);
    QCOMPARE(memo->size(), QSize(157, 73));

    // Every line shows in full: all of them within the area's height, and a line that wraps
    // does so at a blank, never inside a number.
    QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
    qreal used = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        used += layout->blockBoundingRect(block).height();
        const QTextLayout* lines = block.layout();
        for (int i = 1; i < lines->lineCount(); ++i)
            QVERIFY2(block.text().at(lines->lineAt(i).textStart() - 1) == u' ', qPrintable(block.text()));
    }
    QVERIFY2(used <= memo->viewport()->height(),
             qPrintable(QStringLiteral("%1 of %2 px").arg(used).arg(memo->viewport()->height())));
}

QTEST_MAIN(WorkflowTest)
#include "WorkflowTest.moc"
