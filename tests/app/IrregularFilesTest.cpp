// The window handed what a path can name besides a readable file: as its start-up list, as a
// list to load, as a listed picture to show or to build from. A FIFO nobody writes, a folder,
// links to devices, files too large to read, overlong list lines: each ends at once in the
// error box, and the window goes on as it was. Long entries are shown cut.

#include "Application.h"
#include "BmpWriter.h"
#include "ListFile.h"
#include "Picture.h"
#include "SpecialFiles.h"
#include "WindowFixture.h"

#include <QDir>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Entries = std::vector<std::string>;

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Selects entry `row` without the user's FileLBClick.
void SelectQuietly(TForm1& form, int row) {
    const QSignalBlocker blocker(form.ui.FileLB);
    form.ui.FileLB->setCurrentRow(row);
}

// Makes `name` in the current folder the kind of file `kind` names; false when it cannot.
bool MakeKind(const QString& kind, const std::string& name) {
    if (kind == "fifo") return mkfifo(name.c_str(), 0600) == 0;
    if (kind == "folder") return QDir().mkdir(QString::fromStdString(name));
    if (kind == "null" || kind == "zero") return symlink(("/dev/" + kind.toStdString()).c_str(), name.c_str()) == 0;
    if (kind == "1 GiB") {
        MakeSparseFile(name, kGiB);
        return true;
    }
    if (kind == "long line") return WriteBytes(name, "a.bmp\r\n" + std::string(5000, 'x') + "\r\nb.bmp\r\n");
    return false;
}

}  // namespace

class IrregularFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterJpegKinds(); }
    void listThatCannotBeReadIsRefusedAtOnce_data();
    void listThatCannotBeReadIsRefusedAtOnce();
    void pictureThatCannotBeReadIsRefusedAtOnce_data();
    void pictureThatCannotBeReadIsRefusedAtOnce();
    void buildRefusesAListedFifo();
    void longEntriesAreShownCut();
};

void IrregularFilesTest::listThatCannotBeReadIsRefusedAtOnce_data() {
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString cannotOpen = QStringLiteral("Cannot open file %1.");
    for (const bool atStart : {true, false}) {
        const char* when = atStart ? "start" : "load";
        for (const char* kind : {"fifo", "folder", "null", "zero"})
            QTest::addRow("%s, %s", when, kind) << atStart << kind << cannotOpen;
        QTest::addRow("%s, 1 GiB", when) << atStart << "1 GiB" << QStringLiteral("List file is too large: %1.");
        QTest::addRow("%s, long line", when)
            << atStart << "long line" << QStringLiteral("List file line 2 is longer than 4096 bytes: %1.");
    }
}

void IrregularFilesTest::listThatCannotBeReadIsRefusedAtOnce() {
    QFETCH(bool, atStart);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    CurrentFolder folder;
    const std::string name = atStart ? "file_list.lst" : "other.lst";
    if (!atStart) QVERIFY(WriteBytes(folder.File("file_list.lst"), "kept.bmp\r\n"));
    QVERIFY(MakeKind(kind, name));
    std::optional<FifoWatch> watch;
    if (kind == "fifo") watch.emplace(folder.File(name));

    WindowUnderTest w;
    if (!atStart) {
        QVERIFY(w.dialogs->errors.empty());
        // Given as the dialog gives it: in full.
        w.dialogs->loadAnswers.push_back(folder.File(name));
        w.form->ui.LoadBut->click();
    }
    if (watch) QVERIFY2(!watch->Waited(), "the window waited for a writer");
    const QString given = QString::fromStdString(atStart ? name : folder.File(name));
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    QCOMPARE(w.dialogs->errors[0].text, message.arg(given));
    QCOMPARE(w.dialogs->errors[0].detail, QString::fromStdString(folder.File(name)));
    // The list is as it was: empty at the start, the old one after a load.
    QCOMPARE(w.form->Entries(), atStart ? Entries{} : Entries{"kept.bmp"});
    QVERIFY(w.Stale());
}

