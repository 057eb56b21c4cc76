/*
 * Checks a key-value store kept in a JSON file, along with the text form of rectangles and the
 * standard file location. Tests write through one UserDefaults and read through a second one on
 * the same path, because the writing object could answer from memory. writeCount and
 * hasPendingWrite show when changes reach the disk: at once by default, or together once per event
 * loop turn when writes are coalesced.
 */
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::UserDefaults;

namespace {

struct UserDefaultsTest : ::testing::Test {
    QTemporaryDir dir;
    // The two folders do not exist in the fresh temporary directory and no test makes them, so the
    // store has to create them when it first writes.
    QString path() const { return dir.filePath(QStringLiteral("nested/Velun/defaults.json")); }
};

} // namespace

TEST_F(UserDefaultsTest, KindsStayApartAcrossAReload)
{
    {
        UserDefaults defaults(path());
        defaults.setDouble(QStringLiteral("n"), 0.92);
        defaults.setDouble(QStringLiteral("one"), 1);
        defaults.setBool(QStringLiteral("b"), true);
        defaults.setString(QStringLiteral("s"), QStringLiteral("1"));
        defaults.setRect(QStringLiteral("r"), QRectF(1.5, -2, 320, 420));
        // JSON has no number for infinity, so this value needs a form of its own in the file and
        // must still come back as a number.
        defaults.setDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
        // Six changes, six writes: without coalescing, a setter writes at once.
        EXPECT_EQ(defaults.writeCount(), 6);
    }
    UserDefaults reloaded(path());
    EXPECT_EQ(reloaded.number(QStringLiteral("n")), 0.92);
    // A whole number must come back as a double, and the true below as a bool; a reader that mixes
    // up 1 and true fails here.
    EXPECT_EQ(reloaded.object(QStringLiteral("one")), UserDefaults::Value(1.0));
    EXPECT_EQ(reloaded.object(QStringLiteral("b")), UserDefaults::Value(true));
    // The typed readers do not convert: a bool is no number, the string "1" is no number, and a
    // rectangle is not handed out as its text.
    EXPECT_FALSE(reloaded.number(QStringLiteral("b")));
    EXPECT_EQ(reloaded.string(QStringLiteral("s")), QStringLiteral("1"));
    EXPECT_FALSE(reloaded.number(QStringLiteral("s")));
    EXPECT_EQ(reloaded.rect(QStringLiteral("r")), QRectF(1.5, -2, 320, 420));
    EXPECT_FALSE(reloaded.string(QStringLiteral("r")));
    EXPECT_TRUE(std::isinf(*reloaded.number(QStringLiteral("inf"))));
    EXPECT_FALSE(reloaded.object(QStringLiteral("missing")));
    // Loading the file and reading from it cause no write.
    EXPECT_EQ(reloaded.writeCount(), 0);
}

TEST_F(UserDefaultsTest, KeysAndTextsKeepEveryCharacterAcrossAReload)
{
    // A leading U+FEFF is the case JSON readers like to take for a byte order mark.
    const QString bom(QChar(0xfeff));
    const QString texts[] = {bom, bom + QStringLiteral("note"), QStringLiteral("a") + bom, QString(QChar(0xffff)),
                             QStringLiteral("\u00e9\U0001F600")};
    {
        UserDefaults defaults(path());
        // The text serves as key and as value, so both sides of a JSON entry are put to the test.
        for (const QString& text : texts)
            defaults.setString(text, text);
    }
    UserDefaults reloaded(path());
    // The message gives the length in UTF-16 units, because several of these texts are invisible
    // when printed.
    for (const QString& text : texts)
        EXPECT_EQ(reloaded.string(text), text) << "a text of " << text.size() << " units";
}

TEST_F(UserDefaultsTest, RemoveAndUnreadableFile)
{
    {
        UserDefaults defaults(path());
        defaults.setBool(QStringLiteral("b"), false);
        defaults.removeObject(QStringLiteral("b"));
    }
    // Asks with object, since a removed key and a stored false would look the same through
    // boolValue.
    EXPECT_FALSE(UserDefaults(path()).object(QStringLiteral("b")));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
    file.close();
    // Content that does not parse gives an empty store, not an error, and the next change replaces
    // the file with valid JSON.
    UserDefaults broken(path());
    EXPECT_FALSE(broken.object(QStringLiteral("b")));
    broken.setBool(QStringLiteral("b"), true);
    EXPECT_EQ(UserDefaults(path()).object(QStringLiteral("b")), UserDefaults::Value(true));
}

TEST_F(UserDefaultsTest, BoolReading)
{
    UserDefaults defaults(path());
    // Numbers are true unless zero, and a rectangle is false. For text, spaces, a sign and zeros
    // in front are passed over: " +007" is true because a 7 follows, while "0x1" is false because
    // an x follows the zero.
    const struct {
        UserDefaults::Value value;
        bool expected;
    } cases[] = {
        {true, true},   {false, false}, {0.0, false}, {2.0, true},
        {QStringLiteral("YES"), true},  {QStringLiteral("  true"), true}, {QStringLiteral("7"), true},
        {QStringLiteral("no"), false},  {QStringLiteral("0"), false},     {QStringLiteral(""), false},
        {QStringLiteral("-1"), true},   {QStringLiteral(" +007"), true},  {QStringLiteral("0001"), true},
        {QStringLiteral("-0"), false},  {QStringLiteral("00"), false},    {QStringLiteral("0x1"), false},
        {QRectF(0, 0, 1, 1), false},
    };
    for (const auto& c : cases) {
        defaults.setObject(QStringLiteral("k"), c.value);
        // A failure prints which kind of value was held, as the variant's index, not the value
        // itself.
        EXPECT_EQ(defaults.boolValue(QStringLiteral("k")), c.expected) << c.value.index();
    }
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("absent")));
}

