/*
 * Runs a check of the built network in a background thread and charts its results as they arrive.
 * ShowList hands over the list of entries, and without one nothing can start. Start copies the
 * settings into the run's members and starts worker_, which builds and searches and reports
 * through a fresh Shared under its mutex. The poll_ timer's Poll moves those reports into levels_
 * or sizes_ and the chart, then calls EndRun once the worker has ended. ResetChart only plans the
 * chart's lines in lines_; GrowChart makes them a few at a time, and points that arrive first wait
 * in their plan.
 */
#include "SweepForm.h"

#include "AraList.h"
#include "ChartLegend.h"
#include "Errors.h"
#include "FileError.h"
#include "Fonts.h"
#include "Plot.h"
#include "WindowPlace.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kNoList = QStringLiteral("Сеть не построена: постройте сеть в главном окне, чтобы проверить её.");
const QString kListChanged =
    QStringLiteral("Список эталонов изменился: постройте сеть заново, чтобы проверить её.");

// The outcomes against the noise level, in the order of the chart's series.
struct OutcomeLine {
    // Pointer to the LevelResult member this line plots; AddToChart reads it as level.*count.
    const char* name;
    int64_t LevelResult::*count;
    QColor colour;
    Qt::PenStyle line;
    double width;
};
// The order here is the order of lines_ in noise mode: AddToChart's index i picks both the outcome
// and the line. Widths fall from first to last, and earlier series are drawn below.
const OutcomeLine kOutcomes[] = {
    {"нашла выбранную", &LevelResult::found, QColor(0x2E, 0x7D, 0x32), Qt::SolidLine, 5.0},
    {"нашла другую", &LevelResult::other, QColor(0xEF, 0x6C, 0x00), Qt::DashLine, 2.5},
    {"не нашла никакой", &LevelResult::none, QColor(0xC6, 0x28, 0x28), Qt::DotLine, 2.5},
    {"ближайшая — выбранная", &LevelResult::nearest, QColor(0x15, 0x65, 0xC0), Qt::DashDotLine, 1.8},
};

