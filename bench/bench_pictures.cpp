// What the decoding processes cost when a JPEG, icon or metafile picture is shown.
//
// BM_ShowInHelper: TPicture::LoadFromFile, as the window does: the file read, and decoded in a
// process of its own (a JPEG in a parcept-decode-jpeg started for it; an icon or metafile in a
// fresh child of the decoding server, which runs already), the pixels back over a pipe and
// checked.
// BM_DecodeInProcess: the same file read and decoded by the same decoder in this process, as
// the loader did before. The difference of the two is what the isolation adds.
// BM_ShowInOwnHelper: icons and metafiles each in a parcept-decode started for it, as before
// the server.
// BM_ShowFirstInServer: icons and metafiles with the server started for each: what the first
// one costs when the server was not started early.
// (JPEG files through parcept-decode, or a child of its server, were measured before
// parcept-decode took only icons and metafiles: docs/performance.md keeps the figures.)
//
// Counters, per picture: cpu_ms, the processor time of this process (the loader's side) and of
// every decoding process (the helpers, or the server and its children); loader_cpu_ms, this
// process's part of it.

#include "ChildRun.h"
#include "HelperDecoding.h"
#include "IconDecoder.h"
#include "JpegDecoder.h"
#include "MetafileDecoder.h"
#include "Picture.h"
#include "PictureFixtures.h"
#include "PictureLimits.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

double Ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Processor time (ms) of this process, or of its children that have ended and been waited for
// (with theirs).
double RusageMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Ms(usage.ru_utime) + Ms(usage.ru_stime);
}

// Processor time (ms) of a running process and of its children that have ended and been
// waited for (with theirs), in clock ticks: the server and its children.
double ProcessCpuMs(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));  // from the 3rd field, the state
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime, stime, cutime, cstime
    return ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processor time spent while it lives: this process's, its waited-for children's, and the
// decoding server's (the same one from start to end, if one runs).
class CpuMeter {
public:
    CpuMeter()
        : server_(DecodingServerPid()), self_(RusageMs(RUSAGE_SELF)),
          children_(RusageMs(RUSAGE_CHILDREN)), serverStart_(ProcessCpuMs(server_)) {}
    void Report(benchmark::State& state) const {
        const double self = RusageMs(RUSAGE_SELF) - self_;
        const double others = RusageMs(RUSAGE_CHILDREN) - children_ +
                              (server_ > 0 && DecodingServerPid() == server_
                                   ? ProcessCpuMs(server_) - serverStart_
                                   : 0);
        state.counters["cpu_ms"] = benchmark::Counter(self + others, benchmark::Counter::kAvgIterations);
        state.counters["loader_cpu_ms"] = benchmark::Counter(self, benchmark::Counter::kAvgIterations);
    }

private:
    pid_t server_;
    double self_, children_, serverStart_;
};

void BM_ShowInHelper(benchmark::State& state) {
    const Sample& sample = Samples()[static_cast<size_t>(state.range(0))];
    state.SetLabel(sample.name);
    {
        TPicture first;  // starts the server (for an icon or metafile) before the measuring
        first.LoadFromFile(sample.path);
    }
    const CpuMeter meter;
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(sample.path);
        benchmark::DoNotOptimize(picture.size());
    }
    meter.Report(state);
    state.SetBytesProcessed(state.iterations() * sample.bytes.size());
}

void BM_DecodeInProcess(benchmark::State& state) {
    const Sample& sample = Samples()[static_cast<size_t>(state.range(0))];
    state.SetLabel(sample.name);
    const CpuMeter meter;
    for (auto _ : state) {
        QFile file(QString::fromStdString(sample.path));
        file.open(QIODevice::ReadOnly);
        const QSize size = DecodeHere(sample, file.readAll());
        benchmark::DoNotOptimize(size);
    }
    meter.Report(state);
    state.SetBytesProcessed(state.iterations() * sample.bytes.size());
}

void BM_ShowInOwnHelper(benchmark::State& state) {
    UseDecodingServer(false);
    BM_ShowInHelper(state);
    UseDecodingServer(true);
}

void BM_ShowFirstInServer(benchmark::State& state) {
    const Sample& sample = Samples()[static_cast<size_t>(state.range(0))];
    state.SetLabel(sample.name);
    StopDecodingServer();  // its time goes to this process's waited-for children
    const CpuMeter meter;
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(sample.path);
        benchmark::DoNotOptimize(picture.size());
        StopDecodingServer();
    }
    meter.Report(state);
    state.SetBytesProcessed(state.iterations() * sample.bytes.size());
}

void OtherSamples(benchmark::internal::Benchmark* b) {
    for (int i = 3; i < 6; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

void AllSamples(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < 6; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ShowInHelper)->Apply(AllSamples)->UseRealTime();
BENCHMARK(BM_DecodeInProcess)->Apply(AllSamples)->UseRealTime();
BENCHMARK(BM_ShowInOwnHelper)->Apply(OtherSamples)->UseRealTime();
BENCHMARK(BM_ShowFirstInServer)->Apply(OtherSamples)->UseRealTime();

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
