// The helper processes that decode JPEG, icon and metafile pictures: the hostile files found
// by fuzzing, shown in the window through the real loader and helper; helpers that crash, are
// killed or answer wrongly; the limits the helper puts on itself; and the decoding server's
// children, killed on purpose, and the server itself killed.

#include "BmpWriter.h"
#include "HelperDecoding.h"
#include "Errors.h"
#include "HelperProcess.h"
#include "Picture.h"
#include "PictureFixtures.h"
#include "WindowFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <jerror.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Selects entry `row` without the user's FileLBClick.
void SelectQuietly(TForm1& form, int row) {
    const QSignalBlocker blocker(form.ui.FileLB);
    form.ui.FileLB->setCurrentRow(row);
}

bool WriteFile(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A reply header as the helper writes it (little-endian numbers).
QByteArray ReplyHeader(int status, int layout, int32_t code, uint32_t width, uint32_t height) {
    QByteArray header("PCDR");
    header.append(static_cast<char>(status));
    header.append(static_cast<char>(layout));
    header.append(2, '\0');
    for (uint32_t v : {static_cast<uint32_t>(code), width, height})
        for (int i = 0; i < 4; ++i) header.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return header;
}

// The bytes as a printf format that writes them exactly.
QByteArray PrintfEscaped(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) out += QByteArray("\\") + QByteArray::number(static_cast<uchar>(c), 8);
    return out;
}

const QRegularExpression kCpuLimit(QStringLiteral("^Max cpu time\\s+(\\S+)\\s+(\\S+)"),
                                   QRegularExpression::MultilineOption);
const QRegularExpression kSpaceLimit(QStringLiteral("^Max address space\\s+(\\S+)"),
                                     QRegularExpression::MultilineOption);

// Whether a helper's limits, as /proc gives them, are all set (the address space is set last).
bool LimitsSet(const QString& limits) {
    return kCpuLimit.match(limits).captured(1) == QStringLiteral("5") &&
           (!kHelperLimitsAddressSpace ||
            kSpaceLimit.match(limits).captured(1) != QStringLiteral("unlimited"));
}

QString ProcFile(pid_t pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Whether the process has ended (reaped, or a zombie waiting for it).
bool Ended(pid_t pid) {
    const QString stat = ProcFile(pid, "stat");
    return stat.isEmpty() || stat.section(QLatin1Char(')'), -1).trimmed().startsWith('Z');
}

QStringList Descriptors(const QString& process) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(process))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A picture of halves, red and blue, shown at its own size.
QImage Shown(const TPicture& picture) {
    QImage image(picture.size(), QImage::Format_ARGB32);
    image.fill(0);
    QPainter painter(&image);
    picture.paint(painter, QPoint(0, 0));
    return image;
}

QImage RedBlue(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, x < width / 2 ? 0xFFFF0000 : 0xFF0000FF);
    return image;
}

// Puts the real helpers back after each test that replaces them.
struct HelperPath {
    HelperPath()
        : pictures(PictureDecoderPath(DecoderHelper::Pictures)),
          jpeg(PictureDecoderPath(DecoderHelper::Jpeg)) {}
    ~HelperPath() {
        SetPictureDecoderPath(DecoderHelper::Pictures, pictures);
        SetPictureDecoderPath(DecoderHelper::Jpeg, jpeg);
    }
    std::string pictures, jpeg;
};

}  // namespace

class DecoderHelperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterJpegKinds(); }
    void hostileFilesEndInTheirErrorBox();
    void failingHelpersEndInTheKindsError_data();
    void failingHelpersEndInTheKindsError();
    void eachKindGoesToItsHelper_data();
    void eachKindGoesToItsHelper();
    void helperLimitsItself_data();
    void helperLimitsItself();
    void killedServerChildEndsInTheKindsError_data();
    void killedServerChildEndsInTheKindsError();
    void killedServerIsReplaced();
    void takenOverChildEndsInTheKindsError_data();
    void takenOverChildEndsInTheKindsError();
    void helperGetsOnlyItsDescriptorsAndEnvironment();
};

