// The window «Проверка сети», opened from the main window on a built network: its counts and
// files against parcept-eval's for the same list, seed and settings, and a run stopped midway.

#include "BmpWriter.h"
#include "ChartLegend.h"
#include "Evaluation.h"
#include "SweepForm.h"
#include "WindowFixture.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QImage>
#include <QLineSeries>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Picture `i` of a 6 x 6 grey pattern that all share but for a 3-pixel mark of each: noise that
// spoils the mark leaves nothing to tell the pictures apart, so the outcomes mix.
std::vector<uint8_t> Picture(size_t i) {
    // Each pixel starts as (x*37 + y*91) mod 256, the same in every picture; for example pixel
    // x=1, y=2 is (37 + 182) % 256 = 219.
    std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(6));
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 6; ++x) rows[y][x] = static_cast<uint8_t>((x * 37 + y * 91) % 256);
    // Picture i inverts pixels 3i to 3i+2 in row-major order (row k/6, column k%6). Picture 2
    // inverts k = 6..8, row 1, columns 0 to 2, so the six marks fill the first three rows without
    // overlap. An i of 12 or more would index past the 6 rows.
    for (size_t k = 3 * i; k < 3 * i + 3; ++k) rows[k / 6][k % 6] = static_cast<uint8_t>(255 - rows[k / 6][k % 6]);
    return MakeGrey8(rows);
}

// The main window over six such pictures, built, with the sweep window open.
struct Built {
    // Order matters here. The pictures and the list go into the current folder before the window
    // is made. The network is built before the sweep button is clicked. A failed write is gathered
    // into written instead of ending the setup, so each test checks it first.
    Built() {
        std::string list;
        for (size_t i = 0; i < 6; ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            written &= WriteFileBytes(folder.File(name), Picture(i));
            // WriteBytes opens the file in binary, so these \r\n line ends reach the file
            // unchanged.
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
        // Searches the sweep window's descendants by object name; it is null when no child of type
        // T has that name.
        return sweep().findChild<T*>(QString::fromLatin1(name));
    }
    void Set(const char* name, int value) { child<QSpinBox>(name)->setValue(value); }

    // Declared before w, so the window is destroyed first and the folder, which was made current,
    // outlives it.
    CurrentFolder folder;
    bool written = true;
    std::unique_ptr<WindowUnderTest> w;
};

// Runs parcept-eval in `folder` on its list with `args`; its exit code.
int RunEval(const CurrentFolder& folder, const QStringList& args) {
    QProcess eval;
    // Running in the test folder makes file_list.lst and the relative --csv and --plot outputs
    // resolve there.
    eval.setWorkingDirectory(QString::fromStdString(folder.File("")));
    eval.start(QStringLiteral(PARCEPT_EVAL_PATH), args + QStringList{QStringLiteral("file_list.lst")});
    // The run gets a minute. A timeout returns -1, which the callers' comparisons with 0 never
    // take for success.
    if (!eval.waitForFinished(60000)) return -1;
    return eval.exitCode();
}

// The points of each named line of the sweep window's chart, and of the unnamed line that follows
// a named one under the name with " nearest" added.
std::map<QString, QList<QPointF>> ChartLines(TSweepForm& sweep) {
    std::map<QString, QList<QPointF>> lines;
    QString last;
    for (QAbstractSeries* series : sweep.findChild<QChartView*>(QStringLiteral("Chart"))->chart()->series()) {
        auto* line = static_cast<QLineSeries*>(series);
        // This relies on the order of the series. An unnamed series is keyed by the name of the
        // one just before it, so a "25%" line followed by an unnamed one gives "25%" and "25%
        // nearest". The static_cast assumes every series is a QLineSeries.
        const QString name = line->name().isEmpty() ? last + QStringLiteral(" nearest") : line->name();
        lines[name] = line->points();
        last = line->name();
    }
    return lines;
}

// A percentage of whole: 2 of 6 gives 33.33…. A whole of 0 gives a NaN or an infinity under
// floating-point division.
double Rate(int64_t part, int64_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

class SweepWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnlyOnABuiltNetwork();
    void countsAndFilesAreParceptEvals_data();
    void countsAndFilesAreParceptEvals();
    void legendReadsInFull();
    void stopKeepsTheFinishedLevels();
    void changingTheListStopsTheRun();
};

// Test mode and suite-specific organization and application names keep these runs apart from a
// user's settings. Clearing once stops values saved by an earlier run from changing the defaults
// this suite checks, such as the sizes text "1, 2, 4, 6".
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
    // Start refuses when called directly too, not only through the disabled button.
    QVERIFY(!b.sweep().Start());
}

