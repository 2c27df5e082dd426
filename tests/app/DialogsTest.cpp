// The real file dialogs: their filter texts, what they accept, what they remember from the last
// OK, and that the picture dialog leaves the current folder alone. Each dialog is answered from
// inside its own modal loop.

#include "Application.h"
#include "Dialogs.h"
#include "Picture.h"
#include "TempDir.h"

#include "BmpWriter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Runs `answer` on the file dialog that `run` opens, then returns what `run` gave.
template <typename Run>
auto Answer(Run run, const std::function<void(QFileDialog&)>& answer) {
    bool seen = false;
    // Answer's callback posts this flag, and the warning after run() reads it to tell whether a
    // file dialog ever appeared.
    QTimer::singleShot(0, [&] {
        // A zero-delay timer fires only once an event loop runs. run() blocks in the dialog's own
        // modal loop, so the callback runs there with the dialog already open and active.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        // `answer` usually ends the dialog itself with reject() or an accept. A failed QVERIFY
        // inside it returns only from that lambda, which is why the visibility check below
        // follows.
        answer(*dialog);
        // An answer that failed part way must not leave the dialog waiting.
        if (dialog->isVisible()) dialog->reject();
    });
    auto result = run();
    // This is only a warning: the test fails through its own checks on the result, not here.
    if (!seen) qWarning("no file dialog was shown");
    return result;
}

// This reads the entries of the non-native dialog's type combo, found by object name. If that
// combo is absent, the `combo &&` guard yields an empty list.
QStringList FilterTexts(const QFileDialog& dialog) {
    QStringList texts;
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; combo && i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Types `text` into the file-name box and presses OK.
void TypeAndAccept(QFileDialog& dialog, const QString& text) {
    // Accepting takes the names from this box, so the typed text decides what the dialog returns.
    // That holds even with several quoted names.
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(text);
    QMetaObject::invokeMethod(&dialog, "accept");
}

// These are the combo texts in order: an "All" entry whose patterns follow the order of the single
// entries, then one entry per kind. Two kinds with the same description, jpg and jpeg, stay
// separate entries.
const QStringList kPictureFilterTexts{
    "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)",
    "JPEG Image File (*.jpg)",
    "JPEG Image File (*.jpeg)",
    "Bitmaps (*.bmp)",
    "Icons (*.ico)",
    "Enhanced Metafiles (*.emf)",
    "Metafiles (*.wmf)",
};

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pictureFiltersFollowTheKinds();
    void oneKindHasNoAllChoice();
    void pictureDialogOffersTheLoadersKinds();
    void pictureDialogChoosesSeveralAndKeepsTheCurrentFolder();
    void loadDialogAcceptsAMissingNameAndRemembersIt();
    void saveDialogAddsTheSuffixAndReplacesWithoutAsking();
    void cancelledDialogGivesNothing();
    void progressStopsWhenCancelled();
    void errorBoxShowsTheFileAsItsSecondLine();
    void dialogsSpeakRussianAndShowEverythingWhole_data();
    void dialogsSpeakRussianAndShowEverythingWhole();

private:
    // `parent_` is the parent of every provider and is never shown. The progress test finds the
    // QProgressDialog among its children.
    QWidget parent_;
};

void DialogsTest::initTestCase() {
    // The JPEG kinds are registered before any dialog opens, so the loader's kinds give every
    // entry of kPictureFilterTexts, jpg and jpeg included.
    RegisterJpegKinds();
    // As the program runs them: with Qt's own Russian texts.
    QVERIFY(InstallQtRussian(*qApp));
}

void DialogsTest::pictureFiltersFollowTheKinds() {
    // The kinds are given as wmf, emf, ico, bmp, jpeg, jpg, yet the expected texts start with jpg
    // and end with wmf. The filters therefore list the kinds in reverse of this vector's order.
    const std::vector<PictureKindInfo> kinds{
        {"wmf", "Metafiles"}, {"emf", "Enhanced Metafiles"}, {"ico", "Icons"},
        {"bmp", "Bitmaps"},   {"jpeg", "JPEG Image File"},   {"jpg", "JPEG Image File"}};
    const std::vector<FileFilter> filters = PictureFilters(kinds);
    QStringList texts;
    for (const FileFilter& f : filters) texts << f.text;
    QCOMPARE(texts, kPictureFilterTexts);
    QCOMPARE(filters[0].patterns,
             (QStringList{"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf"}));
    // Index 3 is the Bitmaps entry: after All, jpg and jpeg.
    QCOMPARE(filters[3].patterns, QStringList{"*.bmp"});
}

