#include "BmpWriter.h"
#include "ChildRun.h"
#include "Errors.h"
#include "JpegDecoder.h"
#include "Picture.h"
#include "PictureFixtures.h"
#include "PictureView.h"
#include "SpecialFiles.h"
#include "TempDir.h"

#include <QFile>
#include <QtTest>

#include <jerror.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Writes `bytes` to `name` in `dir` and gives the path.
std::string Put(const TempDir& dir, const QString& name, const QByteArray& bytes) {
    const std::string path = dir.File(name.toStdString());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", path.c_str());
    return path;
}

// The picture drawn on its own, at its own size, over a colour it never uses.
QImage Rendered(const TPicture& picture) {
    QImage image(picture.size(), QImage::Format_ARGB32);
    image.fill(0xFF123456);
    QPainter painter(&image);
    picture.paint(painter, QPoint(0, 0));
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && qAlpha(a) == qAlpha(b);
}

// A colour for every position of a picture up to 32 x 32, so a misplaced pixel shows.
QRgb PositionColour(int x, int y) { return qRgb(0x80, y * 8, x * 8); }

// Fills a 24-bit bitmap with PositionColour (rows hold blue, green, red).
void FillWithPositions(TBitmap& bitmap, int width, int height) {
    bitmap.Assign(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = PositionColour(x, y);
            row[3 * x] = static_cast<uint8_t>(qBlue(c));
            row[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
            row[3 * x + 2] = static_cast<uint8_t>(qRed(c));
        }
    }
}

// Samples of a picture whose left half is one colour and right half another.
std::vector<unsigned char> Halves(int width, int height, std::vector<unsigned char> left,
                                  std::vector<unsigned char> right) {
    std::vector<unsigned char> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& side = x < width / 2 ? left : right;
            samples.insert(samples.end(), side.begin(), side.end());
        }
    return samples;
}

QByteArray ColourJpeg() {
    return MakeJpeg(32, 16, JCS_RGB, Halves(32, 16, {255, 0, 0}, {0, 0, 255}));
}

QImage Filled(int width, int height, QRgb top, QRgb bottom) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, y < height / 2 ? top : bottom);
    return image;
}

// The first pixel of `shown` that differs from `expected`, described; "" when none does.
QString FirstDifference(const QImage& shown, const std::function<QRgb(QPoint)>& expected) {
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb want = expected(QPoint(x, y));
            if (shown.pixel(x, y) != want)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(shown.pixel(x, y), 8, 16).arg(want, 8, 16);
        }
    return {};
}

uint32_t Get32(const QByteArray& bytes, qsizetype at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uchar>(bytes[at + i]);
    return v;
}
QByteArray With32(QByteArray bytes, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}
QByteArray Le32(uint32_t v) { return With32(QByteArray(4, '\0'), 0, v); }

// The EMF of MakeEmfHalves with `record` inserted after its header, counted in the header.
QByteArray WithRecordAfterHeader(const QByteArray& emf, const QByteArray& record) {
    QByteArray out = emf;
    out.insert(Get32(emf, 4), record);
    out = With32(out, 48, Get32(emf, 48) + static_cast<uint32_t>(record.size()));
    return With32(out, 52, Get32(emf, 52) + 1);
}

// The EMF of MakeEmfHalves with `record` inserted before its end-of-file record (20 bytes).
QByteArray WithRecordBeforeEnd(const QByteArray& emf, const QByteArray& record) {
    QByteArray out = emf;
    out.insert(emf.size() - 20, record);
    out = With32(out, 48, Get32(emf, 48) + static_cast<uint32_t>(record.size()));
    return With32(out, 52, Get32(emf, 52) + 1);
}