void IrregularFilesTest::pictureThatCannotBeReadIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString cannotOpen = QStringLiteral("Cannot open file %1.");
    QTest::newRow("fifo.bmp") << "fifo.bmp" << "fifo" << cannotOpen;
    QTest::newRow("fifo.jpg") << "fifo.jpg" << "fifo" << cannotOpen;
    QTest::newRow("folder.ico") << "folder.ico" << "folder" << cannotOpen;
    QTest::newRow("null.wmf") << "null.wmf" << "null" << cannotOpen;
    QTest::newRow("zero.emf") << "zero.emf" << "zero" << cannotOpen;
    QTest::newRow("zero.bmp") << "zero.bmp" << "zero" << cannotOpen;
    QTest::newRow("1 GiB of nothing as a BMP") << "big.bmp" << "1 GiB" << QStringLiteral("Bitmap image is not valid.");
}

void IrregularFilesTest::pictureThatCannotBeReadIsRefusedAtOnce() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("good.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(MakeKind(kind, name.toStdString()));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "good.bmp\r\n" + name.toStdString() + "\r\n"));
    std::optional<FifoWatch> watch;
    if (kind == "fifo") watch.emplace(folder.File(name.toStdString()));

    WindowUnderTest w;
    TForm1& form = *w.form;
    SelectQuietly(form, 0);
    form.Run(&TForm1::FileLBClick);
    QVERIFY(w.dialogs->errors.empty());
    SelectQuietly(form, 1);
    form.Run(&TForm1::FileLBClick);
    if (watch) QVERIFY2(!watch->Waited(), "the window waited for a writer");
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    QCOMPARE(w.dialogs->errors[0].text, message.contains("%1") ? message.arg(name) : message);
    QCOMPARE(w.dialogs->errors[0].detail, QString::fromStdString(folder.File(name.toStdString())));
    // The panel keeps the picture shown before, and the choice stays with it.
    QCOMPARE(form.ui.Image->Picture().size(), QSize(3, 2));
    QCOMPARE(form.SelectedPhoto, 0);
}

void IrregularFilesTest::buildRefusesAListedFifo() {
    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("good.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(MakeKind("fifo", "fifo.bmp"));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "good.bmp\r\nfifo.bmp\r\n"));
    FifoWatch watch(folder.File("fifo.bmp"));
    WindowUnderTest w;
    w.form->ui.CreateNet->click();
    QVERIFY2(!watch.Waited(), "the build waited for a writer");
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    QCOMPARE(w.dialogs->errors[0].text, QStringLiteral("Cannot open file fifo.bmp."));
    QCOMPARE(w.dialogs->errors[0].detail, QString::fromStdString(folder.File("fifo.bmp")));
    QVERIFY(w.Stale());
}

void IrregularFilesTest::longEntriesAreShownCut() {
    // The longest entry a list may hold names no file: the list shows it cut, keeps it whole,
    // and the box that names it shows it cut too.
    CurrentFolder folder;
    const std::string entry = std::string(kMaxListEntryBytes - 4, 'x') + ".bmp";
    QVERIFY(WriteBytes(folder.File("file_list.lst"), entry + "\r\n"));
    WindowUnderTest w;
    TForm1& form = *w.form;
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(form.Entries(), Entries{entry});
    QListWidgetItem* item = form.ui.FileLB->item(0);
    QCOMPARE(item->text(), ShownText(QString::fromStdString(entry)));
    QCOMPARE(item->toolTip(), item->text());
    QCOMPARE(item->text().size(), kShownCharacters);
    QVERIFY(item->text().endsWith(QStringLiteral("xx.bmp")));

    SelectQuietly(form, 0);
    form.Run(&TForm1::FileLBClick);
    QCOMPARE(w.dialogs->errors.size(), size_t{1});
    const FakeDialogs::Box& box = w.dialogs->errors[0];
    QCOMPARE(box.text, ShownText(QString::fromStdString("Cannot open file " + entry)) + ".");
    QVERIFY(box.text.contains(QChar(0x2026)));
    QCOMPARE(box.detail, ShownText(QString::fromStdString(folder.File(entry))));
    QVERIFY(box.detail.endsWith(QStringLiteral("xx.bmp")));
}

QTEST_MAIN(IrregularFilesTest)
#include "IrregularFilesTest.moc"
