// The wrapper's view tree, its update rules and the full formatting of a host's text.

#include "EditorHostSupport.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/MarkdownEditorServices.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/UndoManager.h"

#include <QTest>

#include <gtest/gtest.h>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

md::MarkdownEditorConfiguration withReadingWidth(std::optional<double> width, double horizontalInset)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.readingWidth = width;
    configuration.textInsets = md::TextInsets{horizontalInset, 0};
    return configuration;
}

// Changing `version` is how a test makes the provider look changed, since the fingerprint is that
// number. It delivers no images, so any effect comes from the fingerprint alone.
class CountingImages final : public md::EmbeddedImageProvider {
public:
    std::optional<platform::Image> image(const md::EmbeddedImageRequest &) override { return std::nullopt; }
    md::Fingerprint fingerprint() override { return version; }
    int version = 1;
};

md::InlineReplacementRequest replacement(const QString &documentId, Range range, const QString &fragment)
{
    md::InlineReplacementRequest request;
    // The id is created once per call. Setting the same request object again therefore repeats the
    // id, which the test for applying a request only once relies on.
    request.id = platform::UUID();
    request.documentId = documentId;
    // The range counts characters of the shown text, while the fragment is in stored form and may
    // carry a link id: Range(4, 7) covers "[[Old]]" and "[[New|N-1]]" takes its place.
    request.selection.displayRange = range;
    request.storageFragment = fragment;
    return request;
}

} // namespace

TEST(EditorWrapper, BuildsScrollViewContainerAndTextView)
{
    struct Case {
        std::optional<double> readingWidth;
        double inset;
        double textViewWidth;
        bool tracks;
    };
    // Without a reading width the text view fills the 420 of the host and the container follows
    // it. With one, the view is 600 + 2 × 10 = 620 wide, more than the host, and the container
    // stays fixed at 600.
    for (const Case &c : {Case{std::nullopt, 0, 420, true}, Case{600, 10, 620, false}}) {
        Host host(QStringLiteral("Text"), withReadingWidth(c.readingWidth, c.inset), QSizeF(420, 300));
        platform::ScrollView *scroll = host.host->view();
        ASSERT_TRUE(dynamic_cast<md::ClampedScrollView *>(scroll));
        auto *container = dynamic_cast<md::NativeTextViewContainer *>(scroll->documentView());
        ASSERT_TRUE(container);
        ASSERT_EQ(container->subviews().size(), 1u) << "no header without one";
        EXPECT_EQ(container->subviews().front(), &host.view());
        EXPECT_EQ(host.view().delegate(), &host.coordinator());
        EXPECT_EQ(host.coordinator().textView.data(), &host.view());
        EXPECT_DOUBLE_EQ(host.view().frame().width(), c.textViewWidth);
        EXPECT_EQ(host.view().textContainer()->widthTracksTextView(), c.tracks);
        if (c.readingWidth) {
            EXPECT_DOUBLE_EQ(host.view().textContainer()->size().width(), *c.readingWidth);
        }
        EXPECT_FALSE(host.view().layoutBridge.expired());
    }
}

TEST(EditorWrapper, StoredWikiLinksAreShownWithoutTheirIds)
{
    Host host(QStringLiteral("A [[Plan|P-1]] and [[Idea]]"));
    EXPECT_EQ(host.view().string(), QStringLiteral("A [[Plan]] and [[Idea]]"));
    const auto &metadata = host.coordinator().wikiLinkMetadata;
    // The key is the range in the shown text. "[[Plan|P-1]]" takes 12 characters in storage and
    // "[[Plan]]" 8 on screen, both starting at 2. The second link is shown at 2 + 8 + 5 = 15 and
    // has no id to report.
    const auto plan = metadata.constFind(md::WikiLinkService::RangeKey{2, 8});
    ASSERT_NE(plan, metadata.constEnd());
    EXPECT_EQ(plan->id, QStringLiteral("P-1"));
    EXPECT_EQ(plan->storageRange, Range(2, 12));
    EXPECT_EQ(host.coordinator().wikiLinkID(Range(2, 8)), QStringLiteral("P-1"));
    EXPECT_FALSE(host.coordinator().wikiLinkID(Range(15, 8)));
}

TEST(EditorWrapper, UpdatesApplyScrollersAndInsetsButNotTheRest)
{
    Host host(QStringLiteral("Text"));
    md::MarkdownEditorConfiguration changed = host.configuration;
    changed.scrollers.hasHorizontalScroller = true;
    // 0.3 differs from the current inset of 0 by less than half a point, so the update must skip
    // it; the later change to 12 and 4 is large enough to apply.
    changed.textInsets = md::TextInsets{0.3, 0};
    changed.safeAreaInsets.top = 40;
    host.configuration = changed;
    host.host->render();
    EXPECT_TRUE(host.host->view()->hasHorizontalScroller());
    EXPECT_DOUBLE_EQ(host.view().textContainerInset().width(), 0) << "within half a point: left alone";
    EXPECT_DOUBLE_EQ(host.host->view()->contentInsets().top, 0) << "safe-area insets stay as created";
    changed.textInsets = md::TextInsets{12, 4};
    host.configuration = changed;
    host.host->render();
    EXPECT_EQ(host.view().textContainerInset(), QSizeF(12, 4));
}

