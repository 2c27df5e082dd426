// The sample database that ./run.sh opens: every listed picture reads, is big enough to see, and
// the 8-bit ones paint every byte value as its own grey, so noise on them looks like noise.

#include "Bitmap.h"
#include "ListFile.h"

#include <QTest>

#include <algorithm>
#include <string>

class SamplesTest : public QObject {
    Q_OBJECT
private slots:
    void samplesAreAbout200PixelsWithFullGreyPalettes();
};

void SamplesTest::samplesAreAbout200PixelsWithFullGreyPalettes() {
    const std::string folder = PARCEPT_SAMPLES "/";
    const std::vector<std::string> entries = LoadListFile(folder + "file_list.lst");
    QCOMPARE(entries.size(), size_t{12});
    int greys = 0;
    for (const std::string& entry : entries) {
        TBitmap bitmap;
        bitmap.LoadFromFile(folder + entry);
        const int32_t side = std::max(bitmap.Width(), bitmap.Height());
        QVERIFY2(side == 200, entry.c_str());
        if (bitmap.PixelFormat() != TPixelFormat::pf8bit) continue;
        ++greys;
        const std::vector<uint32_t>& palette = bitmap.Palette();
        QVERIFY2(palette.size() == 256, entry.c_str());
        for (uint32_t i = 0; i < 256; ++i) QCOMPARE(palette[i], 0xFF000000u | i * 0x010101u);
    }
    QCOMPARE(greys, 6);
}

QTEST_GUILESS_MAIN(SamplesTest)
#include "SamplesTest.moc"