void DialogsTest::oneKindHasNoAllChoice() {
    // With a single kind there is nothing to combine, so only that kind's own entry is made.
    const std::vector<FileFilter> filters = PictureFilters({{"bmp", "Bitmaps"}});
    QCOMPARE(filters.size(), size_t{1});
    QCOMPARE(filters[0].text, QStringLiteral("Bitmaps (*.bmp)"));
}

void DialogsTest::pictureDialogOffersTheLoadersKinds() {
    QtDialogProvider dialogs(&parent_);
    QStringList shown;
    const auto files = Answer([&] { return dialogs.RunOpenPictures(); },
                              [&](QFileDialog& d) {
                                  shown = FilterTexts(d);
                                  d.reject();
                              });
    // A rejected dialog gives an empty optional, not an empty list.
    QVERIFY(!files);
    QCOMPARE(shown, kPictureFilterTexts);
}

void DialogsTest::pictureDialogChoosesSeveralAndKeepsTheCurrentFolder() {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // MakeGrey8 takes rows of pixels, so b.bmp is 3 wide and 2 high, and a.bmp is 5 wide and 1
    // high. The preview must tell the two apart.
    QVERIFY(WriteFileBytes(dir.File("b.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(WriteFileBytes(dir.File("a.bmp"), MakeGrey8({{1, 2, 3, 4, 5}})));
    // The current folder is recorded to prove that browsing and accepting leave it unchanged.
    const QString current = QDir::currentPath();

    QtDialogProvider dialogs(&parent_);
    QString previewText;
    const auto files = Answer([&] { return dialogs.RunOpenPictures(); },
                              [&](QFileDialog& d) {
                                  QCOMPARE(d.fileMode(), QFileDialog::ExistingFiles);
                                  d.setDirectory(folder);
                                  // The user clicks b.bmp in the file list.
                                  auto* view = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
                                  QVERIFY(view);
                                  // The file-system model fills its rows asynchronously, so the
                                  // test waits until both BMPs are listed.
                                  QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
                                  const QModelIndexList found = view->model()->match(
                                      view->model()->index(0, 0, view->rootIndex()),
                                      Qt::DisplayRole, "b.bmp", 1, Qt::MatchExactly);
                                  QCOMPARE(found.size(), 1);
                                  // Making b.bmp current is what drives the preview. The preview
                                  // is found as the label whose text contains " x ".
                                  view->setCurrentIndex(found[0]);
                                  // The preview names the selected picture's size.
                                  auto preview = [&d] {
                                      for (QLabel* label : d.findChildren<QLabel*>())
                                          if (label->text().contains(" x ")) return label->text();
                                      return QString();
                                  };
                                  QTRY_VERIFY(!preview().isEmpty());
                                  previewText = preview();
                                  // This picks Bitmaps rather than the default entry, so the
                                  // reopened dialog can show that the chosen filter was
                                  // remembered.
                                  d.selectNameFilter(d.nameFilters()[3]);
                                  // Two quoted names select both files. The expected result keeps
                                  // the typed order, b then a, not the alphabetical one.
                                  TypeAndAccept(d, "\"b.bmp\" \"a.bmp\"");
                              });
    QVERIFY(files);
    QCOMPARE(*files, (std::vector<std::string>{dir.File("b.bmp"), dir.File("a.bmp")}));
    // This is width x height of b.bmp, 3 by 2.
    QCOMPARE(previewText, QStringLiteral("3 x 2"));
    QCOMPARE(QDir::currentPath(), current);

    // It reopens with the filter and the folder of its last OK.
    QString reopenedIn;
    QString filter;
    Answer([&] { return dialogs.RunOpenPictures(); },
           [&](QFileDialog& d) {
               reopenedIn = d.directory().absolutePath();
               filter = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
               d.reject();
           });
    // The second dialog opens in the folder of the first OK, although setDirectory was called only
    // in the first.
    QCOMPARE(reopenedIn, folder);
    QCOMPARE(filter, QStringLiteral("Bitmaps (*.bmp)"));
}

void DialogsTest::loadDialogAcceptsAMissingNameAndRemembersIt() {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    QtDialogProvider dialogs(&parent_);
    QStringList shown;
    const auto path = Answer([&] { return dialogs.RunLoadList(); },
                             [&](QFileDialog& d) {
                                 shown = FilterTexts(d);
                                 d.setDirectory(folder);
                                 TypeAndAccept(d, "missing.lst");
                             });
    // The filter texts are compared exactly, spaces included: two before the pattern here, three
    // in the save dialog.
    QCOMPARE(shown, QStringList{"File List  *.lst"});
    QVERIFY(path);
    // The load dialog does not require an existing file, so a name that does not exist comes back
    // as a full path in the chosen folder.
    QCOMPARE(*path, dir.File("missing.lst"));

    QStringList reopenedWith;
    Answer([&] { return dialogs.RunLoadList(); },
           [&](QFileDialog& d) {
               reopenedWith = d.selectedFiles();
               d.reject();
           });
    // Reopening preselects the last returned file, joined to its folder with "/".
    QCOMPARE(reopenedWith, QStringList{folder + "/missing.lst"});
}

void DialogsTest::saveDialogAddsTheSuffixAndReplacesWithoutAsking() {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    QVERIFY(WriteFileBytes(dir.File("old.lst"), {'x'}));
    QtDialogProvider dialogs(&parent_);
    QStringList shown;
    const auto typed = Answer([&] { return dialogs.RunSaveList(); },
                              [&](QFileDialog& d) {
                                  shown = FilterTexts(d);
                                  d.setDirectory(folder);
                                  TypeAndAccept(d, "list");
                              });
    QCOMPARE(shown, QStringList{"File List   *.lst"});
    QVERIFY(typed);
    // Typing "list" without a suffix yields list.lst.
    QCOMPARE(*typed, dir.File("list.lst"));

    // An existing file is taken without a question (no box opens over the dialog).
    const auto existing = Answer([&] { return dialogs.RunSaveList(); },
                                 [&](QFileDialog& d) { TypeAndAccept(d, folder + "/old.lst"); });
    // If a question box had opened over the dialog, the accept would not have returned a path. A
    // non-empty result shows it was taken at once.
    QVERIFY(existing);
    QCOMPARE(*existing, dir.File("old.lst"));
}

void DialogsTest::cancelledDialogGivesNothing() {
    QtDialogProvider dialogs(&parent_);
    // Both list dialogs give an empty optional on reject.
    QVERIFY(!Answer([&] { return dialogs.RunLoadList(); }, [](QFileDialog& d) { d.reject(); }));
    QVERIFY(!Answer([&] { return dialogs.RunSaveList(); }, [](QFileDialog& d) { d.reject(); }));
}

void DialogsTest::progressStopsWhenCancelled() {
    QtDialogProvider dialogs(&parent_);
    {
        // The label takes %1 as the steps done and %2 as the total, so Step(1, 4) shows "1 of 4".
        const std::unique_ptr<ProgressReporter> progress = dialogs.StartProgress("%1 of %2");
        // Step returns true while the user has not cancelled.
        QVERIFY(progress->Step(1, 4));
        auto* box = parent_.findChild<QProgressDialog*>();
        QVERIFY(box);
        QCOMPARE(box->labelText(), QStringLiteral("1 of 4"));
        // A new stage counts again under its own label.
        progress->NextStage("stage two: %1 of %2");
        QVERIFY(progress->Step(1, 4));
        QCOMPARE(box->labelText(), QStringLiteral("stage two: 1 of 4"));
        // The new stage starts counting again, so one step done shows as value 1.
        QCOMPARE(box->value(), 1);
        box->cancel();
        // Once the box is cancelled, the next Step reports false so the caller can stop.
        QVERIFY(!progress->Step(2, 4));
    }
    // The dialog goes with its reporter.
    QVERIFY(!parent_.findChild<QProgressDialog*>());
}

void DialogsTest::errorBoxShowsTheFileAsItsSecondLine() {
    QtDialogProvider dialogs(&parent_);
    QString text, detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // ShowErrorBox blocks in the box's own modal loop, so the box is read and closed from a
    // zero-delay timer, as in Answer.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        detail = box->informativeText();
        icon = box->icon();
        box->accept();
    });
    dialogs.ShowErrorBox("Parcept", "Bitmap image is not valid.", "/photos/<p07>.bmp");
    QCOMPARE(text, QStringLiteral("Bitmap image is not valid."));
    // The file name, the third argument, becomes the box's informative text, its second line. The
    // first argument, the title, is not checked here.
    QCOMPARE(detail, QStringLiteral("/photos/<p07>.bmp"));
    QCOMPARE(icon, QMessageBox::Critical);
}

void DialogsTest::dialogsSpeakRussianAndShowEverythingWhole_data() {
    // `which` picks the dialog in the switch below: 0 pictures, 1 load list, 2 save list.
    QTest::addColumn<int>("which");
    QTest::newRow("pictures") << 0;
    QTest::newRow("load") << 1;
    QTest::newRow("save") << 2;
}

void DialogsTest::dialogsSpeakRussianAndShowEverythingWhole() {
    QFETCH(int, which);
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // One file of each kind ensures the detail view has at least one row whichever dialog is open.
    QVERIFY(WriteFileBytes(dir.File("picture.bmp"), MakeGrey8({{1, 2}})));
    QVERIFY(WriteFileBytes(dir.File("file_list.lst"), {'a', '\r', '\n'}));
    QtDialogProvider dialogs(&parent_);
    auto check = [&](QFileDialog& d) {
        d.setDirectory(folder);
        auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(tree);
        // The test waits for the asynchronous model before measuring columns, because empty
        // columns would size differently.
        QTRY_VERIFY(tree->model()->rowCount(tree->rootIndex()) > 0);
        // The size, type and date columns fit their titles and contents, and all columns fit
        // the view together.
        QHeaderView* header = tree->header();
        const QAbstractItemView* view = tree;
        // Hidden columns are skipped. Column 0, the name, is counted only toward the total. Every
        // later column must be at least as wide as the larger of its header hint and its content
        // hint. For example, a header hint of 60 with content needing 72 requires at least 72.
        auto columnsWhole = [&] {
            int total = 0;
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) continue;
                total += header->sectionSize(c);
                if (c > 0 && header->sectionSize(c) < std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c)))
                    return false;
            }
            return total <= tree->viewport()->width();
        };
        // Column sizes settle after layout and population, hence the retry.
        QTRY_VERIFY(columnsWhole());
        auto* sidebar = d.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        // The sidebar must show its widest place entry without cutting it.
        QVERIFY(sidebar->viewport()->width() >= sidebar->sizeHintForColumn(0));
        for (const char* name : {"fileTypeCombo", "lookInCombo"}) {
            auto* combo = d.findChild<QComboBox*>(QString::fromLatin1(name));
            QVERIFY(combo);
            QVERIFY2(combo->width() >= combo->sizeHint().width(), name);
        }
        // Only visible buttons are measured, since hidden ones keep stale sizes.
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->isVisible()) QVERIFY(button->width() >= button->sizeHint().width());
        auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        // The Cancel text comes from the Qt Russian translation installed in initTestCase.
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        // Rejecting makes every case return empty, which the switch below checks.
        d.reject();
    };
    switch (which) {
    case 0: QVERIFY(!Answer([&] { return dialogs.RunOpenPictures(); }, check)); break;
    case 1: QVERIFY(!Answer([&] { return dialogs.RunLoadList(); }, check)); break;
    case 2: QVERIFY(!Answer([&] { return dialogs.RunSaveList(); }, check)); break;
    }
}

// QTEST_MAIN creates the QApplication that the widgets and modal loops need.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