void DecoderHelperTest::hostileFilesEndInTheirErrorBox() {
    const QDir hostile(QStringLiteral(PARCEPT_TEST_DATA "/hostile"));
    const QStringList files = hostile.entryList({"*.emf", "*.wmf"}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 5);

    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("start.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(WriteFile(folder.File("after.emf"), MakeEmfHalves(40, 30, 0xFFFF0000, 0xFF0000FF)));
    std::string list = "start.bmp\r\n";
    for (const QString& file : files) list += hostile.filePath(file).toStdString() + "\r\n";
    list += "after.emf\r\n";
    QVERIFY(WriteBytes(folder.File("file_list.lst"), list));

    WindowUnderTest w;
    TForm1& form = *w.form;
    QVERIFY(w.dialogs->errors.empty());
    SelectQuietly(form, 0);
    form.Run(&TForm1::FileLBClick);
    QCOMPARE(form.ui.Image->Picture().size(), QSize(3, 2));

    for (int i = 0; i < files.size(); ++i) {
        SelectQuietly(form, i + 1);
        form.Run(&TForm1::FileLBClick);
        QVERIFY(WaitForPictures(form));
        QCOMPARE(w.dialogs->errors.size(), size_t(i + 1));
        QCOMPARE(w.dialogs->errors.back().text, QStringLiteral("Metafile is not valid."));
        // The failed load changed nothing: the old picture and the chosen position stay.
        QCOMPARE(form.ui.Image->Picture().size(), QSize(3, 2));
        QCOMPARE(form.SelectedPhoto, 0);
    }
    // The window goes on: the next picture shows.
    SelectQuietly(form, static_cast<int>(files.size()) + 1);
    form.Run(&TForm1::FileLBClick);
    QVERIFY(WaitForPictures(form));
    QCOMPARE(w.dialogs->errors.size(), size_t(files.size()));
    QCOMPARE(form.ui.Image->Picture().size(), QSize(40, 30));
    QCOMPARE(form.SelectedPhoto, static_cast<int32_t>(files.size()) + 1);
}

void DecoderHelperTest::failingHelpersEndInTheKindsError_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("script");  // the helper's work after it has read its input
    QTest::addColumn<QString>("message");

    const QString icon = "Icon image is not valid", metafile = "Metafile is not valid";
    const QString noCode = QStringLiteral("JPEG error #%1").arg(JMSG_NOMESSAGE);
    const auto reply = [](const QByteArray& bytes) {
        return "printf '" + PrintfEscaped(bytes) + "'";
    };
    // A 1 x 1 picture in the grey layout, whole: the rows of a script that answers rightly.
    const QByteArray onePixel = ReplyHeader(0, 1, 0, 1, 1) + QByteArray(1, '\x7F');

    QTest::newRow("crash") << "a.ico" << QByteArray("kill -s SEGV $$") << icon;
    QTest::newRow("abort") << "a.emf" << QByteArray("kill -s ABRT $$") << metafile;
    QTest::newRow("crash of a jpeg") << "a.jpg" << QByteArray("kill -s SEGV $$") << noCode;
    QTest::newRow("abort of a jpeg") << "a.jpg" << QByteArray("kill -s ABRT $$") << noCode;
    QTest::newRow("jpeg killed") << "a.jpg" << QByteArray("kill -s KILL $$") << "Out of memory";
    QTest::newRow("jpeg out of cpu time") << "a.jpg" << QByteArray("kill -s XCPU $$")
                                          << "Out of memory";
    QTest::newRow("jpeg not a reply") << "a.jpg" << QByteArray("echo hello") << noCode;
    QTest::newRow("jpeg cut short") << "a.jpeg" << reply(onePixel.left(onePixel.size() - 1))
                                    << noCode;
    QTest::newRow("jpeg error exit after a whole reply") << "a.jpg" << reply(onePixel) + "; exit 1"
                                                         << noCode;
    QTest::newRow("killed") << "a.wmf" << QByteArray("kill -s KILL $$") << "Out of memory";
    QTest::newRow("out of cpu time") << "a.ico" << QByteArray("kill -s XCPU $$") << "Out of memory";
    QTest::newRow("error exit after a whole reply") << "a.ico" << reply(onePixel) + "; exit 1"
                                                    << icon;
    QTest::newRow("no reply") << "a.emf" << QByteArray("exit 0") << metafile;
    QTest::newRow("not a reply") << "a.emf" << QByteArray("echo hello") << metafile;
    QTest::newRow("cut short") << "a.ico" << reply(onePixel.left(onePixel.size() - 1)) << icon;
    QTest::newRow("a byte too many") << "a.ico" << reply(onePixel + 'x') << icon;
    QTest::newRow("unknown layout") << "a.ico" << reply(ReplyHeader(0, 9, 0, 1, 1) + "xxxx")
                                    << icon;
    QTest::newRow("unknown status") << "a.ico" << reply(ReplyHeader(7, 0, 0, 0, 0)) << icon;
    QTest::newRow("beyond the picture limits") << "a.emf"
        << reply(ReplyHeader(0, 1, 0, 40000, 1)) << metafile;
    QTest::newRow("premultiplied colour above its alpha") << "a.emf"
        << reply(ReplyHeader(0, 5, 0, 1, 1) + QByteArray("\x80\x00\x00\x10", 4)) << metafile;
    QTest::newRow("a code for an icon") << "a.ico" << reply(ReplyHeader(1, 0, 5, 0, 0)) << icon;
    QTest::newRow("a code libjpeg has not") << "a.jpg" << reply(ReplyHeader(1, 0, 100000, 0, 0))
                                            << noCode;
    // The helper's own answers come through as they are.
    QTest::newRow("jpeg error") << "a.jpg" << reply(ReplyHeader(1, 0, JERR_NO_SOI, 0, 0))
                                << QStringLiteral("JPEG error #%1").arg(JERR_NO_SOI);
    QTest::newRow("out of memory") << "a.emf" << reply(ReplyHeader(2, 0, 0, 0, 0))
                                   << "Out of memory";
    QTest::newRow("a picture") << "a.ico" << reply(onePixel) << "";
    QTest::newRow("a jpeg picture") << "a.jpg" << reply(onePixel) << "";
}

