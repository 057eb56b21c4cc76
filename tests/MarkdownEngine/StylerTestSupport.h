#pragma once

// Runs the syntax-tree styler on a small document and lays its runs over an attributed string
// the way the pipeline does (a later run wins), so that tests can read the attributes that
// each character ends up with.

#include "MarkdownEngine/MarkdownASTStyler.h"
#include "QtPrinters.h"

#include "platform/foundation/AttributedString.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <sstream>
#include <string>

namespace md::testing {

/// The value of an attribute that is not set.
inline const platform::AttributeValue absent;

/// Readable text for a failure message.
inline std::string describe(const platform::AttributeValue &value)
{
    std::ostringstream out;
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                out << "(absent)";
            else if constexpr (std::is_same_v<T, bool>)
                out << (v ? "true" : "false");
            else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                out << (std::is_same_v<T, double> ? "double " : "int ") << v;
            else if constexpr (std::is_same_v<T, QString>)
                out << "string \"" << v.toStdString() << '"';
            else if constexpr (std::is_same_v<T, QUrl>)
                out << "url " << v.toString().toStdString();
            else if constexpr (std::is_same_v<T, platform::Color>)
                out << "colour " << v.name().toStdString() << " rgba(" << v.red() << ", " << v.green() << ", "
                    << v.blue() << ", " << v.alpha() << ")";
            else if constexpr (std::is_same_v<T, platform::Font>)
                out << "font " << v.familyName().toStdString() << ' ' << v.pointSize() << (v.isBold() ? " bold" : "")
                    << (v.isItalic() ? " italic" : "");
            else if constexpr (std::is_same_v<T, platform::ParagraphStyle>)
                out << "paragraph style (indents " << v.firstLineHeadIndent << '/' << v.headIndent << ", line height "
                    << v.minimumLineHeight << '-' << v.maximumLineHeight << ", spacing " << v.paragraphSpacingBefore
                    << '/' << v.paragraphSpacing << ")";
            else
                out << "(value)";
        },
        value.storage());
    return out.str();
}

/// The base font of these tests.
inline platform::Font testFont()
{
    return platform::Font::withFamily(QStringLiteral("DejaVu Sans"), 14);
}

/// One styling of a document: the Ctx, the runs and the attributes they leave.
struct Styled {
    MarkdownASTStyler::Ctx ctx;
    StylingRuns runs;
    platform::AttributedString result;

    Styled(const QString &text, qsizetype caret,
           const MarkdownEditorConfiguration &configuration = MarkdownEditorConfiguration::defaultValue(),
           const WikiLinkIDLookup &wikiLinkID = {},
           const std::optional<std::vector<platform::Range>> &scoped = std::nullopt)
        : ctx(MarkdownASTStyler::makeCtx(text, testFont(), caret, configuration, wikiLinkID, scoped)),
          runs(MarkdownASTStyler::style(text, testFont(), caret, configuration, wikiLinkID, scoped)),
          result(text)
    {
        for (const StylingRun &run : runs) {
            for (auto it = run.attributes.cbegin(); it != run.attributes.cend(); ++it)
                result.addAttribute(it.key(), it.value(), run.range);
        }
    }

    /// The value of `key` at `index` (empty when absent).
    platform::AttributeValue at(const QString &key, qsizetype index) const { return result.attribute(key, index); }
};

/// Checks that every unit of `range` carries `expected` for `key` (an empty value: absent).
inline void expectOver(const Styled &styled, platform::Range range, const QString &key,
                       const platform::AttributeValue &expected, const std::string &where = {})
{
    for (qsizetype i = range.location; i < range.end(); ++i) {
        const platform::AttributeValue actual = styled.at(key, i);
        if (actual == expected)
            continue;
        ADD_FAILURE() << where << " \"" << styled.ctx.ns.toStdString() << "\" caret " << styled.ctx.caret << ": "
                      << key.toStdString() << " at " << i << " is " << describe(actual) << ", expected "
                      << describe(expected);
        return;
    }
}

/// One expectation of a table: `key` is `value` over `range`.
struct Expect {
    platform::Range range;
    QString key;
    platform::AttributeValue value;
};

inline void expectAll(const Styled &styled, const std::vector<Expect> &expectations, const std::string &where = {})
{
    for (const Expect &e : expectations)
        expectOver(styled, e.range, e.key, e.value, where);
}

} // namespace md::testing
