// Runs the window «Проверка сети» as a user would and times it: the main window reads
// file_list.lst from the current folder and builds the network, the sweep window opens from its
// button and runs with the settings given; prints the run's time and the longest pause of the
// event loop during it, and can save the CSV and the plot, or stay open for a screenshot.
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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

    QEventLoop loop;
    QObject::connect(&sweep, &TSweepForm::RunEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sweep.findChild<QPushButton*>("StartBut")->click();
    if (!sweep.Running()) {
        std::fprintf(stderr, "the run did not start: %s\n", qPrintable(sweep.Status()));
        return 1;
    }
    loop.exec();
    std::printf("window: %.2f s, longest pause of the event loop %.1f ms\n", clock.nsecsElapsed() / 1e9,
                sweep.LongestGap());
    std::printf("%s\n", qPrintable(sweep.Status()));
    std::fflush(stdout);
    if (!csv.isEmpty() && !sweep.SaveCsv(csv)) return 1;
    if (!plot.isEmpty() && !sweep.SavePlot(plot)) return 1;
    if (!stay.isEmpty()) {
        QTimer::singleShot(static_cast<int>(stay.toDouble() * 1000), &app, &QApplication::quit);
        app.exec();
    }
    return 0;
}
