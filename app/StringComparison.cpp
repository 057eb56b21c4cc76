/*
 * Lowercases and compares QString text through ICU, handing it Qt's UTF-16 buffers directly.
 */
#include "app/StringComparison.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace velun {

namespace {

const UChar* units(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

QString lowercased(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString result(text.size(), Qt::Uninitialized);
    // Lowercasing can lengthen text, so the first pass tries a buffer of the input's size and, on
    // overflow, learns the needed length for the second: "İ" starts with 1 unit, overflows and is
    // written with 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()),
                                            units(text), int32_t(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return text.toLower();
        result.resize(length);
        return result;
    }
    return text.toLower();
}

bool equalsIgnoringCase(const QString& a, const QString& b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order =
        u_strCaseCompare(units(a), int32_t(a.size()), units(b), int32_t(b.size()), U_FOLD_CASE_DEFAULT, &status);
    // An ICU error counts as not equal.
    return U_SUCCESS(status) && order == 0;
}

} // namespace velun
