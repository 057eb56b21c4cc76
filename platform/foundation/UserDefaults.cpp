/*
 * Keeps typed settings in memory and mirrors them to a JSON file. Construction loads the file,
 * lookups use only the map, and each change marks a write as pending. That write happens at once
 * or, when writes are coalesced, on a zero-interval timer that gathers the changes of one event
 * loop turn. Each write stores the whole map. The two functions at the end convert rectangles to
 * and from a brace-and-comma text, apart from the JSON form.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/DurableFile.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// On disk each key holds an object with one member that names its kind, so that a bool, a number, a
// text and a rectangle never turn into one another: {"widget.opacity": {"number": 0.92}}.
const QString numberTag = QStringLiteral("number");
const QString boolTag = QStringLiteral("bool");
const QString textTag = QStringLiteral("text");
const QString rectTag = QStringLiteral("rect");

// JSON has no infinities or NaN; those numbers are written as text.
QJsonValue encodeNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

// Reverses encodeNumber: a JSON number or one of its three words. Any other value gives none,
// which makes the caller reject the entry.
std::optional<double> decodeNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    const QString text = value.toString();
    if (text == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"inf")
        return std::numeric_limits<double>::infinity();
    if (text == u"-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

QJsonObject encode(const UserDefaults::Value& value)
{
    QJsonObject entry;
    if (const double* number = std::get_if<double>(&value)) {
        entry.insert(numberTag, encodeNumber(*number));
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        entry.insert(boolTag, *flag);
    } else if (const QString* text = std::get_if<QString>(&value)) {
        entry.insert(textTag, *text);
    } else {
        // Reached only for a rectangle as long as Value has just these four kinds; std::get throws
        // if another kind gets here.
        const QRectF& rect = std::get<QRectF>(value);
        entry.insert(rectTag, QJsonArray{encodeNumber(rect.x()), encodeNumber(rect.y()), encodeNumber(rect.width()),
                                         encodeNumber(rect.height())});
    }
    return entry;
}

// Gives a value only when the tag is known and the content has the type it names. {"bool": 1}
// gives none, because nothing is converted between kinds.
std::optional<UserDefaults::Value> decode(const QJsonValue& stored)
{
    const QJsonObject entry = stored.toObject();
    // A value that is not an object becomes an empty one, so this check rejects it too.
    if (entry.size() != 1)
        return std::nullopt;
    const QString tag = entry.begin().key();
    const QJsonValue value = entry.begin().value();
    if (tag == numberTag) {
        if (auto number = decodeNumber(value))
            return UserDefaults::Value(*number);
    } else if (tag == boolTag) {
        if (value.isBool())
            return UserDefaults::Value(value.toBool());
    } else if (tag == textTag) {
        if (value.isString())
            return UserDefaults::Value(value.toString());
    } else if (tag == rectTag) {
        const QJsonArray parts = value.toArray();
        // Also rejects a value that is not an array, since toArray then gives an empty one.
        if (parts.size() != 4)
            return std::nullopt;
        double numbers[4];
        for (int i = 0; i < 4; ++i) {
            const auto number = decodeNumber(parts.at(i));
            if (!number)
                return std::nullopt;
            numbers[i] = *number;
        }
        return UserDefaults::Value(QRectF(numbers[0], numbers[1], numbers[2], numbers[3]));
    }
    return std::nullopt;
}

// The fewest digits that read back as the same double: 0.1 gives "0.1", not a long expansion.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath))
{
    read();
}

// Writes a change that is still waiting for the timer, which would otherwise be lost.
UserDefaults::~UserDefaults() { flush(); }

void UserDefaults::setWritesCoalesced(bool coalesced)
{
    if (coalesced == writesCoalesced())
        return;
    // The timer goes first, so that later changes are written at once; the flush then saves what
    // it was still holding.
    if (!coalesced) {
        coalescer_.reset();
        flush();
        return;
    }
    // A zero-interval timer fires once the events already queued for this turn are handled.
    coalescer_ = std::make_unique<QTimer>();
    coalescer_->setSingleShot(true);
    coalescer_->setInterval(0);
    // The lambda uses `this`, but the connection ends with the timer, which this object owns.
    QObject::connect(coalescer_.get(), &QTimer::timeout, [this] { flush(); });
}

void UserDefaults::flush()
{
    // Makes a flush without changes free, so the timer, the destructor and callers may all ask for
    // one.
    if (!pendingWrite_)
        return;
    pendingWrite_ = false;
    // A flush made early leaves the timer nothing to do.
    if (coalescer_)
        coalescer_->stop();
    write();
}

// Every mutation ends here. With a timer, three changes in one turn start it once and cause one
// write; without one, each change is written before the setter returns.
void UserDefaults::changed()
{
    pendingWrite_ = true;
    if (coalescer_) {
        if (!coalescer_->isActive())
            coalescer_->start();
        return;
    }
    flush();
}

QString UserDefaults::standardFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is not meant to be used, by the XDG rules.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velun/defaults.json");
}

// Built on first use, which is when the file is read, and shared by all callers from then on.
UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

// Hands out a copy, so a caller's value stays as it was when the setting later changes.
std::optional<UserDefaults::Value> UserDefaults::object(const QString& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto value = object(key);
    // A missing key gives a null pointer here and a value of another kind fails get_if, so both
    // end as none: a stored number is not turned into text.
    if (const QString* text = value ? std::get_if<QString>(&*value) : nullptr)
        return *text;
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const auto value = object(key);
    if (const double* number = value ? std::get_if<double>(&*value) : nullptr)
        return *number;
    return std::nullopt;
}

std::optional<QRectF> UserDefaults::rect(const QString& key) const
{
    const auto value = object(key);
    if (const QRectF* rect = value ? std::get_if<QRectF>(&*value) : nullptr)
        return *rect;
    return std::nullopt;
}

// Unlike the typed lookups, this one converts: a number is true unless it is 0, and a text is
// judged by its first telling character. A missing key and a rectangle are false.
bool UserDefaults::boolValue(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (const bool* flag = std::get_if<bool>(&*value))
        return *flag;
    if (const double* number = std::get_if<double>(&*value))
        return *number != 0;
    if (const QString* text = std::get_if<QString>(&*value)) {
        // Leading blanks, then an optional sign and any zeros, are skipped: "-01" reads as true.
        qsizetype i = 0;
        while (i < text->size() && text->at(i).isSpace())
            ++i;
        if (i < text->size() && (text->at(i) == u'+' || text->at(i) == u'-'))
            ++i;
        while (i < text->size() && text->at(i) == u'0')
            ++i;
        // Nothing but blanks, a sign and zeros, such as " +00".
        if (i == text->size())
            return false;
        const QChar c = text->at(i);
        // Only this one character counts: "yes" and "007" are true, "no" and "off" are false.
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

void UserDefaults::setObject(const QString& key, const Value& value)
{
    // Replaces a value of any kind under the key; an equal value still causes a write.
    values_[key] = value;
    changed();
}

void UserDefaults::removeObject(const QString& key)
{
    // Removing an absent key leaves the map alone but still causes a write.
    values_.erase(key);
    changed();
}

void UserDefaults::removeAll()
{
    values_.clear();
    changed();
}

void UserDefaults::read()
{
    QFile file(filePath_);
    // No file yet is a normal start with no settings, so nothing is logged.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Velun failed to read settings: ") + file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Covers text that does not parse as well as valid JSON whose top level is an array.
    if (!document.isObject()) {
        log(QStringLiteral("Velun failed to read settings: ") + error.errorString());
        return;
    }
    const QJsonObject stored = document.object();
    for (auto entry = stored.begin(); entry != stored.end(); ++entry) {
        // An entry that cannot be decoded is skipped alone; the others still load.
        if (auto value = decode(entry.value()))
            values_[entry.key()] = *value;
    }
}

void UserDefaults::write()
{
    // Counts attempts, so a write that fails below is included.
    ++writeCount_;
    QJsonObject stored;
    for (const auto& [key, value] : values_)
        stored.insert(key, encode(value));
    QByteArray bytes = QJsonDocument(stored).toJson(QJsonDocument::Indented);
    // Qt's reader drops a U+FEFF that starts a key or a text when it is written as is; escaped, it
    // reads back. Outside strings the bytes cannot occur.
    bytes.replace("\xEF\xBB\xBF", "\\ufeff");
    // The folder must exist before the file can be written, so the file is tried only when this
    // succeeds. Either failure is just logged, and the values stay in memory.
    std::optional<FileError> failure = createDirectories(QFileInfo(filePath_).absolutePath());
    if (!failure)
        failure = writeFileDurably(filePath_, bytes);
    if (failure)
        log(QStringLiteral("Velun failed to write settings: ") + failure->description);
}

// A rectangle at (1, 2.5) of size 30 by 40 gives "{{1, 2.5}, {30, 40}}". The four texts go into
// one arg call, which fills all places in a single pass.
QString stringFromRect(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(shortest(rect.x()), shortest(rect.y()), shortest(rect.width()), shortest(rect.height()));
}

std::optional<QRectF> rectFromString(const QString& text)
{
    // Cut the text at its braces and commas; the pieces in between must be exactly four numbers, in
    // the shape {{x, y}, {w, h}}.
    QString shape;
    // For "{{1, 2}, {3, 4}}" this ends as 1, 2, 3, 4 and `shape` as "{{n,n},{n,n}}". Blank pieces,
    // like the space between "," and "{", add nothing to either.
    QStringList numbers;
    QString current;
    for (const QChar c : text) {
        if (c == u'{' || c == u'}' || c == u',') {
            if (!current.trimmed().isEmpty())
                numbers.append(current.trimmed());
            if (!current.trimmed().isEmpty())
                shape.append(u'n');
            current.clear();
            shape.append(c);
        } else {
            current.append(c);
        }
    }
    // Text after the last brace is still in `current` and is rejected; trailing blanks pass. A
    // matching shape also proves that there are four numbers, so the loop below stays in range.
    if (!current.trimmed().isEmpty() || shape != u"{{n,n},{n,n}}")
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = numbers.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

} // namespace platform
