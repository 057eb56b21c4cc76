#pragma once

#include "platform/text/TextLayoutManager.h"

#include <memory>

namespace md {

/// The delegate the editor installs on its text layout manager: every paragraph gets a
/// MarkdownTextLayoutFragment. When the manager's text view is the engine's NativeTextView, the
/// fragment also gets the attributes of the empty line after a final line break (the base font,
/// the body colour and the body paragraph metrics), so that line is as tall as a body line.
class MarkdownLayoutManagerDelegate : public platform::TextLayoutManagerDelegate {
public:
    std::shared_ptr<platform::TextLayoutFragment>
    textLayoutFragmentForLocation(platform::TextLayoutManager &manager, platform::TextLocation location,
                                  const std::shared_ptr<platform::TextElement> &element) override;
};

} // namespace md
