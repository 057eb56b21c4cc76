#pragma once

#include <QRectF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace platform {

/// A small persistent store of typed settings: each key holds a number, a bool, a text or a rectangle,
/// and the kinds are kept apart (a bool is never read back as a number, nor a text as a rectangle).
/// Every change rewrites the whole file atomically and durably: at once, or, with coalesced writes, once
/// at the end of the event-loop turn for all the changes of that turn. Reads always answer the last
/// value set. A file that cannot be read counts as empty.
class UserDefaults {
public:
    using Value = std::variant<double, bool, QString, QRectF>;

    /// A store kept in the file at `filePath`, read once now.
    explicit UserDefaults(QString filePath);
    /// Writes a change still waiting.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The store of this user: "defaults.json" in the folder "Velun" of $XDG_CONFIG_HOME (default
    /// ~/.config). Made on first use.
    static UserDefaults& standard();

    /// The path of the standard store's file, from the environment as it is now.
    static QString standardFilePath();

    const QString& filePath() const { return filePath_; }

    /// The value stored under `key`, or none.
    std::optional<Value> object(const QString& key) const;
    /// The text stored under `key`; none when absent or of another kind.
    std::optional<QString> string(const QString& key) const;
    /// The number stored under `key`; none when absent or of another kind.
    std::optional<double> number(const QString& key) const;
    /// The rectangle stored under `key`; none when absent or of another kind.
    std::optional<QRectF> rect(const QString& key) const;
    /// The bool reading of the value under `key`: a bool as it is, a number when it is not zero, a text
    /// that starts (after blanks, an optional sign and any zeros) with "Y", "y", "T", "t" or a digit
    /// from 1 to 9; false otherwise and when absent.
    bool boolValue(const QString& key) const;

    void setObject(const QString& key, const Value& value);
    void setDouble(const QString& key, double value) { setObject(key, Value(value)); }
    void setBool(const QString& key, bool value) { setObject(key, Value(value)); }
    void setString(const QString& key, const QString& value) { setObject(key, Value(value)); }
    void setRect(const QString& key, const QRectF& value) { setObject(key, Value(value)); }
    void removeObject(const QString& key);

    /// Forgets every key (and writes the empty store).
    void removeAll();

    /// How often the file was written since this store was made; every set writes once, unless writes
    /// are coalesced.
    int writeCount() const { return writeCount_; }

    /// With coalesced writes on, a change is written at the end of the current turn of the Qt event
    /// loop, together with every other change of that turn, so that a drag that stores a frame per
    /// mouse move does not wait on the disk each time. Turning it off writes what is waiting. Needs a
    /// QCoreApplication while on.
    void setWritesCoalesced(bool coalesced);
    bool writesCoalesced() const { return coalescer_ != nullptr; }
    /// True while a coalesced change is not written yet.
    bool hasPendingWrite() const { return pendingWrite_; }
    /// Writes a change still waiting, now; does nothing when none is.
    void flush();

private:
    void changed();

    void read();
    void write();

    QString filePath_;
    std::map<QString, Value> values_;
    int writeCount_ = 0;
    bool pendingWrite_ = false;
    std::unique_ptr<QTimer> coalescer_;
};

/// The text form of a rectangle: "{{x, y}, {width, height}}", numbers in their shortest exact form.
QString stringFromRect(const QRectF& rect);

/// The rectangle of a text in the form above; blanks around the numbers are allowed. A text that is
/// not in that form, or whose numbers are not finite, gives none.
std::optional<QRectF> rectFromString(const QString& text);

} // namespace platform