// Percent of `whole`, e.g. 3 of 12 gives 25.0; a whole of 0, a level with no searches, gives 0
// rather than a division by zero.
double Rate(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// "1:05" for 65 seconds, "1:01:05" past an hour.
QString Duration(double seconds) {
    // Negative times count as 0, and the rest round to the nearest second: 65.4 gives 65.
    const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    // 3725 seconds gives 1, 02 and 05, "1:02:05"; minutes and seconds are padded to two digits.
    if (s >= 3600) return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// A whole number with its thousands apart: "105 000".
QString Count(size_t n) {
    QString digits = QString::number(static_cast<qulonglong>(n));
    // Walks from the right, putting a thin space (U+2009) before each group of three: "105000"
    // gets one at 3, "1000" one at 1, and "999" none because the loop stops at 0.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar(0x2009));
    return digits;
}

// An axis from 0 to 100 with a tick every 10, and a little room beyond both ends so that the
// points at 0 and 100 are drawn whole.
QValueAxis* PercentAxis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // The range starts at -2, so the ticks are anchored at 0 and spaced 10 apart to land on 0, 10
    // … 100 rather than on the range's ends.
    axis->setRange(-2, 102);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(10);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

QSpinBox* SpinBox(int minimum, int maximum, int value, const QString& name) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

}  // namespace

// Qt::Window makes this a window of its own even though it has a parent.
TSweepForm::TSweepForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Проверка сети"));
    setFont(WindowFont(13));
    // Escape and Ctrl+W both close the window.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    // What to measure.
    noiseMode_ = new QRadioButton(QStringLiteral("Шум: исходы поиска при каждом уровне шума"));
    noiseMode_->setObjectName(QStringLiteral("NoiseMode"));
    capacityMode_ = new QRadioButton(QStringLiteral("Ёмкость: сети из первых n эталонов"));
    capacityMode_->setObjectName(QStringLiteral("CapacityMode"));
    noiseMode_->setChecked(true);
    sizesEdit_ = new QLineEdit;
    sizesEdit_->setObjectName(QStringLiteral("SizesEdit"));
    sizesEdit_->setToolTip(QStringLiteral("Сколько эталонов в каждой сети, через запятую"));
    auto* modeBox = new QGroupBox(QStringLiteral("Что проверить"));
    auto* modeLayout = new QFormLayout(modeBox);
    modeLayout->addRow(noiseMode_);
    modeLayout->addRow(capacityMode_);
    modeLayout->addRow(QStringLiteral("Размеры сетей:"), sizesEdit_);

    // The settings, with parcept-eval's defaults.
    from_ = SpinBox(0, 100, 0, QStringLiteral("FromSE"));
    to_ = SpinBox(0, 100, 100, QStringLiteral("ToSE"));
    step_ = SpinBox(1, 100, 5, QStringLiteral("StepSE"));
    trials_ = SpinBox(1, 1000000, 10, QStringLiteral("TrialsSE"));
    allPictures_ = new QRadioButton(QStringLiteral("все"));
    allPictures_->setObjectName(QStringLiteral("AllPictures"));
    somePictures_ = new QRadioButton(QStringLiteral("случайные, штук:"));
    somePictures_->setObjectName(QStringLiteral("SomePictures"));
    allPictures_->setChecked(true);
    sample_ = SpinBox(1, TArrayList::kCapacity, 100, QStringLiteral("SampleSE"));
    // Seeded from the clock so each opening starts with a different seed; the validator allows up
    // to 20 digits, which can exceed 18446744073709551615, so Start parses it again.
    seed_ = new QLineEdit(QString::number(static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch())));
    seed_->setObjectName(QStringLiteral("SeedEdit"));
    seed_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,20}")), seed_));
    seed_->setToolTip(QStringLiteral("С тем же числом и теми же настройками проверка повторяется в точности"));
    auto* newSeed = Button(QStringLiteral("Новое"), QStringLiteral("NewSeedBut"));
    connect(newSeed, &QPushButton::clicked, this, [this] {
        seed_->setText(QString::number(static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch())));
    });

    auto* levels = new QHBoxLayout;
    // Each pair is a label and its box, laid out in a row as "от … до … шаг …".
    for (auto [text, box] : {std::pair{QStringLiteral("от"), from_}, {QStringLiteral("до"), to_},
                             {QStringLiteral("шаг"), step_}}) {
        levels->addWidget(new QLabel(text));
        levels->addWidget(box);
    }
    levels->addStretch(1);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(allPictures_);
    pictures->addWidget(somePictures_);
    pictures->addWidget(sample_);
    pictures->addStretch(1);
    auto* seedRow = new QHBoxLayout;
    seedRow->addWidget(seed_, 1);
    seedRow->addWidget(newSeed);
    auto* settingsBox = new QGroupBox(QStringLiteral("Настройки"));
    auto* settings = new QFormLayout(settingsBox);
    settings->addRow(QStringLiteral("Уровни шума, %:"), levels);
    settings->addRow(QStringLiteral("Поисков на эталон:"), trials_);
    settings->addRow(QStringLiteral("Эталонов на уровень:"), pictures);
    settings->addRow(QStringLiteral("Начальное число:"), seedRow);

    // The run.
    start_ = Button(QStringLiteral("Запустить"), QStringLiteral("StartBut"));
    stop_ = Button(QStringLiteral("Остановить"), QStringLiteral("StopBut"));
    saveCsv_ = Button(QStringLiteral("Сохранить CSV"), QStringLiteral("SaveCsvBut"));
    savePlot_ = Button(QStringLiteral("Сохранить рисунок"), QStringLiteral("SavePlotBut"));
    start_->setFont(WindowFont(13, QFont::Bold));
    connect(start_, &QPushButton::clicked, this, [this] { Start(); });
    connect(stop_, &QPushButton::clicked, this, &TSweepForm::Stop);
    connect(saveCsv_, &QPushButton::clicked, this, &TSweepForm::SaveCsvClick);
    connect(savePlot_, &QPushButton::clicked, this, &TSweepForm::SavePlotClick);
    auto* buttons = new QHBoxLayout;
    // Start and Stop sit on the left; the stretch pushes the two save buttons to the right.
    for (QPushButton* b : {start_, stop_}) buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {saveCsv_, savePlot_}) buttons->addWidget(b);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("Progress"));
    // Per-mille steps: ShowProgress scales every fraction to 0 .. 1000.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progressText_ = new QLabel;
    progressText_->setObjectName(QStringLiteral("ProgressText"));
    // Two lines that change ten times a second: they wrap within the column the settings make and
    // never widen it, or the chart beside them would be laid out and drawn anew each time.
    progressText_->setWordWrap(true);
    progressText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stays until ShowList brings a list.
    status_ = new QLabel(kNoList);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->setFont(WindowFont(13, QFont::Bold));

    chartView_ = new QChartView;
    chartView_->setObjectName(QStringLiteral("Chart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(560, 360);
    // The chart's own legend keeps to one row and shortens what does not fit; this one wraps.
    legend_ = new TChartLegend;
    legend_->setObjectName(QStringLiteral("Legend"));
    legend_->setFont(WindowFont(12));
    chartNote_ = new QLabel;
    chartNote_->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(modeBox);
    left->addWidget(settingsBox);
    left->addLayout(buttons);
    left->addWidget(progress_);
    left->addWidget(progressText_);
    left->addWidget(status_);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(chartView_, 1);
    right->addWidget(legend_);
    right->addWidget(chartNote_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addLayout(right, 1);

    // The radio buttons decide whether the sizes field and the sample box can be edited.
    for (QRadioButton* r : {noiseMode_, capacityMode_, allPictures_, somePictures_})
        connect(r, &QRadioButton::toggled, this, &TSweepForm::UpdateButtons);

    // Every 50 ms, while a run lasts, Poll collects what the worker has reported.
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &TSweepForm::Poll);
    grow_.setObjectName(QStringLiteral("GrowChart"));
    grow_.setSingleShot(true);
    // A single-shot timer of 0 fires once the event loop has handled what is pending, so each
    // GrowChart call falls between other work; GrowChart starts it again until every line exists.
    grow_.setInterval(0);
    connect(&grow_, &QTimer::timeout, this, &TSweepForm::GrowChart);
    poll_.setObjectName(QStringLiteral("Poll"));
    pulse_.setObjectName(QStringLiteral("Pulse"));
    // Every 5 ms during a run, records the longest time in milliseconds between two ticks, which
    // is how long the event loop was kept from running.
    pulse_.setInterval(5);
    connect(&pulse_, &QTimer::timeout, this, [this] {
        longestGap_ = std::max(longestGap_, static_cast<double>(pulseClock_.nsecsElapsed()) / 1e6);
        pulseClock_.restart();
    });

    // Builds the empty chart for the current runMode_ before any run, and sets the buttons for a
    // window with no list.
    ResetChart();
    UpdateButtons();
}

TSweepForm::~TSweepForm() {
    // hideEvent saves the geometry when the window is hidden; a window destroyed while shown is
    // saved here instead.
    if (isVisible()) QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
    // shared_ is null until the first run. Asking the worker to stop and then joining it is
    // required, since destroying a joinable std::thread calls std::terminate.
    if (shared_) shared_->stop.store(true);
    if (worker_.joinable()) worker_.join();
}

// A null list means the network is gone or stale. The worker keeps its own copy of the old list
// pointer, so a run can finish its current searches after the window drops the list.
void TSweepForm::ShowList(std::shared_ptr<const std::vector<std::string>> entries, int32_t q) {
    entries_ = std::move(entries);
    q_ = q;
    if (entries_) {
        std::string text;
        // Proposes the sizes for capacity mode, joined with ", ", e.g. "500, 1000, 2000".
        for (const size_t size : DefaultSizes(entries_->size())) text += (text.empty() ? "" : ", ") + std::to_string(size);
        sizesEdit_->setText(QString::fromStdString(text));
        if (!Running()) status_->setText(QStringLiteral("Сеть из %1 эталонов готова к проверке.").arg(Count(entries_->size())));
    } else if (Running()) {
        // Marks the stop so that EndRun reports the changed list rather than a plain stop.
        stoppedByList_ = true;
        Stop();
    } else {
        status_->setText(kListChanged);
    }
    UpdateButtons();
}

TSweepForm::Mode TSweepForm::CurrentMode() const {
    return capacityMode_->isChecked() ? Mode::Capacity : Mode::Noise;
}

QString TSweepForm::Status() const {
    return status_->text();
}

void TSweepForm::UpdateButtons() {
    const bool running = Running();
    // Start needs a list and no run; Stop is disabled once a stop was asked for, as the worker may
    // still take a while to end.
    start_->setEnabled(!running && entries_);
    stop_->setEnabled(running && !shared_->stop.load());
    // Results stay from the last run until Start clears them, and they can only be saved while no
    // run is going.
    const bool results = !levels_.empty() || !sizes_.empty();
    saveCsv_->setEnabled(!running && results);
    savePlot_->setEnabled(!running && results);
    for (QWidget* w : std::initializer_list<QWidget*>{noiseMode_, capacityMode_, from_, to_, step_, trials_,
                                                      allPictures_, somePictures_, seed_})
        w->setEnabled(!running);
    sizesEdit_->setEnabled(!running && capacityMode_->isChecked());
    sample_->setEnabled(!running && somePictures_->isChecked());
}

// Until the settings are copied below, a failed check only writes its reason into the status and
// returns false, leaving the last run's results and chart untouched.
bool TSweepForm::Start() {
    if (Running() || !entries_) return false;
    RunSettings settings;
    settings.levels = {from_->value(), to_->value(), step_->value()};
    if (settings.levels.first > settings.levels.last) {
        status_->setText(QStringLiteral("Уровни шума: «от» больше, чем «до»."));
        return false;
    }
    settings.trials = trials_->value();
    bool ok = false;
    settings.seed = seed_->text().toULongLong(&ok);
    if (!ok) {
        // Reached when toULongLong fails, e.g. a 20-digit seed beyond 64 bits.
        status_->setText(QStringLiteral("Начальное число — целое от 0 до 18446744073709551615."));
        return false;
    }
    // A sample of 0 stands for all pictures.
    settings.sample = somePictures_->isChecked() ? static_cast<size_t>(sample_->value()) : 0;
    const Mode mode = CurrentMode();
    std::vector<size_t> sizes;
    if (mode == Mode::Capacity) {
        if (!ParseSizes(sizesEdit_->text().toStdString(), sizes)) {
            status_->setText(QStringLiteral("Размеры сетей — числа от 1 до %1 через запятую, например 500, 1000, 2000.")
                                 .arg(TArrayList::kCapacity));
            return false;
        }
        // Only the last parsed size is checked against the list's length, taken as the largest.
        if (sizes.back() > entries_->size()) {
            status_->setText(QStringLiteral("В списке %1 эталонов, меньше, чем %2.").arg(entries_->size()).arg(sizes.back()));
            return false;
        }
    }

    // From here on the chart, progress and saving use these copies, not the widgets, which the
    // user may change once the run ends.
    runMode_ = mode;
    runSettings_ = settings;
    runSizes_ = sizes;
    runListed_ = entries_->size();
    levelCount_ = settings.levels.Levels().size();
    totalSearches_ = 0;
    const size_t trials = static_cast<size_t>(settings.trials);
    if (mode == Mode::Noise) {
        // E.g. 21 levels, 100 sampled pictures and 10 trials give 21 000 searches.
        totalSearches_ = levelCount_ * SampledPictures(runListed_, settings.sample, settings.seed).size() * trials;
    } else {
        for (const size_t size : sizes)
            totalSearches_ += levelCount_ * std::min(size, settings.sample > 0 ? settings.sample : size) * trials;
    }
    levels_.clear();
    sizes_.clear();
    stoppedByList_ = false;
    // Must follow the copies above, because ResetChart reads runMode_, runSizes_, and
    // runSettings_.
    ResetChart();

    // Entries relative to the current folder are taken from the folder current now (the main
    // window may change it); the thread joins them to it, which takes thousands of entries
    // longer than the window should wait.
    std::error_code noFolder;
    // If the current folder cannot be read, the path is empty and the worker uses the entries
    // unchanged.
    const std::filesystem::path folder = std::filesystem::current_path(noFolder);
    // A new Shared each run, so nothing reported by an earlier run can reach this one; the worker
    // holds its own shared_ptr and copies of the settings, sizes and mode.
    shared_ = std::make_shared<Shared>();
    std::shared_ptr<Shared> shared = shared_;
    worker_ = std::thread([shared, listed = entries_, folder, settings, sizes, mode] {
        // The searching threads, which inherit this, give way to the window's own.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 2);
        auto entries = std::make_shared<std::vector<std::string>>();
        entries->reserve(listed->size());
        for (const std::string& entry : *listed) {
            const std::filesystem::path path(entry);
            // Absolute entries, and all entries when no folder was found, are kept as listed.
            entries->push_back(folder.empty() || !path.is_relative() ? entry : (folder / path).string());
        }
        // searchedBefore sums the totals of the stores already searched, so that searched counts
        // run across every network. E.g. store 500 searches 3000, then store 1000 starts building:
        // 3000 is added, and 200 done on store 1000 shows 3200.
        auto progress = [shared](Phase phase, size_t store, size_t done, size_t total) {
            const std::lock_guard<std::mutex> lock(shared->lock);
            // Covers one store's searching followed directly by another's, with no build between
            // them.
            if (phase == Phase::Searching && shared->phase == Phase::Searching && store != shared->store)
                shared->searchedBefore += shared->total;
            if (phase != Phase::Searching && shared->phase == Phase::Searching) shared->searchedBefore += shared->total;
            shared->phase = phase;
            shared->store = store;
            shared->done = done;
            shared->total = total;
        };
        // Results queue here until Poll, or EndRun, takes them.
        auto told = [shared](size_t store, const LevelResult& level) {
            const std::lock_guard<std::mutex> lock(shared->lock);
            shared->told.emplace_back(store, level);
        };
        try {
            if (mode == Mode::Noise) {
                Evaluator evaluator;
                evaluator.Build(*entries, [&](BuildStage stage, size_t done, size_t total) {
                    progress(PhaseOf(stage), 0, done, total);
                    // Returning false asks the build to stop; a cancelled build's
                    // BuildCancelledError is caught below and ends the run with no error.
                    return !shared->stop.load();
                });
                evaluator.Run(
                    settings, [&](size_t done, size_t total) { progress(Phase::Searching, 0, done, total); },
                    &shared->stop, [&](const LevelResult& level) { told(0, level); });
            } else {
                RunSizes(*entries, sizes, settings,
                         [&](size_t size, Phase phase, size_t done, size_t total) { progress(phase, size, done, total); },
                         &shared->stop, told);
            }
        } catch (const BuildCancelledError&) {
        } catch (const FileError& e) {
            const std::lock_guard<std::mutex> lock(shared->lock);
            // The file's path is put before the message.
            shared->error = e.Path() + ": " + e.what();
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> lock(shared->lock);
            shared->error = e.what();
        }
        const std::lock_guard<std::mutex> lock(shared->lock);
        // Set under the lock after the last result was queued, so once Poll sees it, every result
        // is either in hand or still in told for EndRun.
        shared->ended = true;
    });

    runClock_.start();
    // searchSeconds_ counts only the time spent searching, so the rate leaves out reading and
    // building.
    searchSeconds_ = 0;
    lastPoll_ = 0;
    longestGap_ = 0;
    pulseClock_.start();
    pulse_.start();
    poll_.start();
    progress_->setValue(0);
    // The trailing newline keeps the two lines the later texts have.
    progressText_->setText(QStringLiteral("Чтение изображений…\n"));
    status_->setText(QStringLiteral("Идёт проверка: начальное число %1.").arg(seed_->text()));
    UpdateButtons();
    return true;
}

// Only asks: the worker ends after the searches it has begun, and Poll then calls EndRun.
void TSweepForm::Stop() {
    if (!Running()) return;
    shared_->stop.store(true);
    status_->setText(QStringLiteral("Останавливается: дожидается начатых поисков…"));
    UpdateButtons();
}

void TSweepForm::Poll() {
    std::vector<std::pair<size_t, LevelResult>> told;
    Phase phase;
    size_t store, done, total, before;
    bool ended;
    std::string error;
    {
        const std::lock_guard<std::mutex> lock(shared_->lock);
        told.swap(shared_->told);
        phase = shared_->phase;
        store = shared_->store;
        done = shared_->done;
        total = shared_->total;
        before = shared_->searchedBefore;
        ended = shared_->ended;
        error = shared_->error;
    }
    const qint64 now = runClock_.elapsed();
    // The time since the last poll counts as searching when the phase now is searching; an
    // estimate at 50 ms grain.
    if (phase == Phase::Searching) searchSeconds_ += static_cast<double>(now - lastPoll_) / 1000.0;
    lastPoll_ = now;
    Take(told);
    ShowProgress(phase, store, done, total, before);
    // EndRun stops poll_, so this is the last Poll of the run.
    if (ended) EndRun();
}

// In capacity mode, results are grouped by store in arrival order: a store unlike the last one
// starts a new SizeResult, so each store's results must arrive together.
void TSweepForm::Take(const std::vector<std::pair<size_t, LevelResult>>& told) {
    if (told.empty()) return;
    for (const auto& [store, level] : told) {
        if (runMode_ == Mode::Noise) {
            levels_.push_back(level);
        } else {
            if (sizes_.empty() || sizes_.back().pictures != store) sizes_.push_back(SizeResult{store, 0, {}});
            sizes_.back().levels.push_back(level);
        }
    }
    AddToChart(told);
}

void TSweepForm::ShowProgress(Phase phase, size_t store, size_t done, size_t total, size_t searchedBefore) {
    const QString where = runMode_ == Mode::Capacity ? QStringLiteral("сеть из %1: ").arg(Count(store)) : QString();
    // In capacity mode each network is read and built in turn; only noise mode shows those stages
    // on the bar.
    if (phase != Phase::Searching) {
        // The build reads every picture twice: each stage counts them once, under its own name,
        // and fills its half of the bar.
        const bool sizing = phase == Phase::Sizing;
        progressText_->setText(where + (sizing ? QStringLiteral("размеры изображений, %1 из %2\n")
                                               : QStringLiteral("запоминание изображений, %1 из %2\n"))
                                           .arg(Count(done))
                                           .arg(Count(total)));
        if (runMode_ == Mode::Noise && total > 0)
            progress_->setValue(static_cast<int>((sizing ? 0 : 500) + 500 * done / total));
        return;
    }
    const size_t searched = searchedBefore + done;
    // The min keeps the bar at 1000 should the searches outrun the estimate; 3200 of 45 000 gives
    // 71.
    if (totalSearches_ > 0) progress_->setValue(static_cast<int>(1000 * std::min(searched, totalSearches_) / totalSearches_));
    const double rate = searchSeconds_ > 0 ? static_cast<double>(searched) / searchSeconds_ : 0;
    QString text = where + QStringLiteral("поисков %1 из %2\n").arg(Count(searched)).arg(Count(totalSearches_));
    if (rate > 0) {
        text += QStringLiteral("%1 в секунду").arg(Count(static_cast<size_t>(rate)));
        if (searched < totalSearches_)
            text += QStringLiteral(" · осталось %1").arg(Duration(static_cast<double>(totalSearches_ - searched) / rate));
    }
    progressText_->setText(text);
}

void TSweepForm::EndRun() {
    // Timers stop first so no Poll runs against a finished run; the worker has already set ended,
    // so the join does not wait long.
    poll_.stop();
    pulse_.stop();
    worker_.join();
    std::string error;
    {
        const std::lock_guard<std::mutex> lock(shared_->lock);
        error = shared_->error;
        // Takes any results Poll did not get.
        Take(shared_->told);
        shared_->told.clear();
    }
    // A stop caused by the list sets this flag too; the order below reports an error first, then
    // the list, then a plain stop.
    const bool stopped = shared_->stop.load();
    const double seconds = static_cast<double>(runClock_.elapsed()) / 1000.0;
    QString done;
    if (runMode_ == Mode::Noise) {
        done = QStringLiteral("уровней шума готово %1 из %2").arg(levels_.size()).arg(levelCount_);
    } else {
        size_t complete = 0;
        // A network counts as done only with a result for every level.
        for (const SizeResult& s : sizes_) complete += s.levels.size() == levelCount_ ? 1 : 0;
        done = QStringLiteral("сетей готово %1 из %2").arg(complete).arg(runSizes_.size());
    }
    if (!error.empty()) {
        status_->setText(QStringLiteral("Проверка прервана ошибкой: %1; %2.").arg(QString::fromStdString(error), done));
    } else if (stoppedByList_) {
        status_->setText(QStringLiteral("Список эталонов изменился, проверка остановлена: %1. Постройте сеть заново, "
                                        "чтобы проверить её.")
                             .arg(done));
    } else if (stopped) {
        status_->setText(QStringLiteral("Остановлено: %1, они сохранены.").arg(done));
    } else {
        status_->setText(QStringLiteral("Готово за %1: %2.").arg(Duration(seconds), done));
        // Only a run that ran to its end fills the bar.
        progress_->setValue(1000);
    }
    UpdateButtons();
    emit RunEnded();
}

// Plans the lines without making them, clearing the plans and series of the last chart.
void TSweepForm::ResetChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    std::vector<TChartLegend::Entry> legend;
    lines_.clear();
    made_.clear();
    QValueAxis* y = PercentAxis(QStringLiteral("Доля поисков, %"));
    chart->addAxis(y, Qt::AlignLeft);
    QAbstractAxis* x = nullptr;
    if (runMode_ == Mode::Noise) {
        chart->setTitle(QStringLiteral("Исходы поиска при разном шуме"));
        x = PercentAxis(QStringLiteral("Шум, %"));
        chart->addAxis(x, Qt::AlignBottom);
        for (const OutcomeLine& outcome : kOutcomes) {
            // The widest below, so lines that lie on each other all show.
            lines_.push_back({QString::fromUtf8(outcome.name), QPen(outcome.colour, outcome.width, outcome.line), true, {}});
            legend.push_back({lines_.back().pen, true, lines_.back().name});
        }
        chartNote_->setText(QStringLiteral("Доля поисков с каждым исходом; «ближайшая» — у выбранной больше всего "
                                           "совпадений с зашумлённой, что бы ни решило голосование."));
    } else {
        chart->setTitle(QStringLiteral("Сколько эталонов сеть различает"));
        // The stores on a scale of their logarithm, each labelled with its size, and Q marked.
        auto* stores = new QCategoryAxis;
        x = stores;
        stores->setTitleText(QStringLiteral("Эталонов в сети"));
        stores->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        std::vector<std::pair<double, QString>> marks;
        // The x of a store is log2 of its size: 500 is about 8.97 and 1000 about 9.97, so each
        // doubling takes the same width.
        for (const size_t size : runSizes_) marks.emplace_back(std::log2(static_cast<double>(size)), QString::number(size));
        double from = marks.empty() ? 0 : marks.front().first, to = marks.empty() ? 1 : marks.back().first;
        // A span under one doubling, such as a single size, is widened by half on each side so the
        // axis has width.
        if (to - from < 1) {
            from -= 0.5;
            to += 0.5;
        }
        // -1 stands for an unknown Q; Q is drawn only inside the stores' span.
        const double q = q_ > 0 ? std::log2(static_cast<double>(q_)) : -1;
        const bool qShown = q_ > 0 && q >= from && q <= to;
        // 3.5% of the span on each side keeps the end points whole.
        const double margin = 0.035 * (to - from);
        stores->setRange(from - margin, to + margin);
        stores->setStartValue(from - margin);
        for (const auto& [at, label] : marks) stores->append(label, at);
        chart->addAxis(stores, Qt::AlignBottom);
        if (qShown) {
            // Q on the axis above, where no store's size is written.
            auto* top = new QCategoryAxis;
            top->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
            top->setRange(from - margin, to + margin);
            top->setStartValue(from - margin);
            top->append(QStringLiteral("Q = %1 (основание кода)").arg(q_), q);
            top->setGridLineVisible(false);
            chart->addAxis(top, Qt::AlignTop);
            // The line at Q is a series of its own outside lines_, made at once, and runs from the
            // y axis's minimum to its maximum.
            auto* line = new QLineSeries;
            line->setName(QStringLiteral("Q = %1").arg(q_));
            line->setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5, Qt::DashLine));
            line->append(q, y->min());
            line->append(q, y->max());
            chart->addSeries(line);
            line->attachAxis(stores);
            line->attachAxis(top);
            line->attachAxis(y);
        }
        const std::vector<int> levels = runSettings_.levels.Levels();
        legend.push_back({Qt::NoPen, false, QStringLiteral("Шум:")});
        for (size_t l = 0; l < levels.size(); ++l) {
            // Per level the vote's line, solid with its points, and the nearest picture's, dashed.
            const QColor colour = LevelColour(l, levels.size());
            lines_.push_back({QStringLiteral("%1%").arg(levels[l]), QPen(colour, 2.5), true, {}});
            legend.push_back({lines_.back().pen, true, lines_.back().name});
            lines_.push_back({QString(), QPen(colour, 1.5, Qt::DashLine), false, {}});
        }
        // How the two lines of a level differ; Q is written on the axis above.
        const QColor grey(0x40, 0x40, 0x40);
        legend.push_back({QPen(grey, 2.5), true, QStringLiteral("нашла выбранную"), true});
        legend.push_back({QPen(grey, 1.5, Qt::DashLine), false, QStringLiteral("ближайшая — выбранная")});
        QString note = QStringLiteral("Цвет — уровень шума. «Ближайшая — выбранная»: у выбранной больше всего совпадений "
                                      "с зашумлённой, что бы ни решило голосование.");
        if (q_ > 0 && !qShown)
            note += QStringLiteral(" Основание кода Q = %1 больше самой большой сети, на оси его нет.").arg(q_);
        chartNote_->setText(note);
    }
    legend_->SetEntries(std::move(legend));
    QChart* old = chartView_->chart();
    // The view gives up the old chart without deleting it; deleting it also deletes its series and
    // axes.
    chartView_->setChart(chart);
    delete old;
    // GrowChart attaches each new series to these axes.
    chartX_ = x;
    chartY_ = y;
    // A chart takes a third of a millisecond for each line it is given, 43 lines in capacity
    // mode: they are added a few at a time, between other work of the window, not all at once.
    if (!lines_.empty()) grow_.start();
}

