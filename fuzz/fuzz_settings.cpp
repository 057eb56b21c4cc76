// The settings file with any bytes in it: reading never crashes, each kind reads back only as
// itself, and a value written (numbers that JSON cannot hold, rectangles and texts of any kind
// included) reads back equal beside everything that was read from the file. Rectangles in their
// text form read back equal too.
#include "FuzzSupport.h"

#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <memory>

using platform::UserDefaults;

namespace {

// One directory serves the whole process: LLVMFuzzerInitialize makes it, and each input replaces
// `defaults.json` inside it.
std::unique_ptr<QTemporaryDir> folder;

// NaN is unequal to itself under ==, so two NaNs are matched by hand. 0.0 and -0.0 count as the
// same number.
bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool sameValue(const UserDefaults::Value& a, const UserDefaults::Value& b)
{
    // The kinds must match first: std::get on `b` below throws when it holds another alternative.
    if (a.index() != b.index())
        return false;
    if (const double* x = std::get_if<double>(&a))
        return sameNumber(*x, std::get<double>(b));
    // Compared field by field because QRectF's own == is approximate and does not match NaN with
    // NaN.
    if (const QRectF* r = std::get_if<QRectF>(&a)) {
        const QRectF& s = std::get<QRectF>(b);
        return sameNumber(r->x(), s.x()) && sameNumber(r->y(), s.y()) && sameNumber(r->width(), s.width())
               && sameNumber(r->height(), s.height());
    }
    return a == b;
}

double numberFrom(FuzzedDataProvider& input)
{
    // Draws 2 and 3 both reach the default branch, which turns any 64 bits into a double, so
    // subnormals, -0.0 and further NaN patterns occur too.
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return std::nan("");
    case 1:
        return input.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
    default: {
        const uint64_t bits = input.ConsumeIntegral<uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

/// Keys and texts are Unicode: the file is UTF-8, which has no way to write a lone surrogate half,
/// so those become U+FFFD here.
QString textFrom(FuzzedDataProvider& input, size_t maxLength)
{
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    QString text = fuzzing::textFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // A whole pair is stepped over, its second half by the extra ++i. The units D83D DE00 D83D
    // keep the first two, and only the last is replaced.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

UserDefaults::Value valueFrom(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return numberFrom(input);
    case 1:
        return input.ConsumeBool();
    case 2:
        return textFrom(input, 64);
    default:
        return QRectF(numberFrom(input), numberFrom(input), numberFrom(input), numberFrom(input));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Each input writes the settings file at least once, so a memory file system is preferred
    // where there is one.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velun-fuzz-XXXXXX"));
    if (!folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The order of these draws gives the input bytes their meaning, so changing it changes what
    // saved inputs test. The file's content comes last because it takes everything that is left.
    const QString key = textFrom(input, 16);
    const UserDefaults::Value written = valueFrom(input);
    const QString rectText = textFrom(input, 64);
    const QByteArray bytes = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    const QString report = QString::fromLatin1(bytes.toPercentEncoding()) + QStringLiteral("  key: ") + key;

    // Text that does not parse as a rectangle is passed over; only a parsed one has to survive
    // being written and parsed again.
    if (const auto rect = platform::rectFromString(rectText)) {
        const auto again = platform::rectFromString(platform::stringFromRect(*rect));
        FUZZ_CHECK(again && sameValue(*again, *rect), rectText);
    }

    const QString path = folder->path() + QStringLiteral("/defaults.json");
    QFile::remove(path);
    {
        // The enclosing block closes the file, which flushes its buffer, before UserDefaults opens
        // the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    // Bytes that are not a JSON object give no keys here, so the loops below then run for the
    // drawn key alone. A drawn key that is also in the file is simply checked twice.
    QStringList keys = QJsonDocument::fromJson(bytes).object().keys();
    keys.append(key);
    std::unique_ptr<UserDefaults> defaults;
    {
        fuzzing::QuietStandardError quiet;
        defaults = std::make_unique<UserDefaults>(path);
    }
    for (const QString& k : keys) {
        const auto value = defaults->object(k);
        // At most one of the three typed getters may answer for a held value, and none for an
        // absent key. The bound is not an equality, since a bool is none of these kinds. boolValue
        // is left out of the count and called just to see that it returns.
        const int kinds = int(defaults->string(k).has_value()) + int(defaults->number(k).has_value())
                          + int(defaults->rect(k).has_value());
        FUZZ_CHECK(kinds <= (value ? 1 : 0), report);
        (void)defaults->boolValue(k);
    }

    {
        fuzzing::QuietStandardError quiet;
        // From here on `defaults` holds the file's values with `written` at `key`, replacing any
        // value that key had.
        defaults->setObject(key, written);
    }
    std::unique_ptr<UserDefaults> reread;
    {
        fuzzing::QuietStandardError quiet;
        // A second object on the same path sees only what reached the disk. The first is still
        // alive, so setObject must have saved by now, not left it to the destructor.
        reread = std::make_unique<UserDefaults>(path);
    }
    const auto back = reread->object(key);
    FUZZ_CHECK(back && sameValue(*back, written), report);
    for (const QString& k : keys) {
        // `before` is read after setObject, so this compares the first object's memory with the
        // file, the drawn key included.
        const auto before = defaults->object(k);
        const auto after = reread->object(k);
        FUZZ_CHECK(before.has_value() == after.has_value(), report + QStringLiteral("  at key ") + k);
        if (before)
            FUZZ_CHECK(sameValue(*before, *after), report + QStringLiteral("  at key ") + k);
    }
    return 0;
}
