#pragma once

#include "Evaluation.h"

#include <QElapsedTimer>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QButtonGroup;
class TChartLegend;
class QChart;
class QChartView;
class QLabel;
class QAbstractAxis;
class QLineEdit;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The window «Проверка сети»: measures the network on the list it was built from, as
// parcept-eval does, without a terminal. Two modes: the outcomes against the noise level, and the
// found and nearest rates against the number of stored pictures (stores of the list's first n).
// The searches run on threads of their own; the chart grows as levels finish, and «Остановить»
// keeps the levels that finished. The counts, the CSV and the plot are those of parcept-eval for
// the same list, seed and settings. Esc and Ctrl+W close it (a run goes on); it opens where it
// was last.
class TSweepForm : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Noise, Capacity };
    // The settings key of the window's size and place.
    static constexpr const char* kGeometryKey = "SweepForm/geometry";

    explicit TSweepForm(QWidget* parent = nullptr);
    // Stops a run and waits for its threads.
    ~TSweepForm() override;

    // The list the network was built from, in list order; null when the list has changed since
    // (a run is then stopped, keeping what finished, and none can start until the next build).
    // `q` is the network's code base, marked on the capacity chart's axis.
    void ShowList(std::shared_ptr<const std::vector<std::string>> entries, int32_t q = 0);

    // «Запустить»: reads the settings and starts a run; false (with the reason in the status
    // line) when they cannot be run.
    bool Start();
    // «Остановить»: the run ends after the searches under way; the levels done are kept.
    void Stop();
    bool Running() const { return worker_.joinable(); }

    Mode CurrentMode() const;
    // What the last run counted: every complete level (noise mode), or every store with its
    // complete levels (capacity mode).
    const std::vector<LevelResult>& Levels() const { return levels_; }
    const std::vector<SizeResult>& Sizes() const { return sizes_; }
    // The CSV text of the last run, as parcept-eval --csv writes it.
    std::string Csv() const;
    // Write the last run's CSV, or its plot (.png or .svg) as parcept-eval --plot draws it.
    bool SaveCsv(const QString& file) const;
    bool SavePlot(const QString& file) const;
    // Asks where to save, with a caption and a file filter; empty when the user cancels. By
    // default the Qt dialog; tests replace it.
    std::function<QString(const QString& caption, const QString& filter)> AskSaveFile;

    QString Status() const;
    // The longest time, in ms, between two turns of the event loop during the last run.
    double LongestGap() const { return longestGap_; }

signals:
    // A run ended: done, stopped or failed.
    void RunEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the threads of a run and the window share.
    struct Shared {
        std::mutex lock;
        std::atomic<bool> stop{false};
        // Levels told since the window last looked, with the store they belong to (0 in noise mode).
        std::vector<std::pair<size_t, LevelResult>> told;
        Phase phase = Phase::Sizing;
        size_t store = 0;
        size_t done = 0, total = 0;
        // Searches of the stores finished before the current one.
        size_t searchedBefore = 0;
        std::string error;
        bool ended = false;
    };

    void Poll();
    void EndRun();
    void Take(const std::vector<std::pair<size_t, LevelResult>>& told);
    // A new chart for the run's mode and settings, with its axes; its lines are made by GrowChart.
    void ResetChart();
    // Makes the next few lines of the chart, and asks to be called again while some are missing.
    void GrowChart();
    void AddToChart(const std::vector<std::pair<size_t, LevelResult>>& told);
    void ShowProgress(Phase phase, size_t store, size_t done, size_t total, size_t searchedBefore);
    void UpdateButtons();
    void SaveCsvClick();
    void SavePlotClick();
    void Place();

    QRadioButton* noiseMode_ = nullptr;
    QRadioButton* capacityMode_ = nullptr;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QSpinBox* step_ = nullptr;
    QSpinBox* trials_ = nullptr;
    QRadioButton* allPictures_ = nullptr;
    QRadioButton* somePictures_ = nullptr;
    QSpinBox* sample_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QLineEdit* sizesEdit_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* saveCsv_ = nullptr;
    QPushButton* savePlot_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* chartNote_ = nullptr;
    QChartView* chartView_ = nullptr;
    // The chart's lines, in order (in capacity mode found and nearest of each level), and of
    // them those made so far; the points of a line not made yet wait in it.
    struct Line {
        QString name;
        QPen pen;
        bool points = false;
        QList<QPointF> waiting;
    };
    static constexpr size_t kLinesAtOnce = 6;
    std::vector<Line> lines_;
    std::vector<QLineSeries*> made_;
    QAbstractAxis* chartX_ = nullptr;
    QAbstractAxis* chartY_ = nullptr;
    QTimer grow_;
    TChartLegend* legend_ = nullptr;

    std::shared_ptr<const std::vector<std::string>> entries_;
    int32_t q_ = 0;
    bool placed_ = false;

    // The run under way or last run.
    std::thread worker_;
    std::shared_ptr<Shared> shared_;
    Mode runMode_ = Mode::Noise;
    RunSettings runSettings_;
    std::vector<size_t> runSizes_;
    size_t runListed_ = 0;
    size_t levelCount_ = 0;
    size_t totalSearches_ = 0;
    std::vector<LevelResult> levels_;
    std::vector<SizeResult> sizes_;
    bool stoppedByList_ = false;

    QTimer poll_;
    QElapsedTimer runClock_;
    double searchSeconds_ = 0;
    qint64 lastPoll_ = 0;
    // The event loop's pulse: its longest pause during a run.
    QTimer pulse_;
    QElapsedTimer pulseClock_;
    double longestGap_ = 0;
};
