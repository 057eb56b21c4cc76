#pragma once

// Where a laid-out note's fragments stand, for the rendering tests that check pixels by geometry.

#include "MarkdownEngine/MarkdownTextLayoutFragment.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/text/TextLayoutManager.h"

#include <gtest/gtest.h>

namespace md::testing {

/// The fragment holding `offset`; a test failure when there is none (or it is not the editor's).
inline MarkdownTextLayoutFragment &fragmentAt(const NativeTextView &view, qsizetype offset)
{
    auto *fragment = dynamic_cast<MarkdownTextLayoutFragment *>(
        view.textLayoutManager()->textLayoutFragmentForLocation(platform::TextLocation(offset)));
    EXPECT_NE(fragment, nullptr);
    return *fragment;
}

/// The top left of `fragment` in the view's coordinates.
inline QPointF fragmentOrigin(const NativeTextView &view, const MarkdownTextLayoutFragment &fragment)
{
    return fragment.layoutFragmentFrame().topLeft() + view.textContainerOrigin();
}

} // namespace md::testing
