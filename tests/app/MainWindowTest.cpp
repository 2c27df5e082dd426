// The main window: its start, its controls, the two control states, the list operations and
// the About windows, driven through the same handlers a click runs, over fake dialogs.

#include "AboutMain.h"
#include "Application.h"
#include "ListFile.h"
#include "Picture.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QTest>

#include <algorithm>
#include <functional>

using Entries = std::vector<std::string>;
// Registers the vector of entry strings with Qt's meta-type system, so listOperations_data can use
// it as a data column and listOperations can read it back with QFETCH.
Q_DECLARE_METATYPE(Entries)

namespace {

// The tooltip CalcBut must carry. searchHintShowsWhileDisabled checks both the property and the
// tip that actually appears when the mouse rests on the disabled button.
const QString kHint = QStringLiteral(
    "Прежде чем нажимать кнопку \"Поиск\" необходимо нажать кнопку \"Зашумить\", чтобы "
    "сформировался входной вектор");

// Selects entry `row` as a program would, without the user's FileLBClick.
void SelectQuietly(TForm1& form, int row) {
    // Until the end of scope, the list emits none of its signals, so changing the current row
    // reaches no connected handler.
    const QSignalBlocker blocker(form.ui.FileLB);
    // A row of -1 clears the current row; listOperations uses this for its "nothing selected"
    // rows.
    form.ui.FileLB->setCurrentRow(row);
}

// A click on entry `row` of the list, as the user makes it.
void ClickEntry(TForm1& form, int row) {
    QListWidget* list = form.ui.FileLB;
    // Mouse events for a list widget go to its viewport, and visualItemRect is in viewport
    // coordinates. This only hits the item when the window is shown and laid out, which is why the
    // callers wait for exposure first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// The names of the controls the keyboard focus visits from `first` on, pressing `key` (Tab, or
// Shift+Tab as Key_Backtab) until the focus is back on `first`, or for at most 30 presses.
QStringList FocusRound(QWidget* first, Qt::Key key) {
    // The first control is named before any key is pressed, so every returned list starts with
    // `first`.
    first->setFocus(Qt::TabFocusReason);
    QStringList names{first->objectName()};
    // Shift+Tab reaches widgets as Key_Backtab with the Shift modifier, so the modifier is added
    // for that key only.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    // The cap stops a focus chain that never leads back to `first` from looping forever.
    for (int press = 0; press < 30; ++press) {
        QWidget* focus = QApplication::focusWidget();
        // With no focused widget, for example when the window is not active, there is nothing to
        // press the key on.
        if (!focus) break;
        // The key goes to whichever widget holds focus, as a real key press would.
        QTest::keyClick(focus, key, modifiers);
        focus = QApplication::focusWidget();
        // Coming back to `first` ends the round without naming it twice, so a cycle of N controls
        // yields N names.
        if (focus == first) break;
        // A placeholder marks where focus was lost, so a failed comparison shows the spot.
        names << (focus ? focus->objectName() : QStringLiteral("(no focus)"));
    }
    return names;
}

}  // namespace

// QTest runs each private slot as one test function, in declaration order. initTestCase runs once
// before them all, and each slot ending in _data supplies the rows for the slot of the same name
// without that suffix.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startWithoutListFile();
    void startReadsTheListOfTheCurrentFolder();
    void startWithEmptyListFile();
    void controlsHaveTheirPlacesAndTexts_data();
    void controlsHaveTheirPlacesAndTexts();
    void tabOrder_data();
    void tabOrder();
    void aboutWindowTabMovesOn();
    void searchHintShowsWhileDisabled();
    void listOperations_data();
    void listOperations();
    void entriesRoundTripByteForByte();
    void onlyTheUsersChoiceRunsFileLBClick();
    void aboutWindowsStayOwnedByTheWindow();
    void resultFrameStaysPutWithoutCaption();
    void longPathsShowTheirFileName();
    void aboutWindowSaysWhatTheProgramIs();
};

void MainWindowTest::initTestCase() {
    // Runs once, before any test function.
    RegisterJpegKinds();
}