TEST(EditorWrapper, AReadOnlyEditorHasAClearInsertionPoint)
{
    Host host(QStringLiteral("Text"));
    EXPECT_NE(host.view().insertionPointColor().alpha(), 0);
    host.host->render();
    // The wrapper is a changed copy handed straight to updateNSView() with the live scroll view
    // and coordinator, so only the update runs and nothing is built anew.
    md::NativeTextViewWrapper readOnly = host.wrapper();
    readOnly.isEditable = false;
    md::NativeTextViewWrapper::Context context{host.coordinator()};
    readOnly.updateNSView(*host.host->view(), context);
    EXPECT_FALSE(host.view().isEditable());
    EXPECT_EQ(host.view().insertionPointColor().alpha(), 0);
}

TEST(EditorWrapper, AServiceChangeRestylesOnlyWhenThereIsText)
{
    auto images = std::make_shared<CountingImages>();
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.services.images = images;
    Host host(QString(), configuration);
    // The version changes after the host was created, so the next update finds a fingerprint
    // different from the one at creation. The provider object itself stays the same.
    images->version = 2;
    configuration.services.bus.findClearHighlights = QStringLiteral("test.clear");
    host.configuration = configuration;
    host.host->render();
    // The new fingerprint must be recorded even though the note is empty and has nothing to
    // restyle.
    EXPECT_EQ(host.coordinator().lastImageFingerprint, QVariant(2));
    EXPECT_EQ(host.coordinator().busObservers.size(), 1u) << "the new bus is registered";
    EXPECT_EQ(host.view().configuration.services.images, images);
}

TEST(EditorWrapper, ADocumentIdChangeAloneDoesNotSwitchDocuments)
{
    Host host(QStringLiteral("Same text"));
    host.select(9);
    // The typed character leaves something to undo. If the new id were taken for a switch of
    // documents, that undo step would be the thing to lose.
    QTest::keyClicks(&host.view(), QStringLiteral("!"));
    nextTurns();
    host.documentId.setValue(QStringLiteral("B"));
    nextTurns();
    // The text did not change along with the id, so the coordinator goes on with the document it
    // knows.
    EXPECT_EQ(host.coordinator().documentId, QStringLiteral("A"));
    EXPECT_TRUE(host.view().undoManager()->canUndo());
}

TEST(EditorWrapper, WhileWritingToolsWorksTheSameDocumentIsLeftAlone)
{
    Host host(QStringLiteral("Original"));
    host.view().beginWritingToolsSession();
    host.text.setValue(QStringLiteral("Changed by host"));
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("Original"));
    host.view().endWritingToolsSession();
    EXPECT_FALSE(host.coordinator().isWritingToolsActive);
    // The text held back during the session isn't lost: the host still has it, and an update after
    // the session brings it into the view.
    host.host->render();
    EXPECT_EQ(host.view().string(), QStringLiteral("Changed by host"));
}

TEST(EditorWrapper, PendingReplacementsApplyOnceToTheirOwnDocumentAndText)
{
    Host host(QStringLiteral("See [[Old]] here"));
    const md::InlineReplacementRequest request = replacement(QStringLiteral("A"), Range(4, 7), QStringLiteral("[[New|N-1]]"));
    host.pending.setValue(request);
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[New]] here"));
    // The caret lands behind the shown link, at 4 + 7 = 11. The id in the stored fragment doesn't
    // count, as it isn't shown.
    EXPECT_EQ(host.view().selectedRange(), Range(11, 0));
    EXPECT_FALSE(host.pending.value()) << "cleared on a later turn";
    nextTurns();
    EXPECT_EQ(host.text.value(), QStringLiteral("See [[New|N-1]] here"));
    // The request carries the id already applied, so it is dropped even though its range again
    // covers a link, now "[[New]]".
    host.pending.setValue(request);
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[New]] here")) << "never twice";
    host.view().undoManager()->undo();
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[Old]] here"));
    EXPECT_EQ(host.view().undoManager()->redoActionName(), QStringLiteral("Insert Link"));

    // The undo has put "[[Old]]" back at the requested range, so the document id is all that
    // speaks against this request. It must be cleared even though it is refused.
    host.pending.setValue(replacement(QStringLiteral("B"), Range(4, 7), QStringLiteral("[[Other]]")));
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[Old]] here")) << "another document's request";
    EXPECT_FALSE(host.pending.value());
}

