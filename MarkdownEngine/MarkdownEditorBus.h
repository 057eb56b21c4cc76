#pragma once

#include <QString>

#include <optional>

namespace md {

/// Notification names through which a host asks the editor for formatting and find actions and
/// learns the selection's bold and italic state. The editor observes and posts only the names
/// that are present; with every name absent (the default) the bus is silent.
struct MarkdownEditorBus {
    /// Host to editor: toggle bold at the selection. No user info.
    std::optional<QString> applyBoldRequest;
    /// Host to editor: toggle italic at the selection. No user info.
    std::optional<QString> applyItalicRequest;
    /// Host to editor: set a heading level at the selection; user info `levelKey`.
    std::optional<QString> applyHeadingRequest;
    /// Editor to host on every selection change; user info `isBoldKey` (Bool).
    std::optional<QString> selectionBoldDidChange;
    /// Editor to host on every selection change; user info `isItalicKey` (Bool).
    std::optional<QString> selectionItalicDidChange;
    /// Host to editor: highlight all matches and scroll to the current one; user info
    /// `rangeKey`, `currentIndexKey` and `allRangesKey`.
    std::optional<QString> findScrollToRange;
    /// Host to editor: remove the find highlighting without moving the view. No user info.
    std::optional<QString> findClearHighlights;

    static constexpr char16_t levelKey[] = u"level";
    static constexpr char16_t isBoldKey[] = u"isBold";
    static constexpr char16_t isItalicKey[] = u"isItalic";
    static constexpr char16_t rangeKey[] = u"range";
    static constexpr char16_t currentIndexKey[] = u"currentIndex";
    static constexpr char16_t allRangesKey[] = u"allRanges";

    /// Every name absent. Built once, on first use; each call returns a copy.
    static MarkdownEditorBus defaultValue();

    friend bool operator==(const MarkdownEditorBus &, const MarkdownEditorBus &) = default;
};

} // namespace md