void DecoderHelperTest::failingHelpersEndInTheKindsError() {
    QFETCH(QString, file);
    QFETCH(QByteArray, script);
    QFETCH(QString, message);

    CurrentFolder folder;
    const std::string helper = folder.File("helper.sh");
    // It reads its whole input first, as the real helper does.
    QVERIFY(WriteFile(helper, "#!/bin/sh\ncat >/dev/null\n" + script + "\n"));
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    const std::string picture = folder.File(file.toStdString());
    QVERIFY(WriteFile(picture, "some bytes"));

    HelperPath restore;
    SetPictureDecoderPath(DecoderHelper::Pictures, helper);
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);
    TPicture shown;
    shown.Bitmap().Assign(4, 3, 24);
    QCOMPARE(ErrorOf([&] { shown.LoadFromFile(picture); }), message);
    if (message.isEmpty()) {
        QCOMPARE(shown.size(), QSize(1, 1));
    } else {
        QCOMPARE(shown.kind(), TPicture::Kind::Bitmap);  // the old picture stays
        QCOMPARE(shown.size(), QSize(4, 3));
    }
}

void DecoderHelperTest::eachKindGoesToItsHelper_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("jpegHelper");
    QTest::newRow("jpg") << "a.jpg" << true;
    QTest::newRow("jpeg") << "a.JPEG" << true;
    QTest::newRow("icon") << "a.ico" << false;
    QTest::newRow("wmf") << "a.wmf" << false;
    QTest::newRow("emf") << "a.emf" << false;
}

void DecoderHelperTest::eachKindGoesToItsHelper() {
    // Both helpers missing, each at a path of its own: the error names the one that was tried.
    QFETCH(QString, file);
    QFETCH(bool, jpegHelper);
    CurrentFolder folder;
    const std::string picture = folder.File(file.toStdString());
    QVERIFY(WriteFile(picture, "some bytes"));
    HelperPath restore;
    const std::string missingPictures = folder.File("no-such-helper");
    const std::string missingJpeg = folder.File("no-such-jpeg-helper");
    SetPictureDecoderPath(DecoderHelper::Pictures, missingPictures);
    SetPictureDecoderPath(DecoderHelper::Jpeg, missingJpeg);
    TPicture shown;
    QCOMPARE(ErrorOf([&] { shown.LoadFromFile(picture); }),
             QString::fromStdString("Cannot open file " +
                                    (jpegHelper ? missingJpeg : missingPictures)));
    QCOMPARE(shown.kind(), TPicture::Kind::None);
}

void DecoderHelperTest::helperLimitsItself_data() {
    QTest::addColumn<bool>("jpegHelper");
    QTest::addColumn<QString>("format");
    QTest::newRow("parcept-decode") << false << "emf";
    QTest::newRow("parcept-decode-jpeg") << true << "jpeg";
}