void MainWindowTest::startWithoutListFile() {
    // No file_list.lst is written into this folder, so the start has to report exactly one error
    // and then carry on.
    CurrentFolder folder;
    WindowUnderTest w;
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    // The box title is not fixed text; it is derived from the path of the running executable.
    QCOMPARE(w.dialogs->errors[0].title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(w.dialogs->errors[0].text, QStringLiteral("Cannot open file file_list.lst."));
    // The start goes on: the classifier exists, the list is empty, the window is stale.
    QVERIFY(w.form->Net);
    QCOMPARE(w.form->ui.FileLB->count(), 0);
    QVERIFY(w.Stale());
    QCOMPARE(w.form->ui.patGB->title(), QStringLiteral("Выберете фотографию"));
    QCOMPARE(w.form->ui.resGB->title(), QStringLiteral("Результат не вычислялся"));
    QVERIFY(!w.form->ui.ResultIm->isHidden());
    // The photo number reads 0 even though no photo has been chosen, and no noise level is set.
    QCOMPARE(w.form->SelectedPhoto, 0);
    QVERIFY(w.form->InputVector.Empty());
    QCOMPARE(w.form->ui.NoiseSE->Value(), 0);
}

void MainWindowTest::startReadsTheListOfTheCurrentFolder() {
    CurrentFolder folder;
    // Line ends are mixed (CRLF and a bare LF), there is an empty line, and the last line has no
    // end. Traced: "a.bmp\r\n" gives a.bmp, "sub/b.bmp\n" gives sub/b.bmp, "\r\n" gives "", and
    // the unterminated "c.bmp" still gives c.bmp: four entries.
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\nsub/b.bmp\n\r\nc.bmp"));
    WindowUnderTest w;
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(w.form->Entries(), (Entries{"a.bmp", "sub/b.bmp", "", "c.bmp"}));
    // Reading the list selects no entry.
    QCOMPARE(w.form->SelectedIndex(), -1);
    QVERIFY(w.Stale());
}

void MainWindowTest::startWithEmptyListFile() {
    CurrentFolder folder;
    // An empty file gives no entries and no error. This differs from the empty line at 109, which
    // gives one empty entry.
    QVERIFY(WriteBytes(folder.File("file_list.lst"), ""));
    WindowUnderTest w;
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(w.form->ui.FileLB->count(), 0);
}

void MainWindowTest::controlsHaveTheirPlacesAndTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    // The row name doubles as the object name that findChild searches for.
    auto row = [](const char* name, QRect geometry, const QString& text, int px, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(name) << geometry << text << px << bold;
    };
    // Text is only checked for group boxes, push buttons and TSpinEdit, so the empty text given
    // for bevels, the list, the memo and the images is never compared.
    row("Bevel1", {252, 0, 3, 532}, {}, 11, false);
    row("Bevel2", {616, 0, 3, 532}, {}, 11, false);
    row("GroupBox1", {4, 76, 237, 453}, "База данных", 19, true);
    row("patGB", {260, 76, 350, 350}, "Выберете фотографию", 19, true);
    row("GroupBox2", {316, 428, 205, 93}, "Задать уровень шума, %", 13, true);
    row("resGB", {624, 76, 350, 350}, "Результат не вычислялся", 19, true);
    row("CalcBut", {660, 432, 153, 45}, "Поиск", 19, true);
    row("Memo", {836, 436, 157, 73}, "", 11, false);
    row("Button1", {920, 508, 75, 25}, "Авторы", 11, false);
    row("AddBut", {8, 360, 81, 25}, "Добавить", 13, true);
    row("FileLB", {4, 28, 229, 323}, {}, 9, true);
    row("DelBut", {92, 360, 75, 25}, "Удалить", 13, true);
    row("SaveBut", {92, 388, 75, 25}, "Save", 13, true);
    row("LoadBut", {8, 388, 81, 25}, "Load", 13, true);
    row("CreateNet", {20, 420, 181, 25}, "Построить сеть", 13, true);
    row("Button2", {168, 360, 61, 25}, "Очистить", 11, true);
    row("Image", {2, 26, 346, 322}, {}, 19, true);
    row("NoiseSE", {56, 28, 100, 26}, "0", 13, true);
    row("NoiseBut", {56, 60, 100, 25}, "Зашумить", 13, true);
    row("ResultIm", {2, 26, 346, 322}, {}, 19, true);
}

