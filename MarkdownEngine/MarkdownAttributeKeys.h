#pragma once

#include <QString>

namespace md::AttributeKey {

/// "NodeLinkID": on the characters of a shown wiki link, the id (a string) of the note it points to.
const QString &nodeLinkID();

/// "TaskCheckbox": on the three characters of a task box, whether it is ticked (a boolean).
const QString &taskCheckbox();

} // namespace md::AttributeKey