void DecoderHelperTest::helperLimitsItself() {
    QFETCH(bool, jpegHelper);
    QFETCH(QString, format);
    // The real helper, waiting for its input: its limits are in place before it reads any.
    const DecoderHelper which = jpegHelper ? DecoderHelper::Jpeg : DecoderHelper::Pictures;
    QProcess helper;
    helper.start(QString::fromStdString(PictureDecoderPath(which)), {format});
    QVERIFY(helper.waitForStarted());
    const QString limitsFile = QStringLiteral("/proc/%1/limits").arg(helper.processId());
    const QRegularExpression& cpu = kCpuLimit;
    const QRegularExpression& space = kSpaceLimit;
    QString limits;
    // The helper sets them as its first step; wait for it to get there.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(limitsFile);
            file.open(QIODevice::ReadOnly);
            limits = QString::fromLatin1(file.readAll());
            return LimitsSet(limits);
        }(),
        10000);
    QCOMPARE(cpu.match(limits).captured(2), QStringLiteral("6"));
    if (kHelperLimitsAddressSpace)
        QCOMPARE(space.match(limits).captured(1), QString::number(qint64{2} << 30));
    // Its libraries are all loaded by now: the JPEG helper starts without Qt, the other with it.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(helper.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libjpeg"));
    QCOMPARE(mapped.contains("libQt6"), !jpegHelper);
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(helper.readAllStandardOutput().left(8), ReplyHeader(1, 0, 0, 0, 0).left(8));
}

void DecoderHelperTest::killedServerChildEndsInTheKindsError_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("message");
    // Aborts rather than segmentation faults: the sanitizers' build would report a fault it
    // had not made.
    QTest::newRow("metafile's child aborts") << "a.emf" << SIGABRT << "Metafile is not valid";
    QTest::newRow("icon's child aborts") << "a.ico" << SIGABRT << "Icon image is not valid";
    QTest::newRow("metafile's child killed") << "a.wmf" << SIGKILL << "Out of memory";
}

void DecoderHelperTest::killedServerChildEndsInTheKindsError() {
    QFETCH(QString, file);
    QFETCH(int, signal);
    QFETCH(QString, message);
    // Each picture's reply is larger than a pipe holds: its child cannot end before the loader
    // reads, so it is still there to be looked at and killed.
    const QByteArray bytes = file.endsWith("ico")   ? MakeIcon({RedBlue(200, 200)})
                             : file.endsWith("emf") ? MakeEmfHalves(400, 300, 0xFFFF0000, 0xFF0000FF)
                                                    : MakeWmfHalves(400, 300, 0xFFFF0000, 0xFF0000FF);
    CurrentFolder folder;
    const std::string picture = folder.File(file.toStdString()), after = folder.File("after.emf");
    QVERIFY(WriteFile(picture, bytes));
    QVERIFY(WriteFile(after, MakeEmfHalves(40, 30, 0xFFFF0000, 0xFF0000FF)));

    TPicture shown;
    shown.LoadFromFile(after);
    const pid_t server = DecodingServerPid();
    QVERIFY(server > 0);
    const QStringList descriptors = Descriptors(QStringLiteral("self"));

    pid_t seenServer = 0, child = 0;
    QString limits;
    bool filtered = false;
    QStringList childDescriptors;
    SetDecodingChildStarted([&](pid_t from, pid_t started) {
        seenServer = from;
        child = started;
        // It sets its limits first of all, then enters its sandbox, before it reads a byte.
        const QDeadlineTimer wait(10000);
        while ((limits = ProcFile(started, "limits"), !LimitsSet(limits)) && !wait.hasExpired())
            QThread::msleep(1);
        while (!(filtered = ProcFile(started, "status").contains("\nSeccomp:\t2\n")) &&
               !wait.hasExpired())
            QThread::msleep(1);
        // Where each descriptor leads: a decoder may have a font file open by now.
        for (const QString& fd : Descriptors(QString::number(started)))
            childDescriptors.append(
                fd + " " + QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(started).arg(fd)));
        kill(started, signal);
    });
    shown.Bitmap().Assign(4, 3, 24);
    const QString error = ErrorOf([&] { shown.LoadFromFile(picture); });
    SetDecodingChildStarted({});

    QCOMPARE(error, message);
    QCOMPARE(shown.kind(), TPicture::Kind::Bitmap);  // the old picture stays
    QCOMPARE(shown.size(), QSize(4, 3));
    QCOMPARE(seenServer, server);
    QVERIFY(child > 0 && child != server);
    QCOMPARE(kCpuLimit.match(limits).captured(1), QStringLiteral("5"));
    QCOMPARE(kCpuLimit.match(limits).captured(2), QStringLiteral("6"));
    if (kHelperLimitsAddressSpace)
        QCOMPARE(kSpaceLimit.match(limits).captured(1), QString::number(qint64{2} << 30));
    QVERIFY(filtered);
    // The picture's file, the reply's pipe and the error output, and perhaps files it reads:
    // nothing of the server's (its socket, its children's pidfds, its event descriptor).
    for (const char* standard : {"0 ", "1 ", "2 "})
        QCOMPARE(childDescriptors.filter(QRegularExpression(QStringLiteral("^") + standard)).size(), 1);
    for (const QString& fd : childDescriptors)
        QVERIFY2(fd.contains(QRegularExpression("^[012] ")) || fd.contains(" /usr/") ||
                     fd.contains(" /etc/") || fd.contains(" /var/"),
                 qPrintable(fd));

    // The server lives on and takes the next picture; nothing was left open here.
    shown.LoadFromFile(after);
    QCOMPARE(shown.size(), QSize(40, 30));
    QCOMPARE(DecodingServerPid(), server);
    QCOMPARE(Descriptors(QStringLiteral("self")), descriptors);
}