void MainWindowTest::controlsHaveTheirPlacesAndTexts() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    CurrentFolder folder;
    WindowUnderTest w;
    // findChild searches all descendants by object name, not only direct children, so controls
    // inside group boxes are found too.
    auto* control = w.form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);
    // Only the text check that fits the control's type runs; qobject_cast yields null for every
    // other type.
    if (auto* box = qobject_cast<QGroupBox*>(control)) QCOMPARE(box->title(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) QCOMPARE(spin->text(), text);
}

void MainWindowTest::tabOrder_data() {
    QTest::addColumn<bool>("built");
    QTest::addColumn<QStringList>("order");
    // Disabled buttons are passed over; the button of the sweep window comes after the others.
    QTest::newRow("stale") << false
                           << QStringList{"AddBut", "FileLB", "DelBut", "SaveBut", "LoadBut", "CreateNet",
                                          "Button2", "NoiseSE", "Memo", "Button1"};
    // Compared with the stale row, CreateNet drops out while NoiseBut, CalcBut and SweepBut join.
    // So ShowNetBuilt disables the first and enables the others.
    QTest::newRow("built") << true
                           << QStringList{"AddBut", "FileLB", "DelBut", "SaveBut", "LoadBut", "Button2",
                                          "NoiseSE", "NoiseBut", "CalcBut", "Memo", "Button1", "SweepBut"};
}

void MainWindowTest::tabOrder() {
    QFETCH(bool, built);
    QFETCH(QStringList, order);
    CurrentFolder folder;
    // Files that do not exist: a FileLBClick on the way would show a box.
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\nb.bmp\r\n"));
    WindowUnderTest w;
    TForm1& form = *w.form;
    // Switches the window to its built control state without building a network.
    if (built) form.ShowNetBuilt();
    const QString report = QStringLiteral("Размер изоб.: 21x11\nКоличество изоб.:3");
    form.ui.Memo->setPlainText(report);
    form.show();
    form.activateWindow();
    // Key presses only move focus in an active window; otherwise FocusRound would stop at once for
    // lack of a focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QCOMPARE(FocusRound(form.ui.AddBut, Qt::Key_Tab), order);
    QStringList back = order;
    // The backward round from AddBut visits the other controls in reverse. For example, {A, B, C}
    // becomes {A, C, B}.
    std::reverse(back.begin() + 1, back.end());
    QCOMPARE(FocusRound(form.ui.AddBut, Qt::Key_Backtab), back);
    // Passing through, the keyboard writes nothing into the report and chooses no picture.
    QCOMPARE(form.ui.Memo->toPlainText(), report);
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(form.SelectedIndex(), -1);
}

void MainWindowTest::aboutWindowTabMovesOn() {
    TAboutForm about;
    about.show();
    about.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    const QString credits = about.ui.Memo1->toPlainText();
    // The About window opens with the focus on its button.
    QCOMPARE(about.focusWidget(), about.ui.Button1);
    const QStringList order{"Button1", "Memo1"};
    QCOMPARE(FocusRound(about.ui.Button1, Qt::Key_Tab), order);
    // With only two controls, the forward and backward rounds visit the same sequence.
    QCOMPARE(FocusRound(about.ui.Button1, Qt::Key_Backtab), order);
    // Unchanged credits show the Tab press left Memo1 instead of being typed into it.
    QCOMPARE(about.ui.Memo1->toPlainText(), credits);
}

