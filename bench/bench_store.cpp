// Loading and saving a large store (10,000 varied Markdown notes, about 25 MB), each against its peer in
// the same run: a load against reading the same file's bytes, with the file's pages in the cache (warm)
// and dropped from it before each pass (cold); a save, after one edit and as the first save of a loaded
// store, against a raw durable write of the same bytes (temp file, write, fsync, rename, fsync of the
// folder). The peak memory of a load is given as a multiple of the file's size.
#include "app/NoteStore.h"
#include "app/StoragePayload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int noteCount = 10000;
constexpr int projectCount = 12;

// Words of several scripts, so that the text is not all ASCII.
const char16_t* const words[] = {
    u"the", u"note", u"plan", u"meeting", u"draft", u"review", u"budget", u"weekly", u"ideas", u"follow",
    u"up", u"with", u"design", u"release", u"server", u"invoice", u"travel", u"groceries", u"and", u"for",
    u"café", u"naïve", u"Zürich", u"résumé", u"Ångström", u"straße", u"日本語", u"メモ", u"예정",
    u"Привет", u"ελληνικά", u"😀", u"🚀", u"—", u"“quoted”", u"it's", u"v2.1", u"#tag", u"@mention",
};

class Corpus {
public:
    explicit Corpus(unsigned seed) : random_(seed) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    QString word() { return QString::fromUtf16(words[number(0, int(std::size(words)) - 1)]); }

    QString sentence()
    {
        QString text;
        const int count = number(4, 18);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            QString w = word();
            switch (number(0, 14)) {
            case 0: w = QStringLiteral("**%1**").arg(w); break;
            case 1: w = QStringLiteral("*%1*").arg(w); break;
            case 2: w = QStringLiteral("`%1`").arg(w); break;
            case 3: w = QStringLiteral("[%1](https://example.com/%2?q=%3)").arg(w).arg(number(1, 9999)).arg(number(1, 99)); break;
            case 4: w = QStringLiteral("[[Note %1]]").arg(number(1, noteCount)); break;
            default: break;
            }
            text += w;
        }
        return text + u'.';
    }

    // One Markdown block: prose, a list, tasks, code, a table, a quote or a heading.
    QString block()
    {
        QString text;
        switch (number(0, 9)) {
        case 0:
            text = QStringLiteral("## ") + sentence();
            break;
        case 1:
        case 2: {
            const int items = number(2, 7);
            for (int i = 0; i < items; ++i)
                text += QStringLiteral("- ") + sentence() + u'\n';
            break;
        }
        case 3: {
            const int items = number(2, 6);
            for (int i = 0; i < items; ++i)
                text += QStringLiteral("- [%1] ").arg(number(0, 1) ? u'x' : u' ') + sentence() + u'\n';
            break;
        }
        case 4: {
            text = QStringLiteral("```cpp\n");
            const int lines = number(3, 15);
            for (int i = 0; i < lines; ++i)
                text += QStringLiteral("\tif (value%1 != \"end\\n\") { path = \"C:\\\\dir\\\\%2\"; }\n").arg(i).arg(number(0, 999));
            text += QStringLiteral("```");
            break;
        }
        case 5: {
            text = QStringLiteral("| Item | Owner | Due |\n|---|---|---|\n");
            const int rows = number(2, 8);
            for (int i = 0; i < rows; ++i)
                text += QStringLiteral("| %1 | %2 | 2025-%3-%4 |\n").arg(word(), word()).arg(number(1, 12)).arg(number(1, 28));
            break;
        }
        case 6:
            text = QStringLiteral("> ") + sentence() + u' ' + sentence();
            break;
        default: {
            const int sentences = number(2, 7);
            for (int i = 0; i < sentences; ++i)
                text += (i ? QStringLiteral(" ") : QString()) + sentence();
            break;
        }
        }
        return text;
    }

    // A note of 100 B to about 6 KB, most near 2 KB.
    QString note()
    {
        const int target = std::clamp(int(std::lognormal_distribution<double>(7.3, 0.6)(random_)), 100, 12000);
        QString text = QStringLiteral("# ") + sentence() + QStringLiteral("\n\n");
        while (text.size() < target)
            text += block() + QStringLiteral("\n\n");
        return text;
    }

private:
    std::mt19937 random_;
};

