// A text view asks its installed spell checker about the paragraphs each change touches, and
// only while continuous spell checking is on; without a checker nothing is ever marked.

#include "platform/foundation/AttributeValue.h"
#include "platform/graphics/Font.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "support/WordListSpellChecker.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct SpellingFixture {
    ScrollView scroll{QRectF(0, 0, 400, 200)};
    TextView *view = new TextView(QRectF(0, 0, 400, 200));

    explicit SpellingFixture(const QString &text)
    {
        scroll.setDocumentView(view);
        view->setFont(Font::systemFont(14));
        view->setString(text);
        scroll.show();
        view->setFocus();
        QApplication::processEvents();
    }
    bool marked(qsizetype at) const
    {
        return view->textLayoutManager()->renderingAttributesAt(at).value(AttributeName::spellingState).intValue().value_or(0)
            != 0;
    }
    /// Whether each occurrence of `word`, in text order, carries a mark.
    std::vector<bool> marks(const QString &word) const
    {
        std::vector<bool> result;
        for (qsizetype at = view->string().indexOf(word); at >= 0; at = view->string().indexOf(word, at + 1))
            result.push_back(marked(at));
        return result;
    }
};

} // namespace

TEST(TextViewSpelling, TypingMarksTheEditedParagraphOnlyWithACheckerAndContinuousChecking)
{
    struct Case {
        const char *name;
        bool checker;
        bool continuous;
        std::vector<bool> expected;
    };
    for (const Case &c : {Case{"no checker", false, true, {false, false}},
                          Case{"continuous checking off", true, false, {false, false}},
                          Case{"checker and continuous checking", true, true, {false, true}}}) {
        SCOPED_TRACE(c.name);
        // The first paragraph is never edited, so its word is never checked.
        SpellingFixture f(QStringLiteral("teh first\nsecond "));
        if (c.checker)
            f.view->setSpellChecker(std::make_shared<testsupport::WordListSpellChecker>(QStringList{"teh"}));
        f.view->setContinuousSpellCheckingEnabled(c.continuous);
        f.view->setSelectedRange(Range(f.view->string().size(), 0));
        QTest::keyClicks(f.view, QStringLiteral("teh"));
        EXPECT_EQ(f.marks(QStringLiteral("teh")), c.expected);
    }
}

TEST(TextViewSpelling, ACorrectedWordLosesItsMarkAndTheMenuToggleChecksOrClearsEverything)
{
    SpellingFixture f(QStringLiteral("one teh\ntwo teh"));
    f.view->setSpellChecker(std::make_shared<testsupport::WordListSpellChecker>(QStringList{"teh"}));
    f.view->setContinuousSpellCheckingEnabled(false);

    f.view->toggleContinuousSpellChecking(nullptr);
    EXPECT_EQ(f.marks(QStringLiteral("teh")), (std::vector<bool>{true, true})) << "turning it on checks all";

    // Retyping the first word: its paragraph is checked again, the second keeps its mark.
    f.view->setSelectedRange(Range(4, 3));
    QTest::keyClicks(f.view, QStringLiteral("the"));
    EXPECT_EQ(f.view->string(), QStringLiteral("one the\ntwo teh"));
    EXPECT_FALSE(f.marked(4));
    EXPECT_EQ(f.marks(QStringLiteral("teh")), (std::vector<bool>{true}));

    f.view->toggleContinuousSpellChecking(nullptr);
    EXPECT_EQ(f.marks(QStringLiteral("teh")), (std::vector<bool>{false})) << "turning it off clears all";
}
