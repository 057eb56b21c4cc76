#pragma once

// Finds bare web addresses in plain text: "scheme://host..." and "www.host..." forms.

#include "platform/foundation/Range.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace platform {

/// One web address found in text.
struct DetectedLink {
    /// Where the address stands (UTF-16 offsets of the whole text).
    Range range;
    /// The address as a URL; a "www." address gets "http://" in front.
    QUrl url;

    friend bool operator==(const DetectedLink &, const DetectedLink &) = default;
};

namespace LinkDetector {

/// The web addresses inside `range` of `text` (clamped into the text), in order and without
/// overlaps; the range's ends count as the ends of the text. An address needs a scheme of an
/// ASCII letter and letters, digits, "+", "-" or "." before "://" and a host after it, or
/// "www." and a host holding one more dot; it does not start inside a word, runs to white space
/// or one of < > " ` | and loses trailing punctuation and closing brackets that it does not open.
/// Addresses that do not make a valid URL are left out. Time is linear in the range's length.
std::vector<DetectedLink> links(const QString &text, Range range);

/// The addresses of the whole text.
inline std::vector<DetectedLink> links(const QString &text) { return links(text, Range(0, text.size())); }

} // namespace LinkDetector

} // namespace platform
