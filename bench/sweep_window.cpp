// Runs the window «Проверка сети» as a user would and times it: the main window reads
// file_list.lst from the current folder and builds the network, the sweep window opens from its
// button and runs with the settings given; prints the run's time and the longest pause of the
// event loop during it, and can save the CSV and the plot, or stay open for a screenshot.
// It also names the event the window's thread took longest over and the one that cost it most
// processor time, each split into the time it ran and the time it waited for a processor: on a
// busy machine a long pause is mostly the waiting, and only the running is the window's own.
// (The kernel counts a wait when it ends, so a wait begun just before an event counts in it.)
//
//   bench_sweep_window [--levels F:T:S] [--trials T] [--seed S] [--sample K] [--sizes LIST]
//                      [--csv FILE] [--plot FILE] [--stay SECONDS]
// (--sizes: capacity mode with those sizes; "default" keeps the window's own.)

#include "MainUnit.h"
#include "SweepForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// The calling thread's processor time, and its time spent ready to run but waiting for a
// processor (Linux's schedstat; 0 where it cannot be read), in ms.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double ThreadWaitMs() {
    unsigned long long ran = 0, waited = 0;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%llu %llu", &ran, &waited) != 2) waited = 0;
        std::fclose(f);
    }
    return static_cast<double>(waited) / 1e6;
}

// What one event took: in all, on a processor, waiting for one; and who had it.
struct EventTime {
    double wall = 0, cpu = 0, wait = 0;
    std::string what;
    void Print(const char* heading) const {
        std::printf("%s: %.1f ms (%.1f ms running, %.1f ms waiting for a processor), %s\n", heading, wall, cpu, wait,
                    what.c_str());
    }
};

// Times every event the window's thread delivers from its loop (not those sent from within
// another's handling, which that one's time includes).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool timing = false;
    EventTime longest, costliest;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        const int type = event->type();
        // Asked before the event is handled, which may delete the receiver.
        const char* receiverClass = receiver->metaObject()->className();
        const QString receiverName = receiver->objectName();
        QElapsedTimer clock;
        clock.start();
        const double cpu = ThreadCpuMs(), wait = ThreadWaitMs();
        const bool handled = QApplication::notify(receiver, event);
        const EventTime t{static_cast<double>(clock.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu, ThreadWaitMs() - wait,
                          {}};
        --depth_;
        if (t.wall > longest.wall || t.cpu > costliest.cpu) {
            EventTime named = t;
            named.what = std::string(receiverClass) + (receiverName.isEmpty() ? "" : " " + receiverName.toStdString()) +
                         ", event type " + std::to_string(type);
            if (t.wall > longest.wall) longest = named;
            if (t.cpu > costliest.cpu) costliest = named;
        }
        return handled;
    }

private:
    int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto take = [&](const QString& name) {
        const qsizetype at = args.indexOf(name);
        if (at < 0 || at + 1 >= args.size()) return QString();
        const QString value = args[at + 1];
        args.remove(at, 2);
        return value;
    };
    const QString levels = take("--levels"), trials = take("--trials"), seed = take("--seed"), sample = take("--sample"),
                  sizes = take("--sizes"), csv = take("--csv"), plot = take("--plot"), stay = take("--stay");

    TForm1 form;
    form.show();
    form.ui.CreateNet->click();
    if (!form.ui.SweepBut->isEnabled()) {
        std::fprintf(stderr, "the network was not built\n");
        return 1;
    }
    form.ui.SweepBut->click();
    TSweepForm& sweep = *form.SweepForm;
    auto spin = [&](const char* name, int value) { sweep.findChild<QSpinBox*>(name)->setValue(value); };
    if (!levels.isEmpty()) {
        const QStringList parts = levels.split(':');
        spin("FromSE", parts.value(0).toInt());
        spin("ToSE", parts.value(1).toInt());
        spin("StepSE", parts.value(2).toInt());
    }
    if (!trials.isEmpty()) spin("TrialsSE", trials.toInt());
    if (!seed.isEmpty()) sweep.findChild<QLineEdit*>("SeedEdit")->setText(seed);
    if (!sample.isEmpty()) {
        sweep.findChild<QRadioButton*>("SomePictures")->setChecked(true);
        spin("SampleSE", sample.toInt());
    }
    if (!sizes.isEmpty()) {
        sweep.findChild<QRadioButton*>("CapacityMode")->setChecked(true);
        if (sizes != "default") sweep.findChild<QLineEdit*>("SizesEdit")->setText(sizes);
    }

    // The window is shown and drawn before the run starts, as it is when a user presses the button.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

    // A pulse of the bench's own beside the window's: its longest pause split as the events are.
    EventTime pause;
    QTimer pulse;
    pulse.setInterval(5);
    QElapsedTimer sincePulse;
    double cpuAtPulse = 0, waitAtPulse = 0;
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const double wall = static_cast<double>(sincePulse.nsecsElapsed()) / 1e6;
        const double cpu = ThreadCpuMs(), wait = ThreadWaitMs();
        if (wall > pause.wall) pause = {wall, cpu - cpuAtPulse, wait - waitAtPulse, "between two turns of the loop"};
        sincePulse.start();
        cpuAtPulse = cpu;
        waitAtPulse = wait;
    });

    QEventLoop loop;
    QObject::connect(&sweep, &TSweepForm::RunEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    app.timing = true;
    sincePulse.start();
    cpuAtPulse = ThreadCpuMs();
    waitAtPulse = ThreadWaitMs();
    pulse.start();
    sweep.findChild<QPushButton*>("StartBut")->click();
    if (!sweep.Running()) {
        std::fprintf(stderr, "the run did not start: %s\n", qPrintable(sweep.Status()));
        return 1;
    }
    loop.exec();
    app.timing = false;
    pulse.stop();
    std::printf("window: %.2f s, longest pause of the event loop %.1f ms\n", clock.nsecsElapsed() / 1e9,
                sweep.LongestGap());
    std::printf("%s\n", qPrintable(sweep.Status()));
    pause.Print("longest pause");
    app.longest.Print("longest event");
    app.costliest.Print("costliest event");
    std::fflush(stdout);
    if (!csv.isEmpty() && !sweep.SaveCsv(csv)) return 1;
    if (!plot.isEmpty() && !sweep.SavePlot(plot)) return 1;
    if (!stay.isEmpty()) {
        QTimer::singleShot(static_cast<int>(stay.toDouble() * 1000), &app, &QApplication::quit);
        app.exec();
    }
    return 0;
}