// An EMR_EXTTEXTOUTW record writing `text` (ASCII, an even number of characters) at (x, y).
QByteArray EmfText(const QByteArray& text, uint32_t x, uint32_t y) {
    const auto count = static_cast<uint32_t>(text.size());
    const uint32_t stringAt = 76, dxAt = stringAt + 2 * count;
    QByteArray record = Le32(84) + Le32(dxAt + 4 * count);
    for (int i = 0; i < 4; ++i) record += Le32(0);  // bounds
    record += Le32(1) + Le32(0) + Le32(0);          // graphics mode, scales
    record += Le32(x) + Le32(y) + Le32(count) + Le32(stringAt) + Le32(0);
    for (int i = 0; i < 4; ++i) record += Le32(0);  // clipping rectangle
    record += Le32(dxAt);
    for (const char c : text) record += QByteArray(1, c) + QByteArray(1, '\0');
    for (uint32_t i = 0; i < count; ++i) record += Le32(8);
    return record;
}

// An EMR_COMMENT record holding `data` (a multiple of 4 bytes) that says it holds `declared`.
QByteArray EmfComment(const QByteArray& data, uint32_t declared) {
    return Le32(70) + Le32(12 + static_cast<uint32_t>(data.size())) + Le32(declared) + data;
}

// A progressive JPEG of 8 x 8 pixels whose frame header then claims `width` x `height`, with
// its three components sampled at full size.
QByteArray ProgressiveJpeg(int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(8 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    const qsizetype frame = bytes.indexOf("\xFF\xC2");  // SOF2: length, precision, height, width
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

QString JpegErrorText(int code) { return QStringLiteral("JPEG error #%1").arg(code); }

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterJpegKinds(); }

    void registersKindsInOrder();
    void loadsEachKind_data();
    void loadsEachKind();
    void rejectsUnknownExtensions_data();
    void rejectsUnknownExtensions();
    void reportsFilesThatCannotBeOpened();
    void opensAPathThatIsNotValidText();
    void badFileKeepsOldPicture_data();
    void badFileKeepsOldPicture();
    void whatIsNoPictureFileIsRefusedAtOnce_data();
    void whatIsNoPictureFileIsRefusedAtOnce();
    void childInputIsTheWholeFileWithItsHoles();
    void jpegBuffersAreCheckedBeforeDecoding();
    void metafileTextIsDrawn();
    void paintsEveryBitmapLayout_data();
    void paintsEveryBitmapLayout();
    void bitmapOfAnotherKindIsEmpty();
    void viewCentresWithoutScaling_data();
    void viewCentresWithoutScaling();
    void viewShowsRowsChangedInPlace();
    void viewShowsLoadedFileAndKeepsItOnFailure();

private:
    TempDir dir_;
};

void PictureTest::registersKindsInOrder() {
    const auto listed = [] {
        QStringList out;
        for (const PictureKindInfo& kind : RegisteredPictureKinds())
            out << kind.extension + QLatin1Char('=') + kind.description;
        return out;
    };
    const QStringList builtIn = {"wmf=Metafiles", "emf=Enhanced Metafiles", "ico=Icons",
                                 "bmp=Bitmaps"};
    const std::string jpg = Put(dir_, "unregistered.jpg", ColourJpeg());

    UnregisterJpegKinds();
    QCOMPARE(listed(), builtIn);
    TPicture picture;
    QCOMPARE(ErrorOf([&] { picture.LoadFromFile(jpg); }),
             QStringLiteral("Unknown picture file extension (.jpg)"));

    RegisterJpegKinds();
    RegisterJpegKinds();  // a second registration adds nothing
    const QStringList withJpeg = builtIn + QStringList{"jpeg=JPEG Image File", "jpg=JPEG Image File"};
    QCOMPARE(listed(), withJpeg);
    picture.LoadFromFile(jpg);
    QCOMPARE(picture.kind(), TPicture::Kind::Jpeg);
}

