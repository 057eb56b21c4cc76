#pragma once

#include "MarkdownEngine/MarkdownToken.h"
#include "platform/foundation/Range.h"

#include <optional>
#include <vector>

namespace md {

/// The strength of an emphasis. The order is part of the contract.
enum class EmphasisKind : quint8 {
    italic,
    bold,
    boldItalic,
};

/// One inline of the syntax tree: a tagged variant (`kind()`) with the fields of that kind.
/// Nodes that hold children (emphasis, link, strikethrough) own them, so a node is a tree. Copy,
/// comparison, shifting and destruction walk the tree without recursion: a deeply nested input
/// cannot exhaust the stack.
class InlineNode {
public:
    enum class Kind : quint8 {
        text,
        code,
        emphasis,
        link,
        image,
        wikiLink,
        imageEmbed,
        strikethrough,
        inlineLatex,
        escape,
    };

    // ---- Construction, one per variant -------------------------------------------------------
    static InlineNode text(platform::Range range);
    static InlineNode code(platform::Range range, platform::Range content);
    static InlineNode emphasis(EmphasisKind kind, platform::Range range, MarkerRanges markers,
                               std::vector<InlineNode> children);
    static InlineNode link(platform::Range range, platform::Range textRange, platform::Range url,
                           MarkerRanges markers, std::vector<InlineNode> children);
    static InlineNode image(platform::Range range, platform::Range alt, platform::Range url, MarkerRanges markers);
    static InlineNode wikiLink(platform::Range range, platform::Range name, std::optional<platform::Range> id,
                               MarkerRanges markers);
    static InlineNode imageEmbed(platform::Range range, platform::Range target, MarkerRanges markers);
    static InlineNode strikethrough(platform::Range range, MarkerRanges markers, std::vector<InlineNode> children);
    static InlineNode inlineLatex(platform::Range range, platform::Range content, MarkerRanges markers);
    static InlineNode escape(platform::Range range, platform::Range character, platform::Range marker);

    InlineNode() = default;
    InlineNode(const InlineNode &other);
    InlineNode(InlineNode &&other) noexcept = default;
    InlineNode &operator=(const InlineNode &other);
    InlineNode &operator=(InlineNode &&other) noexcept;
    ~InlineNode();

    // ---- Fields ------------------------------------------------------------------------------
    Kind kind() const { return nodeKind; }
    /// The whole construct, markers included.
    platform::Range range() const { return wholeRange; }
    /// code: the code (less the trimmed spaces); inlineLatex: between the "$".
    platform::Range content() const { return first; }
    /// link: between "[" and "]".
    platform::Range textRange() const { return first; }
    /// image: between "![" and "]".
    platform::Range alt() const { return first; }
    /// wikiLink: after "[[" up to the first "|" (or "]]").
    platform::Range name() const { return first; }
    /// imageEmbed: everything between "![[" and "]]".
    platform::Range target() const { return first; }
    /// escape: the escaped character.
    platform::Range character() const { return first; }
    /// link, image: between "(" and ")".
    platform::Range url() const { return second; }
    /// wikiLink: after the first "|" up to "]]"; none without a "|".
    std::optional<platform::Range> id() const
    {
        return hasId ? std::optional<platform::Range>(second) : std::nullopt;
    }
    /// escape: the backslash.
    platform::Range marker() const { return markerList.empty() ? platform::Range() : markerList[0]; }
    /// The marker ranges in text order (an escape's one backslash included).
    const MarkerRanges &markers() const { return markerList; }
    EmphasisKind emphasisKind() const { return emphasis_; }
    /// The children of an emphasis, a link or a strikethrough; empty for the others.
    const std::vector<InlineNode> &children() const { return childNodes; }
    std::vector<InlineNode> &mutableChildren() { return childNodes; }

    /// A copy with every range of the node and of its descendants moved by `offset`.
    InlineNode shifted(qsizetype offset) const;
    /// Moves every range of the node and of its descendants by `offset`, in place.
    void shift(qsizetype offset);

    /// Same variant and equal fields, children compared recursively.
    friend bool operator==(const InlineNode &a, const InlineNode &b);

private:
    bool sameFields(const InlineNode &other) const;
    void shiftOwnRanges(qsizetype offset);
    void copyTreeFrom(const InlineNode &other);
    void releaseChildren();

    Kind nodeKind = Kind::text;
    EmphasisKind emphasis_ = EmphasisKind::italic;
    bool hasId = false;
    platform::Range wholeRange;
    platform::Range first;
    platform::Range second;
    MarkerRanges markerList;
    std::vector<InlineNode> childNodes;
};

} // namespace md