// Each row pairs the window's settings with the parcept-eval arguments that should give the same
// run. The range 0:100:25 matches the From, To and Step fields 0, 100 and 25, which give the five
// levels 0, 25, 50, 75 and 100.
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
        // Sizes typed out of order and unevenly spaced, "6, 2,4", must read as parcept-eval's
        // "2,4,6", or the CSV comparison below differs.
        b.child<QLineEdit>("SizesEdit")->setText(QStringLiteral("6, 2,4"));
    }
    b.child<QPushButton>("StartBut")->click();
    QVERIFY(b.sweep().Running());
    // Running is already true right after the click. The run goes on while the event loop turns,
    // with up to 30 seconds to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Готово")), qPrintable(b.sweep().Status()));

    // The comparison means something only when the noise mixes the outcomes.
    int64_t found = 0, missed = 0;
    // In noise mode, Levels is wrapped as one size of 6 pictures, so a single loop checks both
    // modes.
    for (const SizeResult& s : capacity ? b.sweep().Sizes() : std::vector<SizeResult>{{6, 0, b.sweep().Levels()}}) {
        QCOMPARE(s.levels.size(), size_t{5});
        for (const LevelResult& r : s.levels) {
            // The trials per level are 3 times the pictures tried, that is the size or the sample,
            // whichever is smaller. Size 4 with a sample of 3 gives 9, and noise with no sample
            // gives 6 * 3 = 18.
            QCOMPARE(r.trials, static_cast<int64_t>(std::min<size_t>(s.pictures, sample > 0 ? sample : 6) * 3));
            found += r.found;
            missed += r.other + r.none;
        }
    }
    QVERIFY(found > 0 && missed > 0);

    // The chart draws those counts, each at its level (or store) on the line it belongs to.
    std::map<QString, QList<QPointF>> expected;
    if (capacity) {
        for (const SizeResult& s : b.sweep().Sizes()) {
            // Capacity points sit at log2 of the store size, so sizes 2, 4 and 6 land at x = 1, 2
            // and about 2.585. Each level is a line named like "25%", with its nearest-picture
            // line after it.
            const double x = std::log2(static_cast<double>(s.pictures));
            for (const LevelResult& r : s.levels) {
                const QString level = QStringLiteral("%1%").arg(r.level);
                expected[level].append(QPointF(x, Rate(r.found, r.trials)));
                expected[level + QStringLiteral(" nearest")].append(QPointF(x, Rate(r.nearest, r.trials)));
            }
        }
    } else {
        for (const LevelResult& r : b.sweep().Levels()) {
            expected[QStringLiteral("нашла выбранную")].append(QPointF(r.level, Rate(r.found, r.trials)));
            expected[QStringLiteral("нашла другую")].append(QPointF(r.level, Rate(r.other, r.trials)));
            expected[QStringLiteral("не нашла никакой")].append(QPointF(r.level, Rate(r.none, r.trials)));
            expected[QStringLiteral("ближайшая — выбранная")].append(QPointF(r.level, Rate(r.nearest, r.trials)));
        }
    }
    // QTRY_COMPARE retries until the chart matches, allowing for redraws processed after Running
    // turns false.
    QTRY_COMPARE(ChartLines(b.sweep()), expected);

    std::vector<QString> asked;
    // The fake save dialog answers window.csv to the first request and window.png to the next. The
    // order of the two clicks therefore decides the names, and the recorded captions show which
    // button asked.
    b.sweep().AskSaveFile = [&](const QString& caption, const QString&) {
        asked.push_back(caption);
        return QString::fromStdString(b.folder.File(asked.size() == 1 ? "window.csv" : "window.png"));
    };
    b.child<QPushButton>("SaveCsvBut")->click();
    b.child<QPushButton>("SavePlotBut")->click();
    QCOMPARE(asked, (std::vector<QString>{QStringLiteral("Сохранить CSV"), QStringLiteral("Сохранить рисунок")}));

    // parcept-eval, given the same files and matching arguments, must write a byte-identical CSV
    // and an equal image, and the window's Csv must equal that CSV too.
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

