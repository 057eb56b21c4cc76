// Saving and loading a large store (10,000 notes of 2 KB), each against the cost of writing the same
// bytes durably by hand (write, fsync, rename) in the same run, and the peak memory of a load.
#include "app/NoteStore.h"
#include "app/StoragePayload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int noteCount = 10000;
constexpr int textSize = 2048;

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("notes.json"));
    QString baselinePath = dir.filePath(QStringLiteral("baseline.json"));
    QByteArray bytes;

    Fixture()
    {
        velun::StoragePayload payload;
        payload.projects.emplace();
        for (int p = 0; p < 10; ++p) {
            const platform::Date now = platform::Date::now();
            payload.projects->push_back(velun::NoteProject{platform::UUID(), QStringLiteral("Project %1").arg(p), now, now});
        }
        // Markdown-like text with a few characters that need escaping, so the writer does real work.
        QString line = QStringLiteral("- [ ] a task with \"quotes\", a tab\tand an \u00e9 accent\n");
        for (int i = 0; i < noteCount; ++i) {
            QString text = QStringLiteral("# Note %1\n").arg(i);
            while (text.size() < textSize)
                text += line;
            text.truncate(textSize);
            const platform::Date now = platform::Date::now();
            payload.notes.push_back(velun::Note{platform::UUID(), (*payload.projects)[size_t(i % 10)].id,
                                                QStringLiteral("Untitled %1").arg(i), now, now, text});
        }
        bytes = payload.encode();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The reference: the same bytes written to a new file, flushed and renamed into place.
double durableWriteSeconds(const QString& path, const QByteArray& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temp.constData(), target.constData()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Body>
double seconds(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

void BM_Save(benchmark::State& state)
{
    Fixture& f = fixture();
    velun::NoteStore store(f.path);
    double saved = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double save = seconds([&] { store.persist(); });
        state.SetIterationTime(save);
        saved += save;
        baseline += durableWriteSeconds(f.baselinePath, f.bytes);
    }
    state.counters["file_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["ratio_to_durable_write"] = saved / baseline;
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_Save)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Load(benchmark::State& state)
{
    Fixture& f = fixture();
    double loaded = 0;
    double baseline = 0;
    long peakKilobytes = 0;
    for (auto _ : state) {
        // Give freed heap back to the system and reset the high-water mark, so that it measures this
        // load alone.
        ::malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = statusKilobytes("VmRSS:");
        const double load = seconds([&] {
            velun::NoteStore store(f.path);
            benchmark::DoNotOptimize(store.notes().size());
        });
        peakKilobytes = std::max(peakKilobytes, statusKilobytes("VmHWM:") - before);
        state.SetIterationTime(load);
        loaded += load;
        baseline += durableWriteSeconds(f.baselinePath, f.bytes);
    }
    state.counters["file_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["ratio_to_durable_write"] = loaded / baseline;
    state.counters["peak_extra_MB"] = double(peakKilobytes) / 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