TEST(EditorWrapper, APendingReplacementNeverLandsOnANewHostText)
{
    Host host(QStringLiteral("See [[Old]] here"));
    // The host answers the old selection and puts in a new text in the same turn.
    host.pending.setValue(replacement(QStringLiteral("A"), Range(4, 7), QStringLiteral("[[New]]")));
    // The range ends at 11 and would fit into the new text of 27 characters, so a check of bounds
    // alone would let the link overwrite words it was never meant for.
    host.text.setValue(QStringLiteral("A fresh text from elsewhere"));
    nextTurns(6);
    EXPECT_EQ(host.view().string(), QStringLiteral("A fresh text from elsewhere"));
    EXPECT_EQ(host.text.value(), QStringLiteral("A fresh text from elsewhere"));
    EXPECT_FALSE(host.coordinator().lastAppliedInlineReplacementID) << "not applied to the old text either";
    EXPECT_FALSE(host.pending.value());
}

TEST(EditorFullFormatting, ResetsAttributesAndKeepsAnUnchangedString)
{
    Host host(QStringLiteral("Plain words\nmore"));
    md::NativeTextView &view = host.view();
    // Typing "x" at 3 moves the caret to 4 and leaves an undo step. Both must survive the
    // formatting below, which shows that an unchanged string isn't put in again.
    host.select(3);
    QTest::keyClicks(&view, QStringLiteral("x"));
    nextTurns();
    // The stale link is written directly into the storage, so only a full reset of the attributes
    // can remove it.
    view.textStorage()->addAttribute(platform::AttributeName::link, platform::AttributeValue(QStringLiteral("stale")),
                                     Range(0, 5));
    view.setTypingAttributes({});
    host.coordinator().applyFullFormatting(view, host.text.value(), false);
    EXPECT_TRUE(view.textStorage()->attribute(platform::AttributeName::link, 2).isEmpty());
    EXPECT_EQ(view.selectedRange(), Range(4, 0));
    EXPECT_TRUE(view.undoManager()->canUndo());
    const auto base = md::MarkdownStyler::baseFontAndParagraphStyle(host.fontName, host.fontSize, nullptr, host.configuration);
    EXPECT_EQ(view.typingAttributes(), md::MarkdownStyler::baseAttributes(base.font, base.paragraphStyle, host.configuration.theme));
}

TEST(EditorLinks, AWikiLinkClickReportsItsIdOnTheNextTurn)
{
    Host host(QStringLiteral("Go [[Plan|ID-9]] now"));
    std::vector<QString> clicked;
    host.coordinator().onLinkClick = [&](const QString &id) { clicked.push_back(id); };
    host.wikiLinkActive.setValue(true);
    // Index 5 is the "P" of the shown "[[Plan]]", which starts at 3. The id has to be looked up
    // from that position, since the link's value holds just the name.
    const bool handled = host.coordinator().textViewClickedOnLink(host.view(), platform::AttributeValue(QStringLiteral("Plan")), 5);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(host.wikiLinkActive.value());
    // The callback must not run inside the click handler, although the wiki-link state is already
    // off when the handler returns.
    EXPECT_TRUE(clicked.empty());
    nextTurns();
    ASSERT_EQ(clicked.size(), 1u);
    // A URL value is not a wiki link, so the handler returns false and leaves the click unhandled.
    EXPECT_FALSE(host.coordinator().textViewClickedOnLink(host.view(), platform::AttributeValue(QUrl("https://a.b")), 0));
}

TEST(EditorWrapper, ALongNoteOpensAndScrollsLayingOutOnlyWhatShows)
{
    QString note;
    // Each pass ends with two line breaks and so adds a text paragraph and an empty one: 3000
    // passes make 6000 paragraphs.
    for (int i = 0; i < 3000; ++i)
        note += QStringLiteral("Paragraph %1 with **bold** words and a [[Link %1]].\n\n").arg(i);
    Host host(note);
    platform::TextLayoutManager *layout = host.view().textLayoutManager();
    // The counter keeps running, so this value is subtracted after the jump to count only the
    // layouts that scrolling caused.
    const qint64 afterOpening = layout->paragraphLayoutCount();
    EXPECT_LT(afterOpening, 300) << "of 6000 paragraphs";
    EXPECT_GT(host.view().frame().height(), 10000) << "the rest counts with estimated heights";
    platform::ClipView *clip = host.host->view()->contentView();
    clip->scrollToPoint(QPointF(0, host.view().frame().height() / 2));
    nextTurns();
    EXPECT_LT(layout->paragraphLayoutCount() - afterOpening, 300) << "a jump to the middle lays out what shows there";
}
