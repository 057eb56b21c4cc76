/*
 * Checks the text forms of UUIDs and dates in both directions. Writing gives one fixed form:
 * upper-case hex with hyphens, or UTC to the whole second ending in Z. Reading is strict and gives
 * an empty result for other forms, except that UUIDs may also be in lower case.
 */
#include "platform/foundation/ISO8601Date.h"
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unordered_set>

using platform::Date;
using platform::UUID;
namespace ISO8601Date = platform::ISO8601Date;

TEST(UUID, TextIsUpperCaseAndReadsBackInEitherCase)
{
    const UUID id;
    const QString text = id.uuidString();
    ASSERT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(UUID::fromString(text), id);
    EXPECT_EQ(UUID::fromString(text.toLower()), id);
}

TEST(UUID, NewIdsDiffer)
{
    // A set drops duplicates, so the size reaches 100 just when the ids all differ.
    std::unordered_set<UUID> ids;
    for (int i = 0; i < 100; ++i)
        ids.insert(UUID());
    EXPECT_EQ(ids.size(), 100u);
}

TEST(UUID, StrictParse)
{
    EXPECT_EQ(UUID::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"))->uuidString(),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // Several rows are 36 characters long, so a length check alone lets them through: the
    // underscore, the G, the leading space with a digit missing at the end, and U+0661, which is a
    // digit in Unicode but not in hex.
    const char* bad[] = {
        "",
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
        "E621E1F8C36C495A93FC0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
        "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
        "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5\u0661",
    };
    for (const char* text : bad)
        EXPECT_FALSE(UUID::fromString(QString::fromUtf8(text))) << text;
}

TEST(ISO8601Date, WritesUtcWholeSeconds)
{
    // Fractions are floored, not rounded or cut towards zero: 1740821400.999 stays in its second,
    // and -0.5 becomes -1, the last second of 1969.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1740821400, "2025-03-01T09:30:00Z"},
        {1740821400.999, "2025-03-01T09:30:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ISO8601Date::string(Date{c.seconds}), QString::fromUtf8(c.text)) << c.seconds;
        EXPECT_EQ(ISO8601Date::date(QString::fromUtf8(c.text)), Date{std::floor(c.seconds)}) << c.text;
    }
}

TEST(ISO8601Date, DatesOutsideTheFourDigitYearsAreClampedToTheEnds)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The four-digit years run from -62167219200 to 253402300799 seconds. Half a second below the
    // start floors to a second outside and is clamped, while 253402300799.9 floors to the last
    // valid second. NaN lies beyond neither end and is written as the epoch.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-62167219200, "0000-01-01T00:00:00Z"},
        {-62167219200.5, "0000-01-01T00:00:00Z"},
        {-62167219201, "0000-01-01T00:00:00Z"},
        {-1e300, "0000-01-01T00:00:00Z"},
        {-inf, "0000-01-01T00:00:00Z"},
        {253402300799.9, "9999-12-31T23:59:59Z"},
        {253402300800, "9999-12-31T23:59:59Z"},
        {1e20, "9999-12-31T23:59:59Z"},
        {inf, "9999-12-31T23:59:59Z"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const QString text = ISO8601Date::string(Date{c.seconds});
        EXPECT_EQ(text.toStdString(), c.text) << c.seconds;
        // Asks just that the text parses; a clamped date cannot give back the seconds it came
        // from.
        EXPECT_TRUE(ISO8601Date::date(text)) << "what is written reads back: " << text.toStdString();
    }
}

TEST(ISO8601Date, StrictParse)
{
    // ISO 8601 itself allows some of these, such as fractions, offsets and the form without
    // separators; this reader takes the single form that the writer produces.
    const char* bad[] = {
        "",
        "2025-03-01T09:30:00",
        "2025-03-01T09:30:00.5Z",
        "2025-03-01T09:30:00+00:00",
        "2025-03-01 09:30:00Z",
        "2025-03-01t09:30:00z",
        "2025-13-01T09:30:00Z",
        "2025-00-01T09:30:00Z",
        "2025-02-29T09:30:00Z",
        "2025-04-31T09:30:00Z",
        "2025-03-01T24:00:00Z",
        "2025-03-01T09:60:00Z",
        "2025-03-01T09:30:60Z",
        "20250301T093000Z",
        "+025-03-01T09:30:00Z",
        "2025-03-01T09:30:00Z ",
    };
    for (const char* text : bad)
        EXPECT_FALSE(ISO8601Date::date(QString::fromUtf8(text))) << text;
    // The counterpart of the refused 2025-02-29: the day exists in a leap year.
    EXPECT_TRUE(ISO8601Date::date(QStringLiteral("2024-02-29T23:59:59Z")));
}