void MainWindowTest::searchHintShowsWhileDisabled() {
    CurrentFolder folder;
    WindowUnderTest w;
    // The tooltip is set even while the button is disabled at start.
    QCOMPARE(w.form->ui.CalcBut->toolTip(), kHint);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(!w.form->ui.CalcBut->isEnabled());
    QTest::mouseMove(w.form.get(), w.form->ui.CalcBut->geometry().center());
    // Polls until the tooltip appears, or fails after QTRY's default timeout.
    QTRY_COMPARE(QToolTip::text(), kHint);
    // Hides the tip so it does not stay on screen into later tests.
    QToolTip::hideText();
}

// ---- List operations ----

enum class Op { Add, AddCancelled, Delete, DeleteNothingSelected, Clear, ClearEmpty, Load,
                // Each value picks one branch of listOperations. Several values press the same
                // button and differ only in what the fake dialogs answer or in the starting file.
                LoadCancelled, LoadMissing, Save, SaveCancelled, SaveIntoMissingFolder };
Q_DECLARE_METATYPE(Op)

void MainWindowTest::listOperations_data() {
    QTest::addColumn<Op>("op");
    // selectedBefore is selected quietly before the operation, and stale says which control state
    // is expected afterwards.
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<Entries>("entriesAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<bool>("stale");
    // The error is a format string whose %1 is filled with the path the branch used.
    QTest::addColumn<QString>("error");

    const Entries start{"one.bmp", "two.bmp", "three.bmp"};
    // The fake dialog answers three paths, one of them repeated. All are appended in that order
    // with the duplicate kept, the selection stays on row 1, and the window turns stale.
    QTest::newRow("add appends in the dialog's order")
        << Op::Add << 1 << Entries{"one.bmp", "two.bmp", "three.bmp", "/p/x.bmp", "/p/a.bmp", "/p/x.bmp"}
        << 1 << true << QString();
    // No answer is queued. The row expects list, selection and built state all unchanged, as after
    // a cancelled dialog.
    QTest::newRow("add cancelled") << Op::AddCancelled << 1 << start << 1 << false << QString();
    QTest::newRow("delete the selected entry")
        << Op::Delete << 1 << Entries{"one.bmp", "three.bmp"} << -1 << true << QString();
    QTest::newRow("delete with nothing selected")
        << Op::DeleteNothingSelected << -1 << start << -1 << false << QString();
    QTest::newRow("clear") << Op::Clear << 2 << Entries{} << -1 << true << QString();
    // Even clearing a list that is already empty turns the window stale.
    QTest::newRow("clear an empty list") << Op::ClearEmpty << -1 << Entries{} << -1 << true << QString();
    // other.lst holds "x\r\n\r\ny\r\n", which gives x, "" and y. The final CRLF adds no fourth
    // entry.
    QTest::newRow("load") << Op::Load << 0 << Entries{"x", "", "y"} << -1 << true << QString();
    QTest::newRow("load cancelled") << Op::LoadCancelled << 0 << start << 0 << false << QString();
    QTest::newRow("load a missing file")
        << Op::LoadMissing << 0 << start << 0 << false << QStringLiteral("Cannot open file %1.");
    // Saving writes the list but leaves the built state in place, unlike every operation that
    // changes the list.
    QTest::newRow("save") << Op::Save << 2 << start << 2 << false << QString();
    QTest::newRow("save cancelled") << Op::SaveCancelled << 2 << start << 2 << false << QString();
    QTest::newRow("save into a missing folder")
        << Op::SaveIntoMissingFolder << 2 << start << 2 << false << QStringLiteral("Cannot create file %1.");
}

void MainWindowTest::listOperations() {
    QFETCH(Op, op);
    QFETCH(int, selectedBefore);
    QFETCH(Entries, entriesAfter);
    QFETCH(int, selectedAfter);
    QFETCH(bool, stale);
    QFETCH(QString, error);

    CurrentFolder folder;
    QVERIFY(WriteBytes(folder.File("file_list.lst"),
                       op == Op::ClearEmpty ? "" : "one.bmp\r\ntwo.bmp\r\nthree.bmp\r\n"));
    QVERIFY(WriteBytes(folder.File("other.lst"), "x\r\n\r\ny\r\n"));
    WindowUnderTest w;
    TForm1& form = *w.form;
    // The entry files do not exist, so a FileLBClick here would raise an error box. Selecting
    // quietly keeps the error count at zero.
    SelectQuietly(form, selectedBefore);
    // Every row starts built, so the stale or built check after the operation shows what that
    // operation did.
    form.ShowNetBuilt();
    form.ui.Memo->setPlainText(QStringLiteral("report"));

    // The path stays empty for operations that never set it; it is only used when a row expects an
    // error.
    std::string path;
    switch (op) {
    case Op::Add:
        w.dialogs->pictureAnswers.push_back(Entries{"/p/x.bmp", "/p/a.bmp", "/p/x.bmp"});
        // Clicking the button runs the same handler a user's click does.
        form.ui.AddBut->click();
        break;
    case Op::AddCancelled:
        form.ui.AddBut->click();
        break;
    case Op::Delete:
    case Op::DeleteNothingSelected:
        form.ui.DelBut->click();
        break;
    case Op::Clear:
    case Op::ClearEmpty:
        form.ui.Button2->click();
        break;
    case Op::Load:
        w.dialogs->loadAnswers.push_back(folder.File("other.lst"));
        form.ui.LoadBut->click();
        break;
    case Op::LoadCancelled:
        form.ui.LoadBut->click();
        break;
    case Op::LoadMissing:
        path = folder.File("missing.lst");
        w.dialogs->loadAnswers.push_back(path);
        form.ui.LoadBut->click();
        break;
    case Op::Save:
        path = folder.File("saved.lst");
        w.dialogs->saveAnswers.push_back(path);
        form.ui.SaveBut->click();
        // Checked inside this branch because only here is a file written. Every entry, the last
        // included, ends in CRLF.
        QCOMPARE(ReadBytes(path), std::string("one.bmp\r\ntwo.bmp\r\nthree.bmp\r\n"));
        break;
    case Op::SaveCancelled:
        form.ui.SaveBut->click();
        break;
    case Op::SaveIntoMissingFolder:
        // The parent folders do not exist, so the file cannot be created.
        path = folder.File("no/such/folder.lst");
        w.dialogs->saveAnswers.push_back(path);
        form.ui.SaveBut->click();
        break;
    }

    QCOMPARE(form.Entries(), entriesAfter);
    QCOMPARE(form.SelectedIndex(), selectedAfter);
    QVERIFY(stale ? w.Stale() : w.Built());
    if (error.isEmpty()) {
        QVERIFY(w.dialogs->errors.empty());
    } else {
        QCOMPARE(w.dialogs->errors.size(), size_t{1});
        // Fills %1 with the path the branch chose, for example "Cannot open file
        // <folder>/missing.lst.".
        QCOMPARE(w.dialogs->errors[0].text, error.arg(QString::fromStdString(path)));
    }
    // The list operations leave the workflow's state alone.
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Выберете фотографию"));
    QCOMPARE(form.ui.resGB->title(), QStringLiteral("Результат не вычислялся"));
    QCOMPARE(form.ui.Memo->toPlainText(), QStringLiteral("report"));
    QCOMPARE(form.SelectedPhoto, 0);
}

void MainWindowTest::entriesRoundTripByteForByte() {
    CurrentFolder folder;
    // Not valid UTF-8, a Windows-1251 name, an empty entry, and a path with blanks.
    const std::string bytes = "\xff\xfe.bmp\r\n\xcf\xf0\xe8\xe2\xe5\xf2.bmp\r\n\r\n/a b/c.bmp\r\n";
    QVERIFY(WriteBytes(folder.File("file_list.lst"), bytes));
    WindowUnderTest w;
    // Four entries: the final CRLF adds none.
    QCOMPARE(w.form->Entries().size(), size_t{4});
    // Entry returns the stored bytes, not the text shown in the list.
    QCOMPARE(w.form->Entry(0), std::string("\xff\xfe.bmp"));
    // Shown with replacement characters, kept as they were.
    QCOMPARE(w.form->ui.FileLB->item(0)->text(), QStringLiteral("\uFFFD\uFFFD.bmp"));

    const std::string saved = folder.File("saved.lst");
    w.dialogs->saveAnswers.push_back(saved);
    w.form->ui.SaveBut->click();
    // Saving writes the stored bytes, not the replacement characters on screen, so the file equals
    // the original byte for byte.
    QCOMPARE(ReadBytes(saved), bytes);
}

void MainWindowTest::onlyTheUsersChoiceRunsFileLBClick() {
    CurrentFolder folder;
    // Missing files: every run of FileLBClick ends in one error box naming the entry.
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "zero.bmp\r\none.bmp\r\ntwo.bmp\r\n"));
    QVERIFY(WriteBytes(folder.File("other.lst"), "zero.bmp\r\n"));
    WindowUnderTest w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Collects the texts of every error box so far, in order.
    auto boxes = [&] {
        QStringList texts;
        for (const FakeDialogs::Box& box : w.dialogs->errors) texts << box.text;
        return texts;
    };

    ClickEntry(form, 1);
    QCOMPARE(boxes(), QStringList{"Cannot open file one.bmp."});
    // The current row does not change here, yet FileLBClick runs again, so the run follows the
    // click itself and not only a change of selection.
    ClickEntry(form, 1);  // the selected entry again: one more run
    QCOMPARE(boxes().size(), 2);
    // The Down key moves to row 2 and counts as a user's choice.
    QTest::keyClick(form.ui.FileLB, Qt::Key_Down);
    QCOMPARE(boxes().size(), 3);
    QCOMPARE(boxes().last(), QStringLiteral("Cannot open file two.bmp."));
    // A choice whose file cannot be loaded changes neither the position nor the captions.
    QCOMPARE(form.SelectedPhoto, 0);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Выберете фотографию"));

    // Nothing the program does to the list runs it.
    w.dialogs->pictureAnswers.push_back(Entries{"/p/new.bmp"});
    form.ui.AddBut->click();
    form.ui.DelBut->click();
    w.dialogs->loadAnswers.push_back(folder.File("other.lst"));
    form.ui.LoadBut->click();
    form.ui.Button2->click();
    // Adding, deleting, loading and clearing all changed the list without a single further box.
    QCOMPARE(boxes().size(), 3);

    // Run with no entry selected, it fails before anything changes.
    form.Run(&TForm1::FileLBClick);
    QCOMPARE(boxes().last(), QStringLiteral("List index out of bounds (-1)"));
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Выберете фотографию"));
}

