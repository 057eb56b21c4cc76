/*
 * Creates the layout fragment for a text element and, if the container belongs to the engine's own
 * view, passes it attributes computed from that view's current font, theme and paragraph settings.
 * They are computed anew for each fragment, so a fragment made earlier is not updated here when
 * the settings change.
 */
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"

#include "MarkdownEngine/MarkdownTextLayoutFragment.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextElement.h"

#include <cmath>

namespace md {

namespace {

// The attributes that give the extra line the height and spacing of a body line.
platform::Attributes extraLineAttributes(const NativeTextView &view)
{
    const platform::Font &font = view.baseFont;
    // With ascender 11.6, descender -3 and leading 0 this is 14.6. The minimum height is then 15
    // plus the extra spacing, and a spacing factor of 0.5 gives ceil(7.3) = 8, since the product
    // is rounded and not the height.
    const double lineHeight = font.ascender() - font.descender() + font.leading();
    platform::ParagraphStyle style;
    style.minimumLineHeight = std::ceil(lineHeight) + view.configuration.paragraph.lineHeightExtraSpacing;
    style.paragraphSpacing = std::ceil(lineHeight * view.configuration.paragraph.spacingFactor);
    style.paragraphSpacingBefore = 0;
    return {{platform::AttributeName::font, font},
            {platform::AttributeName::foregroundColor, view.configuration.theme.bodyText},
            {platform::AttributeName::paragraphStyle, style}};
}

} // namespace

std::shared_ptr<platform::TextLayoutFragment>
MarkdownLayoutManagerDelegate::textLayoutFragmentForLocation(platform::TextLayoutManager &manager,
                                                             platform::TextLocation,
                                                             const std::shared_ptr<platform::TextElement> &element)
{
    if (!element)
        return nullptr;
    auto fragment = std::make_shared<MarkdownTextLayoutFragment>(element, element->elementRange());
    platform::TextContainer *container = manager.textContainer();
    // A missing container, a missing view or a view of another class all end in a null pointer
    // here, and the fragment is returned without extra line attributes.
    if (const auto *view = container ? dynamic_cast<const NativeTextView *>(container->textView()) : nullptr)
        fragment->setExtraLineFragmentAttributes(extraLineAttributes(*view));
    return fragment;
}

} // namespace md
