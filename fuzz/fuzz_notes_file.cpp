// The notes file and the legacy file as the store meets them on disk, with any bytes in them. The
// store never crashes; an unreadable notes file is always set aside with its bytes intact, never
// overwritten; the legacy file is only ever read; what the store keeps afterwards is readable and
// its selection points at what it holds. A readable document also encodes to a stable form.
#include "FuzzSupport.h"

#include "app/NoteStore.h"
#include "app/StoragePayload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>

using velun::LegacyStoragePayload;
using velun::NoteStore;
using velun::StoragePayload;

namespace {

std::unique_ptr<QTemporaryDir> home;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort(); // the harness itself cannot work
}

bool readable(const QByteArray& bytes)
{
    QString error;
    return StoragePayload::decode(bytes, &error).has_value();
}

/// The selection names a held project, and a held note of that project.
template <typename Report>
void checkSelection(const NoteStore& store, const Report& report)
{
    FUZZ_CHECK(!store.projects().empty() && !store.notes().empty(), report());
    FUZZ_CHECK(store.project(store.selectedProjectID()).has_value(), report());
    if (store.selectedNoteID()) {
        const auto note = store.note(store.selectedNoteID());
        FUZZ_CHECK(note && note->projectID == store.selectedProjectID(), report());
    }
}

/// The set-aside copies of `fileName` in `folder`.
QStringList setAside(const QString& folder, const QString& fileName)
{
    return QDir(folder).entryList({fileName + QStringLiteral(".unreadable-*")}, QDir::Files);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Never destroyed: at exit it would go after the Qt state it needs.
    new QCoreApplication(*argc, *argv);
    // Files on a memory file system when there is one: every load may flush to disk.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    home = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velun-fuzz-XXXXXX"));
    if (!home->isValid())
        std::abort();
    qputenv("XDG_DATA_HOME", home->path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int mode = input.ConsumeIntegralInRange(0, 2); // 0 notes file, 1 legacy file, 2 both
    const std::string first = input.ConsumeRandomLengthString(1 << 16);
    const std::string second = input.ConsumeRemainingBytesAsString();
    const QByteArray notesBytes = QByteArray::fromStdString(mode == 1 ? std::string() : first);
    const QByteArray legacyBytes = QByteArray::fromStdString(mode == 0 ? std::string() : mode == 1 ? first : second);
    // Made only when a check fails: the files can be large.
    const auto report = [&] {
        return QString::fromLatin1(notesBytes.toPercentEncoding()) + QStringLiteral("  legacy: ")
               + QString::fromLatin1(legacyBytes.toPercentEncoding());
    };

    // The round trip of a readable document.
    QString error;
    if (const auto payload = StoragePayload::decode(notesBytes, &error)) {
        const QByteArray encoded = payload->encode();
        const auto again = StoragePayload::decode(encoded, &error);
        FUZZ_CHECK(again && again->encode() == encoded, report());
    }
    (void)LegacyStoragePayload::decode(legacyBytes, &error);

    const QString folder = home->path() + QStringLiteral("/Velun");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString notesPath = folder + QStringLiteral("/notes.json");
    const QString legacyPath = folder + QStringLiteral("/todos.json");
    if (mode != 1)
        write(notesPath, notesBytes);
    if (mode != 0)
        write(legacyPath, legacyBytes);
    const bool notesReadable = mode != 1 && readable(notesBytes);
    std::unique_ptr<NoteStore> store;
    {
        fuzzing::QuietStandardError quiet;
        // Mode 0 names its file; the others use the default place, where the legacy file is looked for.
        store = std::make_unique<NoteStore>(mode == 0 ? std::optional<QString>(notesPath) : std::nullopt);
        QCoreApplication::processEvents();
    }
    checkSelection(*store, report);
    {
        fuzzing::QuietStandardError quiet;
        store.reset();
    }

    const QStringList copies = setAside(folder, QStringLiteral("notes.json"));
    if (mode != 1 && !notesReadable) {
        FUZZ_CHECK(copies.size() == 1, report());
        FUZZ_CHECK(bytesOf(folder + u'/' + copies.front()) == notesBytes, report());
    } else {
        FUZZ_CHECK(copies.isEmpty(), report());
    }
    FUZZ_CHECK(readable(bytesOf(notesPath)), report());
    if (mode != 0)
        FUZZ_CHECK(bytesOf(legacyPath) == legacyBytes, report());
    return 0;
}
