// What the helper process costs when a JPEG, icon or metafile picture is shown.
//
// BM_ShowInHelper: TPicture::LoadFromFile, which reads the file and decodes it in a helper
// process (start, limits, decoding, the pixels back over a pipe, their checks).
// BM_DecodeInProcess: the same file read and decoded by the same decoder in this process, as
// the loader did before. The difference of the two is what the isolation adds.
// BM_ShowJpegInQtHelper: the JPEG files shown through the Qt-linked helper, as before the JPEG
// helper of their own.

#include "DecoderProcess.h"
#include "IconDecoder.h"
#include "JpegDecoder.h"
#include "MetafileDecoder.h"
#include "Picture.h"
#include "PictureFixtures.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sample {
    const char* name;
    QByteArray bytes;
    PictureFormat format;
    std::string path;
};

// A photograph-like picture: smooth gradients and some texture, in JPEG at quality 90.
QByteArray Photo(int width, int height) {
    std::vector<unsigned char> samples;
    samples.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            samples.push_back(static_cast<unsigned char>((x * 255) / width));
            samples.push_back(static_cast<unsigned char>((y * 255) / height));
            samples.push_back(static_cast<unsigned char>(((x ^ y) & 31) * 4 + 64));
        }
    return MakeJpeg(width, height, JCS_RGB, samples, 90);
}

QImage Halves(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(0xFFFF0000);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.setPixel(x, y, 0xFF0000FF);
    return image;
}

std::vector<Sample>& Samples() {
    static std::vector<Sample> samples = [] {
        QFile logo(QStringLiteral(":/parcept/logo.jpg"));
        logo.open(QIODevice::ReadOnly);
        std::vector<Sample> made = {
            {"logo.jpg", logo.readAll(), PictureFormat::Jpeg, {}},
            {"photo-1000x750.jpg", Photo(1000, 750), PictureFormat::Jpeg, {}},
            {"photo-4000x3000.jpg", Photo(4000, 3000), PictureFormat::Jpeg, {}},
            {"icon-48.ico", MakeIcon({Halves(16, 16), Halves(48, 48)}), PictureFormat::Icon, {}},
            {"halves-400x300.wmf", MakeWmfHalves(400, 300, 0xFFFF0000, 0xFF0000FF),
             PictureFormat::Wmf, {}},
            {"halves-400x300.emf", MakeEmfHalves(400, 300, 0xFFFF0000, 0xFF0000FF),
             PictureFormat::Emf, {}},
        };
        const auto dir = std::filesystem::temp_directory_path() / "parcept-bench-pictures";
        std::filesystem::create_directories(dir);
        for (Sample& sample : made) {
            sample.path = (dir / sample.name).string();
            QFile file(QString::fromStdString(sample.path));
            file.open(QIODevice::WriteOnly);
            file.write(sample.bytes);
        }
        return made;
    }();
    return samples;
}

// The size of the decoded picture (a JPEG's pixels stay in the JPEG helper's own buffer).
QSize DecodeHere(const Sample& sample, const QByteArray& bytes) {
    switch (sample.format) {
    case PictureFormat::Jpeg: {
        const JpegPicture picture =
            DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<size_t>(bytes.size()));
        return QSize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    }
    case PictureFormat::Icon: return DecodeIcon(bytes).size();
    case PictureFormat::Wmf: return RenderWmf(bytes).size();
    case PictureFormat::Emf: return RenderEmf(bytes).size();
    }
    return {};
}

void BM_ShowInHelper(benchmark::State& state) {
    const Sample& sample = Samples()[static_cast<size_t>(state.range(0))];
    state.SetLabel(sample.name);
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(sample.path);
        benchmark::DoNotOptimize(picture.size());
    }
    state.SetBytesProcessed(state.iterations() * sample.bytes.size());
}

void BM_DecodeInProcess(benchmark::State& state) {
    const Sample& sample = Samples()[static_cast<size_t>(state.range(0))];
    state.SetLabel(sample.name);
    for (auto _ : state) {
        QFile file(QString::fromStdString(sample.path));
        file.open(QIODevice::ReadOnly);
        const QSize size = DecodeHere(sample, file.readAll());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * sample.bytes.size());
}

// A JPEG shown through parcept-decode, which links Qt and the metafile libraries and took every
// JPEG before parcept-decode-jpeg: what the JPEG helper saves.
void BM_ShowJpegInQtHelper(benchmark::State& state) {
    SetPictureDecoderPath(DecoderHelper::Jpeg, PARCEPT_DECODER_PATH);
    BM_ShowInHelper(state);
    SetPictureDecoderPath(DecoderHelper::Jpeg, PARCEPT_JPEG_DECODER_PATH);
}

void JpegSamples(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < 3; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

void AllSamples(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < 6; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ShowInHelper)->Apply(AllSamples)->UseRealTime();
BENCHMARK(BM_DecodeInProcess)->Apply(AllSamples)->UseRealTime();
BENCHMARK(BM_ShowJpegInQtHelper)->Apply(JpegSamples)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The window's process has a QGuiApplication (metafile text needs one in this process).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterJpegKinds();
    SetPictureDecoderPath(DecoderHelper::Pictures, PARCEPT_DECODER_PATH);
    SetPictureDecoderPath(DecoderHelper::Jpeg, PARCEPT_JPEG_DECODER_PATH);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