void MainWindowTest::aboutWindowsStayOwnedByTheWindow() {
    CurrentFolder folder;
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\n"));
    WindowUnderTest w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Each click runs a modal About window; close it in one of the three ways.
    const std::vector<std::function<void(TAboutForm&)>> closings{
        [](TAboutForm& about) { about.ui.Button1->click(); },
        [](TAboutForm& about) { QTest::keyClick(&about, Qt::Key_Return); },
        [](TAboutForm& about) { about.close(); },
    };
    for (const auto& close : closings) {
        bool seen = false;
        // The timer is queued before the click. The modal About window runs its own event loop
        // inside click(), which fires the timer, so the lambda works on the open window. `seen`
        // proves it ran before click() returned.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
            // A failing QVERIFY here returns only from the lambda; the failure is still recorded
            // for the test.
            QVERIFY(about);
            seen = true;
            QCOMPARE(about->size(), QSize(574, 177));
            // The logo is decoded off the window's thread and joins the window when it comes.
            QTRY_COMPARE_WITH_TIMEOUT(about->ui.Image1->Picture().size(), QSize(100, 100), 30000);
            close(*about);
        });
        // Returns only once the About window has been closed.
        form.ui.Button1->click();
        QVERIFY(seen);
    }
    // Each of the three clicks left its own About window as a direct child of the main window, and
    // none was deleted on closing.
    const QList<TAboutForm*> abouts = form.findChildren<TAboutForm*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(abouts.size(), 3);
    for (TAboutForm* about : abouts) QVERIFY(about->isHidden());
    // The main window is as it was.
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(form.Entries(), Entries{"a.bmp"});
    QVERIFY(w.Stale());
}