void PictureTest::loadsEachKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("at");
    QTest::addColumn<QList<uint>>("colours");
    QTest::addColumn<int>("tolerance");

    const auto jpeg = static_cast<int>(TPicture::Kind::Jpeg);
    // Extensions in mixed case throughout: the kind is found whatever the case.
    QTest::newRow("grey jpeg") << "grey.JPG"
        << MakeJpeg(16, 8, JCS_GRAYSCALE, Halves(16, 8, {40}, {200})) << jpeg << QSize(16, 8)
        << QList<QPoint>{{2, 2}, {13, 5}} << QList<uint>{qRgb(40, 40, 40), qRgb(200, 200, 200)}
        << 3;
    QTest::newRow("colour jpeg") << "colour.Jpeg" << ColourJpeg() << jpeg << QSize(32, 16)
        << QList<QPoint>{{4, 4}, {27, 12}} << QList<uint>{kRed, kBlue} << 12;
    // Written inverted, as Adobe writes CMYK: red is no cyan and full magenta and yellow.
    QTest::newRow("cmyk jpeg") << "cmyk.jpg"
        << MakeJpeg(16, 8, JCS_CMYK, Halves(16, 8, {255, 0, 0, 255}, {0, 255, 0, 255}))
        << jpeg << QSize(16, 8) << QList<QPoint>{{2, 2}, {13, 5}} << QList<uint>{kRed, kGreen}
        << 12;
    // The larger image is the second one: the largest is shown, not the first.
    QTest::newRow("icon") << "two.Ico"
        << MakeIcon({Filled(16, 16, kGreen, kGreen), Filled(32, 24, kRed, kBlue)})
        << static_cast<int>(TPicture::Kind::Icon) << QSize(32, 24)
        << QList<QPoint>{{5, 3}, {20, 20}} << QList<uint>{kRed, kBlue} << 0;
    QTest::newRow("wmf") << "halves.WMF" << MakeWmfHalves(40, 30, kRed, kBlue)
        << static_cast<int>(TPicture::Kind::Metafile) << QSize(40, 30)
        << QList<QPoint>{{5, 15}, {35, 15}} << QList<uint>{kRed, kBlue} << 0;
    QTest::newRow("emf") << "halves.eMf" << MakeEmfHalves(40, 30, kRed, kBlue)
        << static_cast<int>(TPicture::Kind::Metafile) << QSize(40, 30)
        << QList<QPoint>{{5, 15}, {35, 15}} << QList<uint>{kRed, kBlue} << 0;
    // Only the entry shown is decoded: a broken smaller one does not matter (bit count 7).
    QByteArray brokenSmall = MakeIcon({Filled(16, 16, kGreen, kGreen), Filled(32, 24, kRed, kBlue)});
    brokenSmall[38 + 14] = 7;
    QTest::newRow("icon with a broken smaller entry") << "broken-small.ico" << brokenSmall
        << static_cast<int>(TPicture::Kind::Icon) << QSize(32, 24)
        << QList<QPoint>{{5, 3}, {20, 20}} << QList<uint>{kRed, kBlue} << 0;
    // Our checks let through what is sound: a frame with a margin, a description inside the
    // header, a comment inside its record.
    const QByteArray emf = MakeEmfHalves(40, 30, kRed, kBlue);
    QTest::newRow("emf framed twice as tall") << "margin.emf" << With32(emf, 36, 2 * Get32(emf, 36))
        << static_cast<int>(TPicture::Kind::Metafile) << QSize(40, 60)
        << QList<QPoint>{{5, 30}, {35, 30}} << QList<uint>{kRed, kBlue} << 0;
    QTest::newRow("emf with a description") << "described.emf"
        << With32(With32(emf, 60, 2), 64, 100)  // two characters at 100 of the 108-byte header
        << static_cast<int>(TPicture::Kind::Metafile) << QSize(40, 30)
        << QList<QPoint>{{5, 15}, {35, 15}} << QList<uint>{kRed, kBlue} << 0;
    QTest::newRow("emf with a comment") << "commented.emf"
        << WithRecordAfterHeader(emf, EmfComment("note", 4))
        << static_cast<int>(TPicture::Kind::Metafile) << QSize(40, 30)
        << QList<QPoint>{{5, 15}, {35, 15}} << QList<uint>{kRed, kBlue} << 0;

    BmpSpec bmp;  // 3 x 2, 24 bits: rows from the top hold blue, green, red
    bmp.width = 3;
    bmp.height = 2;
    bmp.bitCount = 24;
    bmp.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 10, 20, 30}};
    const std::vector<uint8_t> bmpBytes = MakeBmp(bmp);
    QTest::newRow("bmp") << "rows.BMP"
        << QByteArray(reinterpret_cast<const char*>(bmpBytes.data()),
                      static_cast<qsizetype>(bmpBytes.size()))
        << static_cast<int>(TPicture::Kind::Bitmap) << QSize(3, 2)
        << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}
        << QList<uint>{kRed, kGreen, kBlue, qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(30, 20, 10)}
        << 0;
}

