// The window «Проверка сети», opened from the main window on a built network: its counts and
// files against parcept-eval's for the same list, seed and settings, and a run stopped midway.

#include "BmpWriter.h"
#include "Evaluation.h"
#include "SweepForm.h"
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Picture `i` of a 6 x 6 grey pattern that all share but for a 3-pixel mark of each: noise that
// spoils the mark leaves nothing to tell the pictures apart, so the outcomes mix.
std::vector<uint8_t> Picture(size_t i) {
    std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(6));
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 6; ++x) rows[y][x] = static_cast<uint8_t>((x * 37 + y * 91) % 256);
    for (size_t k = 3 * i; k < 3 * i + 3; ++k) rows[k / 6][k % 6] = static_cast<uint8_t>(255 - rows[k / 6][k % 6]);
    return MakeGrey8(rows);
}

// The main window over six such pictures, built, with the sweep window open.
struct Built {
    Built() {
        std::string list;
        for (size_t i = 0; i < 6; ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            written &= WriteFileBytes(folder.File(name), Picture(i));
            list += name + "\r\n";
        }
        written &= WriteBytes(folder.File("file_list.lst"), list);
        w = std::make_unique<WindowUnderTest>();
        w->form->ui.CreateNet->click();
        w->form->ui.SweepBut->click();
    }
    TSweepForm& sweep() { return *w->form->SweepForm; }
    template <typename T>
    T* child(const char* name) {
        return sweep().findChild<T*>(QString::fromLatin1(name));
    }
    void Set(const char* name, int value) { child<QSpinBox>(name)->setValue(value); }

    CurrentFolder folder;
    bool written = true;
    std::unique_ptr<WindowUnderTest> w;
};

// Runs parcept-eval in `folder` on its list with `args`; its exit code.
int RunEval(const CurrentFolder& folder, const QStringList& args) {
    QProcess eval;
    eval.setWorkingDirectory(QString::fromStdString(folder.File("")));
    eval.start(QStringLiteral(PARCEPT_EVAL_PATH), args + QStringList{QStringLiteral("file_list.lst")});
    if (!eval.waitForFinished(60000)) return -1;
    return eval.exitCode();
}

}  // namespace

class SweepWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnlyOnABuiltNetwork();
    void countsAndFilesAreParceptEvals_data();
    void countsAndFilesAreParceptEvals();
    void stopKeepsTheFinishedLevels();
    void changingTheListStopsTheRun();
};

void SweepWindowTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("parcept-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("sweep_window_tests"));
    QSettings().clear();
}

void SweepWindowTest::opensOnlyOnABuiltNetwork() {
    Built b;
    QVERIFY(b.written);
    QVERIFY(b.w->Built());
    QVERIFY(b.w->form->ui.SweepBut->isEnabled());
    QVERIFY(b.sweep().isVisible());
    QVERIFY(b.child<QPushButton>("StartBut")->isEnabled());
    QCOMPARE(b.child<QLineEdit>("SizesEdit")->text(), QStringLiteral("1, 2, 4, 6"));
    // Any change of the list leaves nothing to check until the next build.
    b.w->dialogs->pictureAnswers.push_back(std::vector<std::string>{b.folder.File("p0.bmp")});
    b.w->form->ui.AddBut->click();
    QVERIFY(b.w->Stale());
    QVERIFY(!b.w->form->ui.SweepBut->isEnabled());
    QVERIFY(!b.child<QPushButton>("StartBut")->isEnabled());
    QVERIFY(!b.sweep().Start());
}

void SweepWindowTest::countsAndFilesAreParceptEvals_data() {
    QTest::addColumn<bool>("capacity");
    QTest::addColumn<int>("sample");
    QTest::addColumn<QStringList>("args");
    const QStringList common{"--seed", "11", "--levels", "0:100:25", "--trials", "3"};
    QTest::newRow("noise, every picture") << false << 0 << common;
    QTest::newRow("noise, 4 pictures drawn") << false << 4 << common + QStringList{"--sample", "4"};
    QTest::newRow("capacity") << true << 0 << common + QStringList{"--sizes", "2,4,6"};
    QTest::newRow("capacity, 3 pictures drawn") << true << 3 << common + QStringList{"--sizes", "2,4,6", "--sample", "3"};
}