struct Fixture {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench_store-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("notes.json"));
    QString baselinePath = dir.filePath(QStringLiteral("baseline.json"));
    QByteArray bytes;

    Fixture()
    {
        Corpus corpus(20250301);
        velun::StoragePayload payload;
        payload.projects.emplace();
        const double start = 1735689600; // 2025-01-01
        for (int p = 0; p < projectCount; ++p) {
            const platform::Date created{start + p * 86400.0};
            payload.projects->push_back(velun::NoteProject{platform::UUID(), corpus.sentence().left(30), created, created});
        }
        for (int i = 0; i < noteCount; ++i) {
            const platform::Date created{start + corpus.number(0, 300 * 86400)};
            const platform::Date updated = created.addingTimeInterval(corpus.number(0, 30 * 86400));
            payload.notes.push_back(velun::Note{platform::UUID(), (*payload.projects)[size_t(corpus.number(0, projectCount - 1))].id,
                                                corpus.sentence().left(corpus.number(5, 60)), created, updated, corpus.note()});
        }
        payload.selectedProjectID = payload.projects->front().id;
        payload.selectedNoteID = payload.notes.front().id;
        bytes = payload.encode();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
            std::abort();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

template <typename Body>
double seconds(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drops the file's pages from the page cache (the file is clean, so this needs no privileges).
void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        std::abort();
    ::close(fd);
}

// The load's peer: the file's bytes read into a new buffer, as any reader must do first.
std::unique_ptr<char[]> readBytes(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        std::abort();
    std::unique_ptr<char[]> buffer(new char[size_t(info.st_size)]);
    size_t done = 0;
    while (done < size_t(info.st_size)) {
        const ssize_t got = ::read(fd, buffer.get() + done, size_t(info.st_size) - done);
        if (got <= 0)
            std::abort();
        done += size_t(got);
    }
    ::close(fd);
    return buffer;
}

// The save's peer: the same bytes written durably by hand in the same folder.
void durableWrite(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temp.constData(), target.constData()) != 0)
        std::abort();
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        std::abort();
    ::close(folder);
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

// state.range(0): 0 saves after one note's text changed, as the debounced save after typing does (the
// other notes' JSON is kept from the save before); 1 is the first save of a freshly loaded store, which
// writes every note.
void BM_Save(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool first = state.range(0) != 0;
    std::unique_ptr<velun::NoteStore> store = std::make_unique<velun::NoteStore>(f.path);
    store->persist();
    std::mt19937 random(11);
    double saved = 0;
    double baseline = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) {
            store = std::make_unique<velun::NoteStore>(f.path);
        } else {
            const velun::Note& note = store->notes()[size_t(std::uniform_int_distribution<int>(0, noteCount - 1)(random))];
            store->updateNoteText(note.id, note.text + QStringLiteral(" typed"));
        }
        state.ResumeTiming();
        const double save = seconds([&] { store->persist(); });
        state.SetIterationTime(save);
        saved += save;
        baseline += seconds([&] { durableWrite(f.baselinePath, f.bytes); });
    }
    state.SetLabel(first ? "first save, every note written" : "after one edit");
    state.counters["file_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["ratio_to_durable_write"] = saved / baseline;
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// state.range(0): 1 drops the file from the page cache before the load and before its peer.
void BM_Load(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool cold = state.range(0) != 0;
    double loaded = 0;
    double baseline = 0;
    long peakKilobytes = 0;
    for (auto _ : state) {
        // Give freed heap back to the system and reset the high-water mark, so that it measures this
        // load alone.
        ::malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = statusKilobytes("VmRSS:");
        if (cold)
            dropFromCache(f.path);
        // Both sides are timed up to holding what they read; letting it go again is not timed.
        std::unique_ptr<velun::NoteStore> store;
        const double load = seconds([&] { store = std::make_unique<velun::NoteStore>(f.path); });
        peakKilobytes = std::max(peakKilobytes, statusKilobytes("VmHWM:") - before);
        benchmark::DoNotOptimize(store->notes().size());
        store.reset();
        state.SetIterationTime(load);
        loaded += load;
        if (cold)
            dropFromCache(f.path);
        std::unique_ptr<char[]> bytes;
        baseline += seconds([&] { bytes = readBytes(f.path); });
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetLabel(cold ? "cold cache" : "warm cache");
    state.counters["file_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["ratio_to_read"] = loaded / baseline;
    state.counters["peak_to_file_size"] = double(peakKilobytes) * 1024 / double(f.bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