void PictureTest::loadsEachKind() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, at);
    QFETCH(QList<uint>, colours);
    QFETCH(int, tolerance);

    TPicture picture;
    picture.LoadFromFile(Put(dir_, name, bytes));
    QCOMPARE(static_cast<int>(picture.kind()), kind);
    QCOMPARE(picture.size(), size);
    const QImage image = Rendered(picture);
    for (qsizetype i = 0; i < at.size(); ++i) {
        const QRgb seen = image.pixel(at[i]);
        QVERIFY2(Near(seen, colours[i], tolerance),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(at[i].x()).arg(at[i].y())
                                .arg(seen, 8, 16, QLatin1Char('0'))
                                .arg(colours[i], 8, 16, QLatin1Char('0'))));
    }
}

void PictureTest::rejectsUnknownExtensions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // None of these files exists: the extension is judged before the file is opened.
    QTest::newRow("other kind") << "photo.png" << "Unknown picture file extension (.png)";
    QTest::newRow("case kept") << "photo.PNG" << "Unknown picture file extension (.PNG)";
    QTest::newRow("last dot counts") << "photo.bmp.txt" << "Unknown picture file extension (.txt)";
    QTest::newRow("no extension") << "photo" << "Unknown picture file extension (.)";
    QTest::newRow("trailing dot") << "photo." << "Unknown picture file extension (.)";
    QTest::newRow("dot in folder only") << "album.bmp/photo" << "Unknown picture file extension (.)";
}

void PictureTest::rejectsUnknownExtensions() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    TPicture picture;
    QCOMPARE(ErrorOf([&] { picture.LoadFromFile(dir_.File(name.toStdString())); }), message);
    QCOMPARE(picture.kind(), TPicture::Kind::None);
}

void PictureTest::reportsFilesThatCannotBeOpened() {
    std::filesystem::create_directory(dir_.File("folder.jpg"));
    for (const char* name : {"missing.bmp", "missing.emf", "folder.jpg"}) {
        const std::string path = dir_.File(name);
        TPicture picture;
        QCOMPARE(ErrorOf([&] { picture.LoadFromFile(path); }),
                 QString::fromStdString("Cannot open file " + path));
        QCOMPARE(picture.kind(), TPicture::Kind::None);
    }
}

void PictureTest::opensAPathThatIsNotValidText() {
    // A name in another code page: its bytes are no UTF-8, yet they name the file.
    const std::string path = dir_.File("\xCF\xE8\xF1.bmp");
    QVERIFY(WriteFileBytes(path, MakeGrey8({{7, 8, 9}})));
    TPicture picture;
    picture.LoadFromFile(path);
    QCOMPARE(picture.size(), QSize(3, 1));
}