void SweepWindowTest::countsAndFilesAreParceptEvals() {
    QFETCH(bool, capacity);
    QFETCH(int, sample);
    QFETCH(QStringList, args);
    Built b;
    QVERIFY(b.written);
    b.child<QLineEdit>("SeedEdit")->setText(QStringLiteral("11"));
    b.Set("FromSE", 0);
    b.Set("ToSE", 100);
    b.Set("StepSE", 25);
    b.Set("TrialsSE", 3);
    if (sample > 0) {
        b.child<QRadioButton>("SomePictures")->setChecked(true);
        b.Set("SampleSE", sample);
    }
    if (capacity) {
        b.child<QRadioButton>("CapacityMode")->setChecked(true);
        b.child<QLineEdit>("SizesEdit")->setText(QStringLiteral("6, 2,4"));
    }
    b.child<QPushButton>("StartBut")->click();
    QVERIFY(b.sweep().Running());
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Готово")), qPrintable(b.sweep().Status()));

    // The comparison means something only when the noise mixes the outcomes.
    int64_t found = 0, missed = 0;
    for (const SizeResult& s : capacity ? b.sweep().Sizes() : std::vector<SizeResult>{{6, 0, b.sweep().Levels()}}) {
        QCOMPARE(s.levels.size(), size_t{5});
        for (const LevelResult& r : s.levels) {
            QCOMPARE(r.trials, static_cast<int64_t>(std::min<size_t>(s.pictures, sample > 0 ? sample : 6) * 3));
            found += r.found;
            missed += r.other + r.none;
        }
    }
    QVERIFY(found > 0 && missed > 0);

    std::vector<QString> asked;
    b.sweep().AskSaveFile = [&](const QString& caption, const QString&) {
        asked.push_back(caption);
        return QString::fromStdString(b.folder.File(asked.size() == 1 ? "window.csv" : "window.png"));
    };
    b.child<QPushButton>("SaveCsvBut")->click();
    b.child<QPushButton>("SavePlotBut")->click();
    QCOMPARE(asked, (std::vector<QString>{QStringLiteral("Сохранить CSV"), QStringLiteral("Сохранить рисунок")}));

    QCOMPARE(RunEval(b.folder, args + QStringList{"--csv", "eval.csv", "--plot", "eval.png"}), 0);
    const std::string csv = ReadBytes(b.folder.File("eval.csv"));
    QVERIFY(!csv.empty());
    QCOMPARE(ReadBytes(b.folder.File("window.csv")), csv);
    QCOMPARE(b.sweep().Csv(), csv);
    const QImage window(QString::fromStdString(b.folder.File("window.png")));
    const QImage eval(QString::fromStdString(b.folder.File("eval.png")));
    QVERIFY(!eval.isNull());
    QCOMPARE(window, eval);
}

void SweepWindowTest::stopKeepsTheFinishedLevels() {
    Built b;
    QVERIFY(b.written);
    b.child<QLineEdit>("SeedEdit")->setText(QStringLiteral("5"));
    b.Set("FromSE", 0);
    b.Set("ToSE", 100);
    b.Set("StepSE", 1);
    b.Set("TrialsSE", 20000);
    b.child<QPushButton>("StartBut")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Levels().empty(), 30000);
    QVERIFY(b.sweep().Running());
    b.child<QPushButton>("StopBut")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Остановлено")), qPrintable(b.sweep().Status()));

    const std::vector<LevelResult> kept = b.sweep().Levels();
    QVERIFY(!kept.empty());
    QVERIFY(kept.size() < 101);
    // Every kept level is whole and counted as in a run of its own.
    Evaluator e;
    e.Build(b.w->form->Entries());
    RunSettings settings;
    settings.levels = {0, kept.back().level, 1};
    settings.trials = 20000;
    settings.seed = 5;
    const std::vector<LevelResult> reference = e.Run(settings);
    QCOMPARE(FormatCsv(kept), FormatCsv(reference));
    QVERIFY(b.child<QPushButton>("SaveCsvBut")->isEnabled());
    QVERIFY(b.child<QPushButton>("StartBut")->isEnabled());
}

void SweepWindowTest::changingTheListStopsTheRun() {
    Built b;
    QVERIFY(b.written);
    b.Set("TrialsSE", 100000);
    b.child<QPushButton>("StartBut")->click();
    QVERIFY(b.sweep().Running());
    // Meanwhile the main window searches as before.
    TForm1& form = *b.w->form;
    form.ui.FileLB->setCurrentRow(2);
    form.ui.NoiseBut->click();
    form.ui.CalcBut->click();
    QCOMPARE(form.ui.resGB->title(), QStringLiteral("Фотография №2"));
    QVERIFY(form.ui.WhyBut->isEnabled());
    QVERIFY(b.sweep().Running());
    b.w->form->ui.Button2->click();
    QVERIFY(b.w->Stale());
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Список эталонов изменился")), qPrintable(b.sweep().Status()));
    QVERIFY(!b.child<QPushButton>("StartBut")->isEnabled());
}

QTEST_MAIN(SweepWindowTest)
#include "SweepWindowTest.moc"
