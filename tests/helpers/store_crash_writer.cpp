// Saves a large store over and over until it is killed. Every save holds one complete generation:
// the project is named "gen N" and every note's text starts with "gen N\n". The generation goes on
// from the one found in the file, so that a reader can tell earlier states from later ones. After
// each save that reached the disk it prints "saved N" on its own line, so that the test can kill it
// at a moment that it chooses relative to the saves.
#include "app/NoteStore.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_crash_writer NOTES_FILE NOTE_COUNT\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int noteCount = QString::fromLocal8Bit(argv[2]).toInt();
    platform::ManualTaskClock clock; // text edits are saved through the rename below, never by a timer
    velun::NoteStore store(path, &clock);

    const platform::UUID projectID = store.projects().front().id;
    long generation = store.projects().front().name.mid(4).toLong();
    while (int(store.notes().size()) < noteCount) // the test prepares them; this is for use by hand
        store.createNote();
    const QString padding(2000, u'x');
    for (;;) {
        ++generation;
        const QString prefix = QStringLiteral("gen %1\n").arg(generation);
        for (const velun::Note& note : std::vector<velun::Note>(store.notes()))
            store.updateNoteText(note.id, prefix + padding);
        const int savesBefore = store.saveCount();
        store.renameProject(projectID, QStringLiteral("gen %1").arg(generation));
        if (store.saveCount() > savesBefore) {
            std::printf("saved %ld\n", generation);
            std::fflush(stdout);
        }
    }
}
