#pragma once

// What the harnesses share: turning fuzz bytes into UTF-16 text that is dense in Markdown syntax
// yet can hold any unit at all, a check that stops the run with the failing text, and a quiet
// standard error around code that logs on every bad input.

#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace fuzzing {

/// Bytes below 0x80 stand for themselves; 0x80-0xBF pick one of the units that parsing treats
/// specially (line separators, surrogate halves, a non-breaking space, a combining mark, non-Latin
/// digits); 0xC0 and above take the next two bytes as one raw UTF-16 unit.
inline QString textFromBytes(const uint8_t* data, size_t size)
{
    static const char16_t special[] = {u'\r',  u'\n',  0x0085, 0x2028, 0x2029, 0x00a0, 0x0301, 0x0663,
                                       0xd83d, 0xde00, 0xd835, 0xdfd1, u'\t',  0x200b, 0xfeff, 0x3000};
    QString text;
    text.reserve(qsizetype(size));
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0x80) {
            text.append(QChar(char16_t(b)));
        } else if (b < 0xC0) {
            text.append(QChar(special[b % std::size(special)]));
        } else if (i + 2 < size) {
            text.append(QChar(char16_t(data[i + 1] | (data[i + 2] << 8))));
            i += 2;
        }
    }
    return text;
}

/// The text with every unit outside printable ASCII written as \uXXXX, for failure reports.
inline QByteArray printable(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '\\')
            out.append(char(u));
        else
            out.append(QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0')).toLatin1());
    }
    return out;
}

[[noreturn]] inline void fail(const char* what, const QString& input)
{
    std::fprintf(stderr, "fuzz check failed: %s\ninput: %s\n", what, printable(input).constData());
    std::abort();
}

/// Stops the run (libFuzzer then keeps the input) when `condition` does not hold.
#define FUZZ_CHECK(condition, input)                                                                   \
    do {                                                                                               \
        if (!(condition))                                                                              \
            ::fuzzing::fail(#condition, (input));                                                      \
    } while (false)

/// Sends standard error to /dev/null while it lives, unless VELUN_FUZZ_LOG is set (to see what a
/// saved input logs when it is run again by hand).
class QuietStandardError {
public:
    QuietStandardError()
    {
        if (std::getenv("VELUN_FUZZ_LOG"))
            return;
        std::fflush(stderr);
        saved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved >= 0 && null >= 0)
            ::dup2(null, 2);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};

} // namespace fuzzing
