/*
 * Hands out copies of one lazily built bus with no names.
 */
#include "MarkdownEngine/MarkdownEditorBus.h"

namespace md {

MarkdownEditorBus MarkdownEditorBus::defaultValue()
{
    static const MarkdownEditorBus bus;
    return bus;
}

} // namespace md
