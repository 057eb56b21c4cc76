/*
 * Captures what the logger writes to stderr by pointing file descriptor 2 at a temporary file,
 * then compares the bytes: percent signs stay literal, text comes out as UTF-8, and one line break
 * ends the message without doubling an existing one.
 */
#include "platform/foundation/Log.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs `body` with stderr sent to a temporary file and returns what was written.
template <typename Body>
QByteArray capturedStderr(Body&& body)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* file = std::tmpfile();
    ::dup2(::fileno(file), 2);
    body();
    // Must come before descriptor 2 is restored, or buffered output would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Writing left the shared file offset at the end.
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(got));
    std::fclose(file);
    return bytes;
}

TEST(Log, WritesTheMessageAsItStandsOnOneLine)
{
    struct Case {
        QString message;
        QByteArray expected;
    };
    const Case cases[] = {
        {u"Velun failed to save notes: 100% full %s %@"_qs, "Velun failed to save notes: 100% full %s %@\n"},
        {u"trailing break\n"_qs, "trailing break\n"},
        {u"caf\u00e9 \u2014 \U0001F600"_qs, "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\n"},
        {QString(), "\n"},
    };
    for (const Case& c : cases) {
        const QByteArray written = capturedStderr([&] { platform::log(c.message); });
        EXPECT_EQ(written, c.expected) << c.message.toStdString();
    }
}

} // namespace