void MainWindowTest::resultFrameStaysPutWithoutCaption() {
    CurrentFolder folder;
    WindowUnderTest w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The first row of a group box's frame, found near its right edge, where no caption is.
    auto frameTop = [](QGroupBox* box) {
        // grab renders the box into a pixmap, so the frame row is read from real drawing.
        const QImage image = box->grab().toImage();
        // Three pixels in from the right edge, a column that no left-placed caption reaches.
        const int x = image.width() - 3;
        for (int y = 1; y < image.height(); ++y)
            if (image.pixel(x, y) != image.pixel(x, 0)) return y;
        return -1;
    };
    QGroupBox* box = w.form->ui.resGB;
    const int top = frameTop(w.form->ui.patGB);
    // A top well below the box's first row shows the frame leaves room for a caption band.
    QVERIFY(top > 10);
    QCOMPARE(frameTop(box), top);
    box->setTitle(QString());
    // With the title removed, the frame must not move up into the empty caption band.
    QCOMPARE(frameTop(box), top);
    box->setTitle(QStringLiteral("Фотография №3"));
    QCOMPARE(frameTop(box), top);
}

void MainWindowTest::longPathsShowTheirFileName() {
    CurrentFolder folder;
    WindowUnderTest w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const std::string folderPath = "/home/user/pictures/a very long folder name/of the database/";
    w.dialogs->pictureAnswers.push_back(Entries{folderPath + "first.bmp", folderPath + "second.bmp"});
    form.ui.AddBut->click();
    QListWidget* list = form.ui.FileLB;
    QCOMPARE(form.Entries(), (Entries{folderPath + "first.bmp", folderPath + "second.bmp"}));
    for (int row = 0; row < 2; ++row) {
        QListWidgetItem* item = list->item(row);
        // The tooltip carries the whole path, even when the item's text is shortened.
        QCOMPARE(item->toolTip(), QString::fromStdString(form.Entry(row)));
        // The entry is drawn within the view, cut in the middle, so its end (the file name)
        // shows and the two entries look different.
        const QRect shown = list->visualItemRect(item);
        QVERIFY(shown.right() <= list->viewport()->width());
        // Recomputes the elision the view applies, from the list's font, its elide mode and the
        // width of the item's rectangle.
        const QString text = list->fontMetrics().elidedText(item->text(), list->textElideMode(),
                                                            shown.width());
        // U+2026 is the ellipsis character that marks where text was cut.
        QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
        // The text ending in the file name means the cut fell before it, in the middle of the
        // folders.
        QVERIFY2(text.endsWith(row == 0 ? "first.bmp" : "second.bmp"), qPrintable(text));
    }
}