void TSweepForm::GrowChart() {
    QChart* chart = chartView_->chart();
    // Lines are made in the order of lines_, so made_[i] is always the series of lines_[i]; points
    // that were waiting go into the new series.
    for (size_t added = 0; added < kLinesAtOnce && made_.size() < lines_.size(); ++added) {
        Line& planned = lines_[made_.size()];
        auto* series = new QLineSeries;
        series->setName(planned.name);
        series->setPen(planned.pen);
        series->setPointsVisible(planned.points);
        series->append(planned.waiting);
        planned.waiting.clear();
        chart->addSeries(series);
        series->attachAxis(chartX_);
        series->attachAxis(chartY_);
        made_.push_back(series);
    }
    // Leaves the rest for the next turn of the event loop.
    if (made_.size() < lines_.size()) grow_.start();
}

void TSweepForm::AddToChart(const std::vector<std::pair<size_t, LevelResult>>& told) {
    // The new points of each line, handed over at once: one line changed is one line drawn again,
    // however many of its points arrived since the last look. A line not made yet keeps them.
    std::vector<QList<QPointF>> added(lines_.size());
    const std::vector<int> levels = runSettings_.levels.Levels();
    for (const auto& [store, level] : told) {
        // Noise mode: each result adds one point to each outcome's line, at x = its noise level.
        if (runMode_ == Mode::Noise) {
            for (size_t i = 0; i < std::size(kOutcomes); ++i)
                added[i].append(QPointF(level.level, Rate(level.*kOutcomes[i].count, level.trials)));
            continue;
        }
        const auto at = std::find(levels.begin(), levels.end(), level.level);
        // A level that is not among the run's levels has no lines and is skipped.
        if (at == levels.end()) continue;
        // Found and nearest of each level, in the order of the levels.
        const size_t found = 2 * static_cast<size_t>(at - levels.begin());
        const double x = std::log2(static_cast<double>(store));
        added[found].append(QPointF(x, Rate(level.found, level.trials)));
        added[found + 1].append(QPointF(x, Rate(level.nearest, level.trials)));
    }
    for (size_t i = 0; i < added.size(); ++i) {
        if (added[i].isEmpty()) continue;
        if (i < made_.size())
            made_[i]->replace(made_[i]->points() + added[i]);
        else
            lines_[i].waiting += added[i];
    }
}

