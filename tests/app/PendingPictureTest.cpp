// A picture that a helper decodes never holds the window: the event loop turns while a slow
// child works, the choice is made when its picture comes, noise and search wait for it, and
// choosing another entry kills the child and drops the picture without a word.

#include "BmpWriter.h"
#include "HelperDecoding.h"
#include "PictureFixtures.h"
#include "PictureView.h"
#include "WindowFixture.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/types.h>

namespace {

// Chooses entry `row` as the user does: the list's selection changes and FileLBClick runs.
void Choose(TForm1& form, int row) { form.ui.FileLB->setCurrentRow(row); }

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The pid a fake helper wrote to `path`, or 0 while it has not.
pid_t WrittenPid(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = file.readAll();
    return text.endsWith('\n') ? static_cast<pid_t>(text.trimmed().toInt()) : 0;
}

// A helper script at `path` that reads its picture, notes its pid in `pidFile`, then `rest`.
bool WriteHelper(const std::string& path, const std::string& pidFile, const std::string& rest) {
    if (!WriteBytes(path, "#!/bin/sh\ncat >/dev/null\necho $$ > '" + pidFile + "'\n" + rest + "\n"))
        return false;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return true;
}

// A 1 x 1 grey picture as a helper replies it.
const char kOnePixelReply[] = "printf 'PCDR\\000\\001\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000"
                              "\\001\\000\\000\\000\\177'";

// Puts the real helpers and the server back after each test that replaces them.
struct HelperPath {
    HelperPath()
        : pictures(PictureDecoderPath(DecoderHelper::Pictures)),
          jpeg(PictureDecoderPath(DecoderHelper::Jpeg)) {}
    ~HelperPath() {
        SetPictureDecoderPath(DecoderHelper::Pictures, pictures);
        SetPictureDecoderPath(DecoderHelper::Jpeg, jpeg);
        UseDecodingServer(true);
        SetDecodingChildStarted({});
    }
    std::string pictures, jpeg;
};

// Counts the turns of the event loop, one every 10 ms while it turns.
struct Ticks {
    Ticks() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(10);
    }
    QTimer timer;
    int count = 0;
};

}  // namespace

class PendingPictureTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterJpegKinds(); }
    void choiceWaitsForItsPictureWhileTheWindowTurns();
    void anotherChoiceKillsTheSlowChild_data();
    void anotherChoiceKillsTheSlowChild();
    void abandonedServerChildLeavesTheServer();
    void slowPictureHoldsOnlyItsOwnPanel();
};

void PendingPictureTest::choiceWaitsForItsPictureWhileTheWindowTurns() {
    // slow.jpg holds a BMP: the build takes it, the panel sends it to the JPEG helper, which
    // takes a second over it.
    CurrentFolder folder;
    const std::vector<uint8_t> bmp = MakeGrey8({{1, 2, 3}, {4, 5, 6}});
    QVERIFY(WriteFileBytes(folder.File("a.bmp"), bmp));
    QVERIFY(WriteFileBytes(folder.File("slow.jpg"), bmp));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\nslow.jpg\r\n"));
    const std::string pidFile = folder.File("pid"), helper = folder.File("helper.sh");
    QVERIFY(WriteHelper(helper, pidFile, std::string("sleep 1\n") + kOnePixelReply));
    HelperPath restore;
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);

    WindowUnderTest w;
    TForm1& form = *w.form;
    form.ui.CreateNet->click();
    QVERIFY(w.Built());
    Choose(form, 0);
    QCOMPARE(form.SelectedPhoto, 0);
    QVERIFY(form.ui.NoiseBut->isEnabled() && form.ui.CalcBut->isEnabled());

    Ticks ticks;
    Choose(form, 1);
    // Back from the click at once, with the choice not made yet: the old picture, number and
    // captions stay, and the steps that need the new picture wait for it.
    QVERIFY(form.ui.Image->Pending());
    QCOMPARE(form.SelectedPhoto, 0);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №0"));
    QCOMPARE(form.ui.Image->Picture().size(), QSize(3, 2));
    QVERIFY(!form.ui.NoiseBut->isEnabled() && !form.ui.CalcBut->isEnabled());
    QVERIFY(!form.ui.CreateNet->isEnabled());
    const int before = ticks.count;
    QVERIFY(WaitForPictures(form));
    // The helper slept a second, during which the loop turned (100 times, unhurried).
    QVERIFY2(ticks.count - before >= 20, qPrintable(QString::number(ticks.count - before)));
    QCOMPARE(form.ui.Image->Picture().size(), QSize(1, 1));
    QCOMPARE(form.SelectedPhoto, 1);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №1"));
    QVERIFY(w.Built());
    QVERIFY(w.dialogs->errors.empty());
}

void PendingPictureTest::anotherChoiceKillsTheSlowChild_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closesOutput");
    // A JPEG goes to a helper of its own; an icon to one too when the server is not used.
    QTest::newRow("jpeg that sleeps") << "slow.jpg" << false;
    QTest::newRow("icon that sleeps") << "slow.ico" << false;
    // One that has closed its output is waited for as a process, not as a reply.
    QTest::newRow("jpeg that closes its output and sleeps") << "slow.jpg" << true;
}

