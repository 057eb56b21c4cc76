#include "MarkdownEngine/NativeTextView.h"

namespace md {

NativeTextView::NativeTextView(const QRectF &frame) : platform::TextView(frame)
{
}

NativeTextView::~NativeTextView() = default;

} // namespace md