void PictureTest::badFileKeepsOldPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray text = "this is no picture of any kind, only a line of text\n";
    const QByteArray jpeg = ColourJpeg();
    const QByteArray icon = MakeIcon({Filled(16, 16, kRed, kBlue)});
    const QByteArray wmf = MakeWmfHalves(40, 30, kRed, kBlue);
    const QByteArray emf = MakeEmfHalves(40, 30, kRed, kBlue);
    QTest::newRow("bmp text") << "text.bmp" << text << "Bitmap image is not valid";
    QTest::newRow("jpeg text") << "text.jpg" << text << JpegErrorText(JERR_NO_SOI);
    QTest::newRow("jpeg empty") << "empty.jpeg" << QByteArray() << JpegErrorText(JERR_INPUT_EMPTY);
    QTest::newRow("jpeg truncated") << "cut.jpg" << jpeg.left(jpeg.size() / 2)
                                    << JpegErrorText(JWRN_JPEG_EOF);
    QTest::newRow("icon text") << "text.ico" << text << "Icon image is not valid";
    QTest::newRow("icon truncated") << "cut.ico" << icon.left(icon.size() / 2)
                                    << "Icon image is not valid";
    QTest::newRow("wmf text") << "text.wmf" << text << "Metafile is not valid";
    QTest::newRow("wmf truncated") << "cut.wmf" << wmf.left(wmf.size() / 2)
                                   << "Metafile is not valid";
    QTest::newRow("emf text") << "text.emf" << text << "Metafile is not valid";
    QTest::newRow("emf without end record") << "cut.emf" << emf.left(emf.size() - 20)
                                            << "Metafile is not valid";
    // What our own checks refuse before a library sees it.
    const QString invalidMetafile = "Metafile is not valid";
    QTest::newRow("emf framed five times as tall") << "stretched.emf"
        << With32(emf, 36, 5 * Get32(emf, 36)) << invalidMetafile;
    QTest::newRow("emf framed ten times as narrow") << "squeezed.emf"
        << With32(emf, 32, Get32(emf, 32) / 10) << invalidMetafile;
    QTest::newRow("emf description past its header") << "description.emf"
        << With32(emf, 64, 108) << invalidMetafile;
    QTest::newRow("emf description running out of its header") << "long-description.emf"
        << With32(With32(emf, 60, 3), 64, 104) << invalidMetafile;
    QTest::newRow("emf comment longer than its record") << "comment.emf"
        << WithRecordAfterHeader(emf, EmfComment("note", 5)) << invalidMetafile;
    // An EMF+ record (type, flags, size, data size) whose data runs past the comment.
    const QByteArray plus = "EMF+" + QByteArray("\x01\x40\x01\x00", 4) + Le32(16) + Le32(8) + Le32(0);
    QTest::newRow("emf+ record longer than its comment") << "plus.emf"
        << WithRecordAfterHeader(emf, EmfComment(plus, static_cast<uint32_t>(plus.size())))
        << invalidMetafile;
    QTest::newRow("wmf largest record beyond the file") << "record.wmf"
        << With32(wmf, 22 + 12, static_cast<uint32_t>(wmf.size())) << invalidMetafile;
    // The coefficients of three full-size components of 16000 x 16000 take 1.5 GB, more than
    // the pixels may (16000 x 16000 pixels alone are within the caps).
    QTest::newRow("jpeg whose coefficients exceed the pixel cap") << "coefficients.jpg"
        << ProgressiveJpeg(16000, 16000) << "Out of memory";
}

void PictureTest::badFileKeepsOldPicture() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    TPicture picture;
    TBitmap& old = picture.Bitmap();
    FillWithPositions(old, 4, 3);
    QCOMPARE(ErrorOf([&] { picture.LoadFromFile(Put(dir_, name, bytes)); }), message);
    QCOMPARE(picture.kind(), TPicture::Kind::Bitmap);
    QCOMPARE(&picture.Bitmap(), &old);
    QCOMPARE(picture.size(), QSize(4, 3));
    QCOMPARE(Rendered(picture).pixel(3, 2), PositionColour(3, 2));
}