std::string TSweepForm::Csv() const {
    return runMode_ == Mode::Noise ? FormatCsv(levels_) : FormatSizesCsv(sizes_);
}

// The path is passed in the local 8-bit encoding.
bool TSweepForm::SaveCsv(const QString& file) const {
    return WriteTextFile(file.toLocal8Bit().toStdString(), Csv());
}

bool TSweepForm::SavePlot(const QString& file) const {
    if (runMode_ == Mode::Capacity) return WriteSizesPlot(sizes_, SizesPlotTitle(runSettings_.trials), file);
    // The same count of sampled pictures the run searched, drawn again from the same seed, goes
    // into the title.
    const size_t searched = SampledPictures(runListed_, runSettings_.sample, runSettings_.seed).size();
    return WritePlot(levels_, RatePlotTitle(runListed_, searched * static_cast<uint64_t>(runSettings_.trials)), file);
}

void TSweepForm::SaveCsvClick() {
    // A set AskSaveFile takes the dialog's place.
    const QString file = AskSaveFile ? AskSaveFile(QStringLiteral("Сохранить CSV"), QStringLiteral("CSV (*.csv)"))
                                     : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить CSV"), QString(),
                                                                    QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty()) return;
    status_->setText(SaveCsv(file) ? QStringLiteral("Таблица сохранена: %1").arg(file)
                                   : QStringLiteral("Не удалось записать файл %1").arg(file));
}

void TSweepForm::SavePlotClick() {
    const QString filter = QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)");
    QString file = AskSaveFile ? AskSaveFile(QStringLiteral("Сохранить рисунок"), filter)
                               : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить рисунок"), QString(), filter);
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    status_->setText(SavePlot(file) ? QStringLiteral("Рисунок сохранён: %1").arg(file)
                                    : QStringLiteral("Не удалось записать файл %1").arg(file));
}

void TSweepForm::Place() {
    // PlaceWindow is given the key the geometry is saved under and a size of 1160 × 640.
    PlaceWindow(*this, kGeometryKey, QSize(1160, 640));
}

void TSweepForm::showEvent(QShowEvent* event) {
    // Only the first show that the program asks for places the window; one from the window system,
    // such as un-minimizing, does not.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        Place();
    }
    QWidget::showEvent(event);
}

void TSweepForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Saves the geometry when the program hides the window, not when the window system does.
    if (!event->spontaneous()) QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
}
