#include "app/JSONCoding.h"

#include "platform/foundation/ISO8601Date.h"

#include <QJsonValue>

namespace velun {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscape(QByteArray& out, char16_t unit)
{
    out.append("\\u");
    out.append(hexDigits[(unit >> 12) & 0xF]);
    out.append(hexDigits[(unit >> 8) & 0xF]);
    out.append(hexDigits[(unit >> 4) & 0xF]);
    out.append(hexDigits[unit & 0xF]);
}

bool needsEscaping(char16_t unit)
{
    return unit < 0x20 || unit == u'"' || unit == u'\\' || (unit >= 0xD800 && unit <= 0xDFFF);
}

void appendQuoted(QByteArray& out, QStringView text)
{
    out.append('"');
    qsizetype runStart = 0;
    const qsizetype size = text.size();
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out.append(text.mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (!needsEscaping(unit))
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a whole pair is ordinary text
            continue;
        }
        flushRun(i);
        switch (unit) {
        case u'"': out.append("\\\""); break;
        case u'\\': out.append("\\\\"); break;
        case u'\n': out.append("\\n"); break;
        case u'\r': out.append("\\r"); break;
        case u'\t': out.append("\\t"); break;
        case u'\b': out.append("\\b"); break;
        case u'\f': out.append("\\f"); break;
        default: appendEscape(out, unit); break;
        }
        runStart = i + 1;
    }
    flushRun(size);
    out.append('"');
}

} // namespace

void JSONWriter::newLine()
{
    out_.append('\n');
    out_.append(QByteArray(qsizetype(counts_.size()) * 2, ' '));
}

void JSONWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!counts_.empty()) {
        if (counts_.back()++ > 0)
            out_.append(',');
        newLine();
    }
}

void JSONWriter::beginObject()
{
    beforeValue();
    out_.append('{');
    counts_.push_back(0);
}

void JSONWriter::closeContainer(char bracket)
{
    const int count = counts_.back();
    counts_.pop_back();
    if (count > 0)
        newLine();
    out_.append(bracket);
}

void JSONWriter::endObject()
{
    closeContainer('}');
}

void JSONWriter::beginArray()
{
    beforeValue();
    out_.append('[');
    counts_.push_back(0);
}

void JSONWriter::endArray()
{
    closeContainer(']');
}

void JSONWriter::key(QStringView name)
{
    beforeValue();
    appendQuoted(out_, name);
    out_.append(": ");
    afterKey_ = true;
}

void JSONWriter::string(QStringView text)
{
    beforeValue();
    appendQuoted(out_, text);
}

void JSONWriter::uuid(const platform::UUID& id)
{
    string(id.uuidString());
}

void JSONWriter::date(const platform::Date& date)
{
    string(platform::ISO8601Date::string(date));
}

QByteArray JSONWriter::take()
{
    out_.append('\n');
    QByteArray result = std::move(out_);
    out_ = QByteArray();
    counts_.clear();
    afterKey_ = false;
    return result;
}

QString unreadableDataDescription(const QString& detail)
{
    return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format (%1).").arg(detail);
}

void JSONFields::fail(const QString& key, const QString& problem)
{
    if (error_.isEmpty())
        error_ = unreadableDataDescription(path_ + u'.' + key + u' ' + problem);
}

bool JSONFields::present(const QString& key, bool required)
{
    const auto found = object_.constFind(key);
    if (found == object_.constEnd() || found->isNull()) {
        if (required)
            fail(key, found == object_.constEnd() ? QStringLiteral("is missing") : QStringLiteral("is null"));
        return false;
    }
    return true;
}

std::optional<QString> JSONFields::optionalString(const QString& key)
{
    if (!present(key, false))
        return std::nullopt;
    const QJsonValue value = object_.value(key);
    if (!value.isString()) {
        fail(key, QStringLiteral("is not text"));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<platform::UUID> JSONFields::optionalUUID(const QString& key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    std::optional<platform::UUID> id = platform::UUID::fromString(*text);
    if (!id)
        fail(key, QStringLiteral("is not a UUID"));
    return id;
}

std::optional<platform::Date> JSONFields::optionalDate(const QString& key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    std::optional<platform::Date> date = platform::ISO8601Date::date(*text);
    if (!date)
        fail(key, QStringLiteral("is not an ISO 8601 date such as 2025-03-01T09:30:00Z"));
    return date;
}

QString JSONFields::requiredString(const QString& key)
{
    return present(key, true) ? optionalString(key).value_or(QString()) : QString();
}

platform::UUID JSONFields::requiredUUID(const QString& key)
{
    return present(key, true) ? optionalUUID(key).value_or(platform::UUID()) : platform::UUID();
}

platform::Date JSONFields::requiredDate(const QString& key)
{
    return present(key, true) ? optionalDate(key).value_or(platform::Date()) : platform::Date();
}

} // namespace velun