void PictureTest::whatIsNoPictureFileIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const std::string folder = dir_.File("irregular");
    std::filesystem::create_directory(folder);
    for (const char* extension : {".bmp", ".jpg", ".ico", ".wmf", ".emf"}) {
        for (const SpecialFile& file : MakeIrregularFiles(folder, extension)) {
            const QString path = QString::fromStdString(file.path);
            QTest::addRow("%s %s", extension + 1, file.name.c_str()) << path << "Cannot open file " + path;
        }
    }
    // Sizes that refuse a file before a byte of it is read: no BMP file begins with nothing,
    // and no file of another kind above 1 GiB is handed on.
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    const auto sparse = [&](const char* name, uint64_t size) {
        const std::string path = dir_.File(name);
        MakeSparseFile(path, size);
        return QString::fromStdString(path);
    };
    QTest::newRow("bmp of 1 GiB of nothing") << sparse("nothing.bmp", kGiB) << "Bitmap image is not valid";
    QTest::newRow("jpg above 1 GiB") << sparse("big.jpg", kGiB + 1) << "Out of memory";
    QTest::newRow("ico above 1 GiB") << sparse("big.ico", kGiB + 1) << "Out of memory";
    QTest::newRow("emf above 1 GiB") << sparse("big.emf", kGiB + 1) << "Out of memory";
}

void PictureTest::whatIsNoPictureFileIsRefusedAtOnce() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    TPicture picture;
    FillWithPositions(picture.Bitmap(), 4, 3);
    std::optional<FifoWatch> watch;
    if (path.contains(QStringLiteral("/fifo."))) watch.emplace(path.toStdString());
    QCOMPARE(ErrorOf([&] { picture.LoadFromFile(path.toStdString()); }), message);
    if (watch) QVERIFY2(!watch->Waited(), "the loader waited for a writer");
    QCOMPARE(picture.kind(), TPicture::Kind::Bitmap);
    QCOMPARE(picture.size(), QSize(4, 3));
}