void DecoderHelperTest::killedServerIsReplaced() {
    CurrentFolder folder;
    const std::string first = folder.File("first.emf"), second = folder.File("second.ico"),
                      third = folder.File("third.emf"), fourth = folder.File("fourth.wmf");
    QVERIFY(WriteFile(first, MakeEmfHalves(40, 30, 0xFFFF0000, 0xFF0000FF)));
    QVERIFY(WriteFile(second, MakeIcon({RedBlue(32, 24)})));
    QVERIFY(WriteFile(third, MakeEmfHalves(400, 300, 0xFFFF0000, 0xFF0000FF)));  // > a pipe
    QVERIFY(WriteFile(fourth, MakeWmfHalves(40, 30, 0xFFFF0000, 0xFF0000FF)));

    TPicture shown;
    shown.LoadFromFile(first);
    const pid_t firstServer = DecodingServerPid();
    QVERIFY(firstServer > 0);
    // It makes no threads, so that each fork copies a process in a sound state.
    QVERIFY(ProcFile(firstServer, "status").contains(QRegularExpression("\\nThreads:\\s+1\\n")));

    // Killed between two pictures: the next one starts a new server.
    QCOMPARE(kill(firstServer, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(Ended(firstServer), 10000);
    QCOMPARE(ErrorOf([&] { shown.LoadFromFile(second); }), QString());
    QCOMPARE(shown.size(), QSize(32, 24));
    QCOMPARE(Shown(shown).pixel(30, 20), 0xFF0000FFu);
    const pid_t secondServer = DecodingServerPid();
    QVERIFY(secondServer > 0 && secondServer != firstServer);

    // Killed while its child decodes a picture: the picture is decoded all the same.
    SetDecodingChildStarted([](pid_t server, pid_t) { kill(server, SIGKILL); });
    const QString error = ErrorOf([&] { shown.LoadFromFile(third); });
    SetDecodingChildStarted({});
    QCOMPARE(error, QString());
    QCOMPARE(shown.size(), QSize(400, 300));
    QCOMPARE(Shown(shown).pixel(10, 150), 0xFFFF0000u);
    QCOMPARE(Shown(shown).pixel(390, 150), 0xFF0000FFu);
    QVERIFY(Ended(secondServer));

    shown.LoadFromFile(fourth);
    QCOMPARE(shown.size(), QSize(40, 30));
    const pid_t lastServer = DecodingServerPid();
    QVERIFY(lastServer > 0 && lastServer != firstServer && lastServer != secondServer);

    // Ended by the program, it is gone at once, reaped.
    StopDecodingServer();
    QCOMPARE(DecodingServerPid(), 0);
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(lastServer)));
}

