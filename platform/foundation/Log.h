#pragma once

#include <QString>

namespace platform {

/// Writes one line to the system log (stderr here). The message is printed exactly as it stands:
/// it is never a format, so "%" and other specials come out unchanged. A trailing line break is
/// not doubled.
void log(const QString& message);

} // namespace platform