void MainWindowTest::aboutWindowSaysWhatTheProgramIs() {
    TAboutForm about;
    QVERIFY(!TAboutForm::Version().isEmpty());
    QCOMPARE(about.ui.Label2->text(), QStringLiteral("parcept, версия ") + TAboutForm::Version());
    // The title lines show whole.
    for (QLabel* label : {about.ui.Label1, about.ui.Label2})
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));

    const QString credits = about.ui.Memo1->toPlainText();
    // The credits line appears exactly once.
    QCOMPARE(credits.count(QStringLiteral("разработчики parcept")), 1);
    for (const char* part : {"перцептрон", "основанием 2000", "голосуют", "Лицензия", "GNU General Public License",
                             "Qt 6", "libjpeg", "libwmf", "libemf2svg"})
        QVERIFY2(credits.contains(QString::fromUtf8(part)), part);
    // Every sample picture is credited.
    for (std::string entry : LoadListFile(PARCEPT_SAMPLES "/file_list.lst")) {
        // Drops the last four characters, so "x.bmp" leaves "x".
        entry.resize(entry.size() - 4);  // without ".bmp"
        QVERIFY2(credits.contains(QString::fromStdString(entry)), entry.c_str());
    }
}

// QTEST_MAIN supplies main, creating the application object and running the slots. The included
// .moc file provides the meta-object code the Q_OBJECT class in this .cpp needs.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
