/*
 * Brings the scrolling header in line with the wrapper's current values: without a header it
 * uninstalls and drops the controller, otherwise it creates one on demand and keeps it on the
 * coordinator between passes.
 */
#include "MarkdownEngine/NativeTextViewWrapper.h"

#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "MarkdownEngine/ScrollingHeaderController.h"

namespace md {

void NativeTextViewWrapper::updateHeader(platform::View &view, Context &context) const
{
    auto *textView = dynamic_cast<NativeTextView *>(&view);
    auto *container = textView ? dynamic_cast<NativeTextViewContainer *>(textView->superview()) : nullptr;
    if (!container)
        return;
    NativeTextViewCoordinator &coordinator = context.coordinator;
    if (!header) {
        if (coordinator.headerController) {
            coordinator.headerController->uninstall(container);
            coordinator.headerController.reset();
        }
        return;
    }
    if (!coordinator.headerController)
        coordinator.headerController = std::make_shared<ScrollingHeaderController>();
    ScrollingHeaderController &controller = *coordinator.headerController;
    // A controller with no clipView is treated as not yet installed; after that only the hosted
    // content is swapped. Both paths end in update, which applies the current expansion and
    // collapsed height.
    if (!controller.clipView)
        controller.install(*header, headerExpanded, *container, headerCollapsedHeight);
    else if (controller.hostingView)
        controller.hostingView->setRootView(*header);
    controller.update(headerExpanded, *container, headerCollapsedHeight);
}

} // namespace md