void PictureTest::childInputIsTheWholeFileWithItsHoles() {
    // Data, a hole, 200 KB of data (more than one step of any copy), a hole to the end; read
    // from anywhere but the start, which must not matter.
    const std::string path = dir_.File("holes.bin");
    QByteArray expected(8 << 20, '\0');
    QByteArray middle(200 * 1024, '\0');
    for (qsizetype i = 0; i < middle.size(); ++i) middle[i] = static_cast<char>(i * 7 + i / 251);
    expected.replace(0, 4, "head");
    expected.replace(3 << 20, middle.size(), middle);
    const Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    QVERIFY(file);
    QCOMPARE(pwrite(file.get(), "head", 4, 0), ssize_t{4});
    QCOMPARE(pwrite(file.get(), middle.constData(), static_cast<size_t>(middle.size()), 3 << 20),
             static_cast<ssize_t>(middle.size()));
    QCOMPARE(ftruncate(file.get(), expected.size()), 0);
    QCOMPARE(lseek(file.get(), 5, SEEK_SET), off_t{5});

    const auto whole = [](const Descriptor& copy) {
        QByteArray bytes;
        char chunk[1 << 16];
        for (ssize_t got; (got = read(copy.get(), chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
        return bytes;
    };
    const Descriptor copy = ChildInput(file.get());
    QVERIFY(whole(copy) == expected);
    // A second child gets a copy of its own, from the start again.
    QVERIFY(whole(ChildInput(file.get())) == expected);
    QVERIFY(whole(MemoryFile(middle)) == middle);
}

void PictureTest::jpegBuffersAreCheckedBeforeDecoding() {
    // In this process, so the refusal is our check's and not the helper's limits: libjpeg
    // would reserve 1.5 GB for the coefficients and spend seconds on the picture.
    const QByteArray jpeg = ProgressiveJpeg(16000, 16000);
    QVERIFY_THROWS_EXCEPTION(OutOfMemoryError,
                             DecodeJpeg(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                        static_cast<size_t>(jpeg.size())));
}

void PictureTest::metafileTextIsDrawn() {
    // Text needs fonts, which the helper sets up only for a picture that has text.
    const QByteArray plain = MakeEmfHalves(120, 40, kRed, kBlue);
    TPicture withText, without;
    withText.LoadFromFile(Put(dir_, "text.emf", WithRecordBeforeEnd(plain, EmfText("HHHHHHHH", 4, 4))));
    without.LoadFromFile(Put(dir_, "no-text.emf", plain));
    QCOMPARE(withText.size(), QSize(120, 40));
    QVERIFY(Rendered(withText) != Rendered(without));
}

void PictureTest::paintsEveryBitmapLayout_data() {
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("reference");
    // Files of the suite that show the same picture as one of its PNG renderings.
    const QList<QPair<QString, QStringList>> groups = {
        {"pal1", {"pal1"}},
        {"pal1bg", {"pal1bg"}},
        {"pal4", {"pal4", "pal4rle"}},
        {"pal4gs", {"pal4gs"}},
        {"pal8", {"pal8", "pal8-0", "pal8os2", "pal8rle", "pal8topdown", "pal8v4", "pal8v5"}},
        {"pal8gs", {"pal8gs"}},
        {"pal8w124", {"pal8w124"}},
        {"rgb16", {"rgb16", "rgb16bfdef"}},
        {"rgb16-565", {"rgb16-565", "rgb16-565pal"}},
        {"rgb24", {"rgb24", "rgb24pal", "rgb32", "rgb32bf", "rgb32bfdef"}},
    };
    for (const auto& [reference, files] : groups)
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << file << reference;
}

void PictureTest::paintsEveryBitmapLayout() {
    QFETCH(QString, bmp);
    QFETCH(QString, reference);
    const QString suite = QStringLiteral(PARCEPT_TEST_DATA "/bmpsuite/");
    TPicture picture;
    picture.LoadFromFile((suite + "good/" + bmp + ".bmp").toStdString());
    const QImage expected =
        QImage(suite + "reference/" + reference + ".png").convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    const QImage shown = Rendered(picture);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(FirstDifference(shown, [&](QPoint p) { return expected.pixel(p); }), QString());
}

void PictureTest::bitmapOfAnotherKindIsEmpty() {
    TPicture fresh;
    QCOMPARE(fresh.kind(), TPicture::Kind::None);
    QCOMPARE(fresh.size(), QSize(0, 0));
    QVERIFY(fresh.Bitmap().Empty());
    QCOMPARE(fresh.kind(), TPicture::Kind::Bitmap);

    TPicture picture;
    picture.LoadFromFile(Put(dir_, "to-discard.jpg", ColourJpeg()));
    QCOMPARE(picture.size(), QSize(32, 16));
    const TBitmap& bitmap = picture.Bitmap();
    QCOMPARE(picture.kind(), TPicture::Kind::Bitmap);
    QCOMPARE(bitmap.Width(), 0);
    QCOMPARE(bitmap.Height(), 0);
    QCOMPARE(bitmap.PixelFormat(), TPixelFormat::pfDevice);
    QCOMPARE(picture.size(), QSize(0, 0));
}

void PictureTest::viewCentresWithoutScaling_data() {
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("smaller") << QSize(40, 30) << QSize(10, 6) << QPoint(15, 12);
    // An odd difference leaves the extra pixel at the right and bottom.
    QTest::newRow("smaller, odd gap") << QSize(41, 31) << QSize(10, 6) << QPoint(15, 12);
    QTest::newRow("larger, cut equally") << QSize(20, 10) << QSize(30, 20) << QPoint(-5, -5);
    QTest::newRow("larger, odd cut") << QSize(20, 10) << QSize(31, 21) << QPoint(-5, -5);
    QTest::newRow("wider, shorter") << QSize(20, 30) << QSize(26, 10) << QPoint(-3, 10);
}

void PictureTest::viewCentresWithoutScaling() {
    QFETCH(QSize, viewSize);
    QFETCH(QSize, pictureSize);
    QFETCH(QPoint, topLeft);

    TPictureView view;
    view.resize(viewSize);
    FillWithPositions(view.Picture().Bitmap(), pictureSize.width(), pictureSize.height());
    const QImage shown = view.grab().toImage();
    QCOMPARE(shown.size(), viewSize);
    const QRgb background = view.palette().color(QPalette::Window).rgb();
    const QRect placed(topLeft, pictureSize);
    QCOMPARE(FirstDifference(shown, [&](QPoint p) {
                 return placed.contains(p) ? PositionColour(p.x() - topLeft.x(), p.y() - topLeft.y())
                                           : background;
             }),
             QString());
}

void PictureTest::viewShowsRowsChangedInPlace() {
    TPictureView view;
    view.resize(8, 8);
    TBitmap& bitmap = view.Picture().Bitmap();
    FillWithPositions(bitmap, 4, 4);  // shown at (2, 2)
    QCOMPARE(view.grab().toImage().pixel(3, 4), PositionColour(1, 2));

    uint8_t* row = bitmap.ScanLine(2);
    row[3] = 0x11;  // pixel (1, 2): blue, green, red
    row[4] = 0x22;
    row[5] = 0x33;
    QCOMPARE(view.grab().toImage().pixel(3, 4), qRgb(0x33, 0x22, 0x11));
}

void PictureTest::viewShowsLoadedFileAndKeepsItOnFailure() {
    TPictureView view;
    view.resize(60, 50);
    int shownCount = 0;
    QStringList failures;
    const auto shown = [&] { ++shownCount; };
    const auto failed = [&](std::exception_ptr error) {
        failures << ErrorOf([&] { std::rethrow_exception(error); });
    };
    // A metafile is decoded off this thread: it shows when it has come, not before.
    view.Load(Put(dir_, "view.emf", MakeEmfHalves(40, 30, kRed, kBlue)), shown, failed);
    QVERIFY(view.Pending());
    QCOMPARE(shownCount, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view.Pending(), 30000);
    QCOMPARE(shownCount, 1);
    // The 40 x 30 picture sits at (10, 10): its halves meet at x = 30.
    QImage shownImage = view.grab().toImage();
    QCOMPARE(shownImage.pixel(12, 25), kRed);
    QCOMPARE(shownImage.pixel(47, 25), kBlue);
    QCOMPARE(shownImage.pixel(5, 25), view.palette().color(QPalette::Window).rgb());

    // A picture that fails keeps the one shown, and its error comes back once.
    view.Load(Put(dir_, "view-bad.ico", "no icon"), shown, failed);
    QTRY_VERIFY_WITH_TIMEOUT(!view.Pending(), 30000);
    QCOMPARE(failures, QStringList{QStringLiteral("Icon image is not valid")});
    QCOMPARE(shownCount, 1);
    QCOMPARE(view.grab().toImage(), shownImage);

    // What is found before decoding is thrown at once, and changes nothing either.
    QCOMPARE(ErrorOf([&] { view.Load(dir_.File("missing.jpg"), shown, failed); }),
             QString::fromStdString("Cannot open file " + dir_.File("missing.jpg")));
    QVERIFY(!view.Pending());
    QCOMPARE(view.grab().toImage(), shownImage);

    // A BMP is read and shown before Load returns.
    const std::string bmp = dir_.File("view.bmp");
    QVERIFY(WriteFileBytes(bmp, MakeGrey8({{1, 2, 3}, {4, 5, 6}})));
    view.Load(bmp, shown, failed);
    QVERIFY(!view.Pending());
    QCOMPARE(shownCount, 2);
    QCOMPARE(view.Picture().size(), QSize(3, 2));
    QCOMPARE(failures.size(), 1);
}

QTEST_MAIN(PictureTest)
#include "PictureTest.moc"