void PendingPictureTest::anotherChoiceKillsTheSlowChild() {
    QFETCH(QString, file);
    QFETCH(bool, closesOutput);
    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("a.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(WriteFileBytes(folder.File("b.bmp"), MakeGrey8({{7, 8}, {9, 10}, {11, 12}})));
    QVERIFY(WriteBytes(folder.File(file.toStdString()), "some bytes"));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\n" + file.toStdString() + "\r\nb.bmp\r\n"));
    // Far beyond the wait for a reply: only abandoning the picture ends it sooner.
    const std::string pidFile = folder.File("pid"), helper = folder.File("helper.sh");
    QVERIFY(WriteHelper(helper, pidFile, closesOutput ? "exec sleep 120 >&-" : "exec sleep 120"));
    HelperPath restore;
    UseDecodingServer(false);
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);
    SetPictureDecoderPath(DecoderHelper::Pictures, helper);

    WindowUnderTest w;
    TForm1& form = *w.form;
    Choose(form, 0);
    Ticks ticks;
    Choose(form, 1);
    QVERIFY(form.ui.Image->Pending());
    pid_t child = 0;
    QTRY_VERIFY_WITH_TIMEOUT((child = WrittenPid(pidFile)) > 0, 10000);
    // The window goes on turning while the child sleeps.
    const int before = ticks.count;
    QTest::qWait(300);
    QVERIFY2(ticks.count - before >= 5, qPrintable(QString::number(ticks.count - before)));
    QVERIFY(form.ui.Image->Pending());
    QVERIFY(!Gone(child));

    Choose(form, 2);
    // A BMP shows at once; the sleeping child is killed and reaped, long before its own end or
    // the wait for its reply.
    QVERIFY(!form.ui.Image->Pending());
    QCOMPARE(form.ui.Image->Picture().size(), QSize(2, 3));
    QCOMPARE(form.SelectedPhoto, 2);
    QTRY_VERIFY_WITH_TIMEOUT(Gone(child), 10000);
    // Nothing of the abandoned picture comes, not even its error.
    QTest::qWait(200);
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(form.ui.Image->Picture().size(), QSize(2, 3));
    QCOMPARE(form.SelectedPhoto, 2);
    QCOMPARE(form.ui.patGB->title(), QStringLiteral("Фотография №2"));

    // The next picture for a helper starts at once, not behind the abandoned one.
    QVERIFY(QFile::remove(QString::fromStdString(pidFile)));
    QVERIFY(WriteHelper(helper, pidFile, kOnePixelReply));
    Choose(form, 1);
    QVERIFY(WaitForPictures(form, 10000));
    QVERIFY(w.dialogs->errors.empty());
    QCOMPARE(form.ui.Image->Picture().size(), QSize(1, 1));
    QCOMPARE(form.SelectedPhoto, 1);
}

void PendingPictureTest::abandonedServerChildLeavesTheServer() {
    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("a.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(WriteBytes(folder.File("a.emf"), MakeEmfHalves(40, 30, 0xFFFF0000, 0xFF0000FF).toStdString()));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "a.bmp\r\na.emf\r\n"));
    HelperPath restore;
    StartDecodingServer();
    // The server's first child is stopped as it starts: it would never answer. (The function
    // is left in place until the end: changing it waits for the picture under way.)
    std::atomic<pid_t> child{0}, server{0};
    SetDecodingChildStarted([&](pid_t from, pid_t started) {
        if (child.load() != 0) return;
        kill(started, SIGSTOP);
        server = from;
        child = started;
    });

    WindowUnderTest w;
    TForm1& form = *w.form;
    Choose(form, 0);
    Choose(form, 1);
    QTRY_VERIFY_WITH_TIMEOUT(child.load() > 0, 10000);
    QVERIFY(form.ui.Image->Pending());

    Choose(form, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Gone(child), 10000);
    QCOMPARE(form.SelectedPhoto, 0);
    // The server lives on, and the next picture shows.
    Choose(form, 1);
    QVERIFY(WaitForPictures(form, 10000));
    QCOMPARE(form.ui.Image->Picture().size(), QSize(40, 30));
    QCOMPARE(form.SelectedPhoto, 1);
    QCOMPARE(DecodingServerPid(), server.load());
    QVERIFY(w.dialogs->errors.empty());
}

void PendingPictureTest::slowPictureHoldsOnlyItsOwnPanel() {
    CurrentFolder folder;
    QVERIFY(WriteBytes(folder.File("slow.jpg"), "slow"));
    QVERIFY(WriteBytes(folder.File("quick.jpg"), "quick"));
    const std::string pidFile = folder.File("pid"), helper = folder.File("helper.sh");
    QVERIFY(WriteBytes(helper, "#!/bin/sh\nif grep -q slow; then echo $$ > '" + pidFile +
                                   "'; exec sleep 120; fi\n" + kOnePixelReply + "\n"));
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    HelperPath restore;
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);

    int quickShown = 0;
    TPictureView quick;
    pid_t child = 0;
    {
        TPictureView slow;
        slow.Load(folder.File("slow.jpg"), {}, {});
        QTRY_VERIFY_WITH_TIMEOUT((child = WrittenPid(pidFile)) > 0, 10000);
        // Another panel's picture comes while the first still sleeps.
        quick.Load(folder.File("quick.jpg"), [&] { ++quickShown; }, {});
        QTRY_COMPARE_WITH_TIMEOUT(quickShown, 1, 10000);
        QCOMPARE(quick.Picture().size(), QSize(1, 1));
        QVERIFY(slow.Pending());
        QVERIFY(!Gone(child));
    }
    // A panel that goes abandons its picture.
    QTRY_VERIFY_WITH_TIMEOUT(Gone(child), 10000);
}

QTEST_MAIN(PendingPictureTest)
#include "PendingPictureTest.moc"
