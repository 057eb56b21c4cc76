/*
 * Supplies the two attribute names as function-local statics, built on first call and returned by
 * reference thereafter.
 */
#include "MarkdownEngine/MarkdownAttributeKeys.h"

namespace md::AttributeKey {

const QString &nodeLinkID()
{
    static const QString name = QStringLiteral("NodeLinkID");
    return name;
}

const QString &taskCheckbox()
{
    static const QString name = QStringLiteral("TaskCheckbox");
    return name;
}

} // namespace md::AttributeKey
