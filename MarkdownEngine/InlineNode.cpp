/*
 * Builds the nodes of the inline syntax tree and copies, compares, shifts and destroys whole trees
 * of them. The factories share one storage layout, in which the ranges `first` and `second` mean
 * different things for each kind and stay at their defaults where a kind has no use for them. Tree
 * operations keep explicit work lists instead of calling themselves for children. Copy assignment
 * builds a full copy and then moves it in, while move assignment and the destructor both give up
 * old children through releaseChildren.
 */
#include "MarkdownEngine/InlineNode.h"

#include <utility>

namespace md {

using platform::Range;

InlineNode InlineNode::text(Range range)
{
    InlineNode node;
    node.nodeKind = Kind::text;
    node.wholeRange = range;
    return node;
}

InlineNode InlineNode::code(Range range, Range content)
{
    InlineNode node;
    node.nodeKind = Kind::code;
    node.wholeRange = range;
    // No markers are stored for code: the backticks, with any trimmed spaces, are whatever `range`
    // covers outside `content`.
    node.first = content;
    return node;
}

// InlineParser passes an empty child list here and fills it afterwards through mutableChildren.
InlineNode InlineNode::emphasis(EmphasisKind kind, Range range, MarkerRanges markers, std::vector<InlineNode> children)
{
    InlineNode node;
    node.nodeKind = Kind::emphasis;
    node.emphasis_ = kind;
    node.wholeRange = range;
    node.markerList = markers;
    node.childNodes = std::move(children);
    return node;
}

// The children's ranges must count from the same origin as the link's own range, not from the
// start of its text; parseShifted in the parser moves them there first.
InlineNode InlineNode::link(Range range, Range textRange, Range url, MarkerRanges markers,
                            std::vector<InlineNode> children)
{
    InlineNode node;
    node.nodeKind = Kind::link;
    node.wholeRange = range;
    node.first = textRange;
    node.second = url;
    node.markerList = markers;
    node.childNodes = std::move(children);
    return node;
}

InlineNode InlineNode::image(Range range, Range alt, Range url, MarkerRanges markers)
{
    InlineNode node;
    node.nodeKind = Kind::image;
    node.wholeRange = range;
    node.first = alt;
    node.second = url;
    node.markerList = markers;
    return node;
}

InlineNode InlineNode::wikiLink(Range range, Range name, std::optional<Range> id, MarkerRanges markers)
{
    InlineNode node;
    node.nodeKind = Kind::wikiLink;
    node.wholeRange = range;
    node.first = name;
    // Keeps a missing id apart from an empty one: "[[a|]]" has an id of length zero, "[[a]]" has
    // none. When there is none, `second` is only a filler that id() and sameFields skip.
    node.hasId = id.has_value();
    node.second = id.value_or(Range());
    node.markerList = markers;
    return node;
}

InlineNode InlineNode::imageEmbed(Range range, Range target, MarkerRanges markers)
{
    InlineNode node;
    node.nodeKind = Kind::imageEmbed;
    node.wholeRange = range;
    node.first = target;
    node.markerList = markers;
    return node;
}

// Stores no content range; the content is what lies between the two markers.
InlineNode InlineNode::strikethrough(Range range, MarkerRanges markers, std::vector<InlineNode> children)
{
    InlineNode node;
    node.nodeKind = Kind::strikethrough;
    node.wholeRange = range;
    node.markerList = markers;
    node.childNodes = std::move(children);
    return node;
}

InlineNode InlineNode::inlineLatex(Range range, Range content, MarkerRanges markers)
{
    InlineNode node;
    node.nodeKind = Kind::inlineLatex;
    node.wholeRange = range;
    node.first = content;
    node.markerList = markers;
    return node;
}

InlineNode InlineNode::escape(Range range, Range character, Range marker)
{
    InlineNode node;
    node.nodeKind = Kind::escape;
    node.wholeRange = range;
    node.first = character;
    // For an escape at position 0 the whole range is (0, 2), the marker (0, 1) and the character
    // (1, 1).
    node.markerList = {marker};
    return node;
}

// ---- Tree walks without recursion ------------------------------------------------------------

void InlineNode::copyTreeFrom(const InlineNode &other)
{
    // Copy the fields level by level: every destination child vector is reserved to its final
    // size before its elements are visited, so the pointers kept in the work list stay valid.
    std::vector<std::pair<const InlineNode *, InlineNode *>> work {{&other, this}};
    while (!work.empty()) {
        // The pair is copied out before the pop, because the emplace_back below may reuse or
        // reallocate that slot.
        auto [source, target] = work.back();
        work.pop_back();
        target->nodeKind = source->nodeKind;
        target->emphasis_ = source->emphasis_;
        target->hasId = source->hasId;
        target->wholeRange = source->wholeRange;
        target->first = source->first;
        target->second = source->second;
        target->markerList = source->markerList;
        target->childNodes.clear();
        // Creates empty nodes to be filled in later rounds. Assigning the source list instead
        // would run the copy constructor for each child and bring back recursion.
        target->childNodes.resize(source->childNodes.size());
        for (size_t i = 0; i < source->childNodes.size(); ++i)
            work.emplace_back(&source->childNodes[i], &target->childNodes[i]);
    }
}

void InlineNode::releaseChildren()
{
    // Ends the process for leaves without allocating. Nodes whose lists were detached below also
    // return here when `pending` is destroyed at the end of the function.
    if (childNodes.empty())
        return;
    // Detach every descendant list into one flat list of lists before anything is destroyed, so
    // that no destructor below this one has children left to recurse into. Moving a list keeps
    // its buffer, so the nodes stay in place and the pointers taken below stay valid.
    std::vector<std::vector<InlineNode>> pending;
    pending.push_back(std::move(childNodes));
    childNodes.clear();
    // `pending` grows during the loop, so its size is read again each round. For a chain a, b, c
    // released at a, it first holds the list with b, then also the list with c.
    for (size_t i = 0; i < pending.size(); ++i) {
        InlineNode *nodes = pending[i].data();
        const size_t count = pending[i].size();
        for (size_t k = 0; k < count; ++k) {
            if (!nodes[k].childNodes.empty()) {
                pending.push_back(std::move(nodes[k].childNodes));
                nodes[k].childNodes.clear();
            }
        }
    }
}

InlineNode::InlineNode(const InlineNode &other)
{
    copyTreeFrom(other);
}

InlineNode &InlineNode::operator=(const InlineNode &other)
{
    if (this != &other) {
        // Copying before anything is released lets `other` be a descendant of this node, and
        // leaves this node unchanged if an allocation throws.
        InlineNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

InlineNode &InlineNode::operator=(InlineNode &&other) noexcept
{
    if (this != &other) {
        // Destroys the old subtree before `other` is read, so `other` must not be part of that
        // subtree; copy assignment handles that case.
        releaseChildren();
        nodeKind = other.nodeKind;
        emphasis_ = other.emphasis_;
        hasId = other.hasId;
        wholeRange = other.wholeRange;
        first = other.first;
        second = other.second;
        markerList = other.markerList;
        childNodes = std::move(other.childNodes);
        // A moved-from vector has unspecified contents after assignment, so clearing it guarantees
        // that `other` ends up without children.
        other.childNodes.clear();
    }
    return *this;
}

InlineNode::~InlineNode()
{
    releaseChildren();
}

void InlineNode::shiftOwnRanges(qsizetype offset)
{
    // Moves `first` and `second` even where the kind leaves them unused. Equality is unaffected,
    // because sameFields compares only the ranges that the kind uses.
    wholeRange.location += offset;
    first.location += offset;
    second.location += offset;
    for (Range &marker : markerList)
        marker.location += offset;
}

void InlineNode::shift(qsizetype offset)
{
    // No child list changes during the walk, so the pointers stay valid. For "ab[cd](x)" the link
    // text is parsed alone as (0, 2), and a shift by 3 places it at (3, 2).
    std::vector<InlineNode *> work {this};
    while (!work.empty()) {
        InlineNode *node = work.back();
        work.pop_back();
        node->shiftOwnRanges(offset);
        for (InlineNode &child : node->childNodes)
            work.push_back(&child);
    }
}

InlineNode InlineNode::shifted(qsizetype offset) const
{
    InlineNode copy(*this);
    copy.shift(offset);
    return copy;
}

bool InlineNode::sameFields(const InlineNode &other) const
{
    // Children are compared by count only; their contents are left to operator==.
    if (nodeKind != other.nodeKind || wholeRange != other.wholeRange || !(markerList == other.markerList)
        || childNodes.size() != other.childNodes.size())
        return false;
    switch (nodeKind) {
    case Kind::text:
        return true;
    case Kind::emphasis:
        return emphasis_ == other.emphasis_;
    case Kind::strikethrough:
        return true;
    case Kind::code:
    case Kind::imageEmbed:
    case Kind::inlineLatex:
    case Kind::escape:
        return first == other.first;
    case Kind::link:
    case Kind::image:
        return first == other.first && second == other.second;
    case Kind::wikiLink:
        // `second` counts only when both nodes have an id.
        return first == other.first && hasId == other.hasId && (!hasId || second == other.second);
    }
    // Reached only by a kind without a case above, which then compares unequal even to itself; a
    // new kind needs its own case.
    return false;
}

bool operator==(const InlineNode &a, const InlineNode &b)
{
    std::vector<std::pair<const InlineNode *, const InlineNode *>> work {{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (!x->sameFields(*y))
            return false;
        // Indexing both lists by one size is valid because sameFields has just found the counts
        // equal.
        for (size_t i = 0; i < x->childNodes.size(); ++i)
            work.emplace_back(&x->childNodes[i], &y->childNodes[i]);
    }
    return true;
}

} // namespace md