TEST(UserDefaultsStandard, FollowsXdgConfigHome)
{
    // Comes back empty both for an unset variable and for an empty one, so the end of the test
    // unsets it in either case.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/velun-config-test");
    EXPECT_EQ(UserDefaults::standardFilePath(), QStringLiteral("/tmp/velun-config-test/Velun/defaults.json"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardFilePath(), QDir::homePath() + QStringLiteral("/.config/Velun/defaults.json"));
    qputenv("XDG_CONFIG_HOME", saved);
    if (saved.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST(RectText, RoundTripAndRejects)
{
    EXPECT_EQ(platform::stringFromRect(QRectF(1080, 424, 320, 420)), QStringLiteral("{{1080, 424}, {320, 420}}"));
    EXPECT_EQ(platform::stringFromRect(QRectF(0.5, -1.25, 320, 420)), QStringLiteral("{{0.5, -1.25}, {320, 420}}"));
    // A third needs many digits and 1e-7 may be written with an exponent, so the text has to carry
    // both. QRectF compares approximately.
    const QRectF odd(0.1, 1.0 / 3, 1e-7, 12345.678);
    EXPECT_EQ(platform::rectFromString(platform::stringFromRect(odd)), odd);
    EXPECT_EQ(platform::rectFromString(QStringLiteral(" {{ 1 ,2},{3, 4 }} ")), QRectF(1, 2, 3, 4));
    // Covers wrong nesting, a missing or extra part, a missing comma and trailing text. The nan
    // and inf rows matter because common number parsers accept those words.
    const char* bad[] = {"", "{1, 2, 3, 4}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}, {5, 6}}", "{{a, 2}, {3, 4}}",
                         "{{nan, 2}, {3, 4}}", "{{1, 2}, {inf, 4}}", "{{1, 2}, {3, 4}}x", "{{1 2}, {3, 4}}"};
    for (const char* text : bad)
        EXPECT_FALSE(platform::rectFromString(QString::fromUtf8(text))) << text;
}

TEST_F(UserDefaultsTest, CoalescedWritesKeepTheLastValueOfATurnAndFlushOnEveryWayOut)
{
    {
        UserDefaults defaults(path());
        defaults.setWritesCoalesced(true);
        // Five changes in one turn, x from 0 to 4. Reads see x = 4 at once, while the file is
        // written a single time, when events are processed.
        for (int x = 0; x < 5; ++x)
            defaults.setRect(QStringLiteral("frame"), QRectF(x, 0, 320, 420));
        EXPECT_EQ(defaults.rect(QStringLiteral("frame")), QRectF(4, 0, 320, 420)) << "reads answer the last value set";
        EXPECT_EQ(defaults.writeCount(), 0);
        EXPECT_TRUE(defaults.hasPendingWrite());
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.writeCount(), 1) << "one write for the whole turn";
        EXPECT_FALSE(defaults.hasPendingWrite());
        // Read through a new store, since defaults would give the same answer without any write.
        EXPECT_EQ(UserDefaults(path()).rect(QStringLiteral("frame")), QRectF(4, 0, 320, 420));

        defaults.setBool(QStringLiteral("visible"), false);
        defaults.flush();
        EXPECT_EQ(defaults.writeCount(), 2);
        EXPECT_EQ(UserDefaults(path()).object(QStringLiteral("visible")), UserDefaults::Value(false));
        defaults.flush();
        EXPECT_EQ(defaults.writeCount(), 2) << "a flush with nothing waiting writes nothing";
        // Had flush left the scheduled write in place, it would run here and raise the count to 3.
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.writeCount(), 2) << "the flush took the turn's write with it";

        defaults.setDouble(QStringLiteral("opacity"), 0.5);
        // The opacity of 0.5 is still waiting, so switching the mode writes it as the third write;
        // 0.6 then goes out directly as the fourth.
        defaults.setWritesCoalesced(false);
        EXPECT_EQ(defaults.writeCount(), 3) << "leaving the coalesced mode writes what waits";
        defaults.setDouble(QStringLiteral("opacity"), 0.6);
        EXPECT_EQ(defaults.writeCount(), 4) << "and later changes write at once again";

        defaults.setWritesCoalesced(true);
        defaults.removeObject(QStringLiteral("visible"));
        // The removal is still waiting when the block ends, so the destructor has to write it.
        // That is why reloaded is created after the block.
        EXPECT_EQ(defaults.writeCount(), 4);
    }
    const UserDefaults reloaded(path());
    EXPECT_FALSE(reloaded.object(QStringLiteral("visible"))) << "the store's end writes a waiting change";
    EXPECT_EQ(reloaded.number(QStringLiteral("opacity")), 0.6);
}