// Every entry of the legend lies within it, text and all, in either mode: at the window's first
// size, on a 1280 x 800 screen, and as small as the window can be made.
void SweepWindowTest::legendReadsInFull() {
    Built b;
    QVERIFY(b.written);
    auto* legend = b.child<TChartLegend>("Legend");
    QVERIFY(legend);
    auto check = [&](const char* mode, size_t entries) {
        QCOMPARE(legend->Entries().size(), entries);
        // The minimum size is tried last. expandedTo covers a requested size below the minimum,
        // where the window keeps its minimum instead.
        for (const QSize size : {QSize(1160, 640), QSize(1280, 800), b.sweep().minimumSize()}) {
            b.sweep().resize(size);
            QTRY_COMPARE(b.sweep().size(), size.expandedTo(b.sweep().minimumSize()));
            // Lets the legend lay itself out for the new size before its entry rectangles are
            // read.
            QCoreApplication::processEvents();
            const std::vector<QRect> rects = legend->EntryRects();
            for (size_t i = 0; i < rects.size(); ++i) {
                QVERIFY2(legend->rect().contains(rects[i]),
                         qPrintable(QStringLiteral("%1, %2 x %3: «%4» at %5,%6 %7 x %8 in %9 x %10")
                                        .arg(mode)
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(legend->Entries()[i].text)
                                        .arg(rects[i].x())
                                        .arg(rects[i].y())
                                        .arg(rects[i].width())
                                        .arg(rects[i].height())
                                        .arg(legend->width())
                                        .arg(legend->height())));
            }
        }
    };
    check("noise", 4);
    // Capacity with 21 noise levels: a heading, a colour per level and the two kinds of line.
    b.child<QRadioButton>("CapacityMode")->setChecked(true);
    b.Set("StepSE", 5);
    b.Set("TrialsSE", 1);
    b.child<QPushButton>("StartBut")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    // Steps of 5 over the range give 21 levels, and one trial each keeps this run short.
    check("capacity", 1 + 21 + 2);
}

void SweepWindowTest::stopKeepsTheFinishedLevels() {
    Built b;
    QVERIFY(b.written);
    b.child<QLineEdit>("SeedEdit")->setText(QStringLiteral("5"));
    b.Set("FromSE", 0);
    b.Set("ToSE", 100);
    b.Set("StepSE", 1);
    // 20000 trials at each of 101 levels make the run long enough to stop it after the first level
    // is in.
    b.Set("TrialsSE", 20000);
    b.child<QPushButton>("StartBut")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Levels().empty(), 30000);
    QVERIFY(b.sweep().Running());
    b.child<QPushButton>("StopBut")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Остановлено")), qPrintable(b.sweep().Status()));

    const std::vector<LevelResult> kept = b.sweep().Levels();
    QVERIFY(!kept.empty());
    // Fewer than 101 levels shows that the stop came before the end.
    QVERIFY(kept.size() < 101);
    // Every kept level is whole and counted as in a run of its own.
    Evaluator e;
    e.Build(b.w->form->Entries());
    RunSettings settings;
    // A fresh Evaluator reruns the levels from 0 up to the last kept one with the same seed and
    // trials. Equal CSV means the stopped run kept only whole levels, with the same random draws
    // as a run that was not stopped.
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
    // 100000 trials keep the run going while the main window is used.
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
    // A click of Button2 must leave the window stale, which must stop the sweep and disable its
    // Start.
    b.w->form->ui.Button2->click();
    QVERIFY(b.w->Stale());
    QTRY_VERIFY_WITH_TIMEOUT(!b.sweep().Running(), 30000);
    QVERIFY2(b.sweep().Status().startsWith(QStringLiteral("Список эталонов изменился")), qPrintable(b.sweep().Status()));
    QVERIFY(!b.child<QPushButton>("StartBut")->isEnabled());
}

QTEST_MAIN(SweepWindowTest)
#include "SweepWindowTest.moc"
