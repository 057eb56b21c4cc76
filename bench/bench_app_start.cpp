// Start-up of the app with 1,000 notes: from making the coordinator (which reads the notes file) to
// the first painted desktop widget, next to its peer, reading the same file into a store alone. The
// first start in the process (fonts, styles and caches cold) is reported apart from later ones. Then
// switching between notes of a running widget, from the selection to the repainted widget.
#include "app/AppCoordinator.h"
#include "app/Note.h"
#include "app/NoteProject.h"
#include "app/NoteStore.h"
#include "app/StoragePayload.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int noteCount = 1000;
constexpr int projectCount = 12;

// Notes of varied length and Markdown: headings, lists, tasks, code, quotes and links.
QString noteText(std::mt19937& random)
{
    static const QStringList pieces = {
        QStringLiteral("# Plans for the week\n"), QStringLiteral("Some *emphasis* and **strong** words, `code`.\n"),
        QStringLiteral("- [ ] call the bank\n- [x] send the forms\n"), QStringLiteral("> a quoted remark\n"),
        QStringLiteral("```swift\nlet x = 1\n```\n"), QStringLiteral("See [the docs](https://example.org) and [[Other note]].\n"),
        QStringLiteral("1. first\n2. second\n"), QStringLiteral("Plain text that runs on for a while to fill a line or two. "),
    };
    QString text;
    const int parts = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < parts; ++i)
        text += pieces[std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(random)] + u'\n';
    return text;
}

struct Home {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench_app_start-XXXXXX")};
    QString notes = dir.filePath(QStringLiteral("notes.json"));

    Home()
    {
        std::mt19937 random(20250301);
        velun::StoragePayload payload;
        payload.projects.emplace();
        const double start = 1735689600;
        for (int p = 0; p < projectCount; ++p) {
            const platform::Date created{start + p * 86400.0};
            payload.projects->push_back(velun::NoteProject{platform::UUID(), QStringLiteral("Project %1").arg(p), created, created});
        }
        for (int i = 0; i < noteCount; ++i) {
            const platform::Date created{start + std::uniform_int_distribution<int>(0, 300 * 86400)(random)};
            const auto& project = (*payload.projects)[size_t(i % projectCount)];
            payload.notes.push_back(velun::Note{platform::UUID(), project.id, QStringLiteral("Note %1").arg(i), created, created,
                                                noteText(random)});
        }
        payload.selectedProjectID = payload.projects->front().id;
        payload.selectedNoteID = payload.notes.front().id;
        const QByteArray bytes = payload.encode();
        QFile file(notes);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
};

Home& home()
{
    static Home h;
    return h;
}

// A started app over the bench's notes file, with settings of its own.
struct StartedApp {
    platform::UserDefaults defaults{home().dir.filePath(QStringLiteral("defaults-%1.json").arg(std::rand()))};
    velun::AppCoordinator coordinator{environment(defaults)};
    platform::Window* window = nullptr;

    StartedApp()
    {
        platform::MainQueue::runPending();
        window = coordinator.desktopWidgetController().window();
        if (!window || !window->isVisible())
            std::abort();
    }

    static velun::AppCoordinator::Environment environment(platform::UserDefaults& defaults)
    {
        velun::AppCoordinator::Environment environment;
        environment.storageURL = home().notes;
        environment.defaults = &defaults;
        environment.terminate = [] {};
        return environment;
    }
};

double millisecondsToFirstPaint()
{
    const auto begin = std::chrono::steady_clock::now();
    StartedApp app;
    const QPixmap painted = app.window->widget()->grab();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(painted.cacheKey());
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

double millisecondsToLoadStore()
{
    const auto begin = std::chrono::steady_clock::now();
    velun::NoteStore store(home().notes);
    benchmark::DoNotOptimize(store.notes().size());
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

// Selects each of `switches` notes in turn in a running widget and repaints it; answers the mean.
double millisecondsPerNoteSwitch(int switches)
{
    StartedApp app;
    velun::NoteStore& store = app.coordinator.store();
    // Notes of the selected project, so that the sidebar stays as it is and only the editor changes.
    const std::vector<velun::Note> notes = store.notes(store.selectedProjectID());
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < switches; ++i) {
        store.selectNote(notes[size_t(i + 1) % notes.size()]);
        platform::MainQueue::runPending();
        benchmark::DoNotOptimize(app.window->widget()->grab().cacheKey());
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - begin).count() / switches;
}

double coldStartMs = 0;

void BM_StartToFirstPaintedWidget(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(millisecondsToFirstPaint() / 1000);
}
BENCHMARK(BM_StartToFirstPaintedWidget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_LoadStoreAlone(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(millisecondsToLoadStore() / 1000);
}
BENCHMARK(BM_LoadStoreAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SwitchNotes(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(millisecondsPerNoteSwitch(20) / 1000);
}
BENCHMARK(BM_SwitchNotes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    home();
    // The first start in the process meets cold fonts, styles and caches.
    coldStartMs = millisecondsToFirstPaint();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    constexpr int runs = 5;
    double startMs = 0, loadMs = 0;
    for (int i = 0; i < runs; ++i) {
        startMs += millisecondsToFirstPaint() / runs;
        loadMs += millisecondsToLoadStore() / runs;
    }
    std::printf("start-up to the first painted widget with %d notes: cold %.1f ms, warm %.1f ms; "
                "reading the notes into a store alone %.1f ms; warm ratio %.2f\n",
                noteCount, coldStartMs, startMs, loadMs, startMs / loadMs);
    std::printf("switching notes in the running widget: %.1f ms per switch, repaint included\n", millisecondsPerNoteSwitch(20));
    benchmark::Shutdown();
    return 0;
}
