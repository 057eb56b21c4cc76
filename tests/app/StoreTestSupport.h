#pragma once

// Shared fixtures of the store tests: a private data and config folder, captured log lines and
// small file helpers.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << text.toStdString();
}

namespace velun::test {

/// Points XDG_DATA_HOME and XDG_CONFIG_HOME at a temporary folder for the life of the object.
class TemporaryHome {
public:
    TemporaryHome()
        : savedData_(qgetenv("XDG_DATA_HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    }
    ~TemporaryHome()
    {
        restore("XDG_DATA_HOME", savedData_);
        restore("XDG_CONFIG_HOME", savedConfig_);
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString velunFolder() const { return path(QStringLiteral("data/Velun")); }
    QString notesFile() const { return path(QStringLiteral("data/Velun/notes.json")); }
    QString legacyFile() const { return path(QStringLiteral("data/Velun/todos.json")); }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QTemporaryDir dir_;
    QByteArray savedData_;
    QByteArray savedConfig_;
};

/// Collects what is written to stderr (where the system log goes) while it lives.
class LogCapture {
public:
    LogCapture()
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 2);
    }
    ~LogCapture()
    {
        release();
        std::fclose(file_);
    }
    /// The lines written so far.
    QStringList lines()
    {
        std::fflush(stderr);
        const long end = std::ftell(file_);
        std::rewind(file_);
        QByteArray bytes(end, '\0');
        const size_t got = std::fread(bytes.data(), 1, size_t(end), file_);
        bytes.resize(qsizetype(got));
        std::fseek(file_, 0, SEEK_END);
        QStringList result = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }
    /// The lines that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix)
    {
        QStringList result;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                result.append(line);
        }
        return result;
    }

private:
    void release()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

/// The id text of test record number `n` (a valid UUID whose last digits are `n`).
inline QString id(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0'));
}

inline platform::UUID uuid(int n)
{
    return *platform::UUID::fromString(id(n));
}

/// The JSON of project number `n` named `name`.
inline QByteArray project(int n, const char* name)
{
    return QStringLiteral(R"({"id": "%1", "name": "%2", "createdAt": "2025-01-01T00:00:00Z", "updatedAt": "2025-01-01T00:00:00Z"})")
        .arg(id(n), QString::fromUtf8(name))
        .toUtf8();
}

} // namespace velun::test