void DecoderHelperTest::takenOverChildEndsInTheKindsError_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<QString>("message");
    const QString noCode = QStringLiteral("JPEG error #%1.").arg(JMSG_NOMESSAGE);
    // A metafile and an icon go to the server's children, a JPEG to a helper of its own.
    QTest::newRow("metafile's child plants a file") << "a.emf" << "create-file"
                                                    << "Metafile is not valid.";
    QTest::newRow("icon's child starts a program") << "a.ico" << "exec"
                                                   << "Icon image is not valid.";
    QTest::newRow("jpeg's helper plants a file") << "a.jpg" << "create-file" << noCode;
    QTest::newRow("jpeg's helper leaves a process") << "a.jpg" << "setsid-fork" << noCode;
}

void DecoderHelperTest::takenOverChildEndsInTheKindsError() {
    QFETCH(QString, file);
    QFETCH(QString, attempt);
    QFETCH(QString, message);
    CurrentFolder folder;
    QVERIFY(WriteFileBytes(folder.File("start.bmp"), MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    QVERIFY(WriteFile(folder.File(file.toStdString()), "some bytes"));
    QVERIFY(WriteBytes(folder.File("file_list.lst"), "start.bmp\r\n" + file.toStdString() + "\r\n"));
    // The stand-in for a taken-over child, started as the loader starts the helpers: if it
    // lived on after its attempt it would answer with a good picture.
    const std::string planted = folder.File("planted-by-decoder.txt");
    const std::string helper = folder.File("helper.sh");
    QVERIFY(WriteFile(helper, QByteArray("#!/bin/sh\nexec '" PARCEPT_FAKE_CHILD "' ") +
                                  attempt.toUtf8() + " '" + QByteArray::fromStdString(planted) +
                                  "' \"$@\"\n"));
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    HelperPath restore;
    SetPictureDecoderPath(DecoderHelper::Pictures, helper);
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);

    WindowUnderTest w;
    TForm1& form = *w.form;
    SelectQuietly(form, 0);
    form.Run(&TForm1::FileLBClick);
    SelectQuietly(form, 1);
    form.Run(&TForm1::FileLBClick);
    QVERIFY(WaitForPictures(form));
    QCOMPARE(w.dialogs->errors.size(), size_t(1));
    QCOMPARE(w.dialogs->errors.back().text, message);
    QCOMPARE(form.ui.Image->Picture().size(), QSize(3, 2));  // the old picture stays
    QVERIFY(!std::filesystem::exists(planted));
}

void DecoderHelperTest::helperGetsOnlyItsDescriptorsAndEnvironment() {
    CurrentFolder folder;
    const std::string picture = folder.File("a.jpg"), seen = folder.File("seen.txt");
    QVERIFY(WriteFile(picture, "some bytes"));
    // A file this process has open for writing, without close-on-exec, and a secret of its
    // environment: neither may reach a helper.
    const int open = ::open(folder.File("open.txt").c_str(), O_RDWR | O_CREAT, 0600);
    QVERIFY(open > 2);
    qputenv("PARCEPT_TEST_SECRET", "a token");
    const QByteArray onePixel = ReplyHeader(0, 1, 0, 1, 1) + QByteArray(1, '\x7F');
    const std::string helper = folder.File("helper.sh");
    QVERIFY(WriteFile(helper, "#!/bin/sh\ncat >/dev/null\n"
                              "{ ls /proc/$$/fd; env; } > '" + QByteArray::fromStdString(seen) +
                                  "'\nprintf '" + PrintfEscaped(onePixel) + "'\n"));
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    HelperPath restore;
    SetPictureDecoderPath(DecoderHelper::Jpeg, helper);
    TPicture shown;
    const QString error = ErrorOf([&] { shown.LoadFromFile(picture); });
    ::close(open);
    qunsetenv("PARCEPT_TEST_SECRET");
    QCOMPARE(error, QString());

    QFile file(QString::fromStdString(seen));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    QVERIFY(lines.contains("0") && lines.contains("1") && lines.contains("2"));
    QVERIFY(!lines.contains(QString::number(open)));
    QVERIFY(lines.contains("HOME=" + qEnvironmentVariable("HOME")));
    QVERIFY(lines.filter("PARCEPT_TEST_SECRET").isEmpty());
}

QTEST_MAIN(DecoderHelperTest)
#include "DecoderHelperTest.moc"
