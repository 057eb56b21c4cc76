/*
 * Writes and reads the JSON of the notes file. The writer appends indented text to one byte
 * buffer, tracks open containers in counts_, and can leave places for ready-made JSON that is
 * merged in when the result is taken. The reader walks the bytes once with simdjson's on-demand
 * parser, decodes strings itself into UTF-16 and passes members and array elements to callbacks as
 * JSONValue trees. JSONFields then picks typed values out of an object and remembers the first
 * problem, so its caller can read several fields before checking for an error.
 */
#include "app/JSONCoding.h"

#include "platform/foundation/ISO8601Date.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velun {

namespace FileKeys {
// knownKey returns these very strings for keys read from a file, so equal keys share one buffer
// and JSONFields::find can often match them by pointer.
const QString createdAt = QStringLiteral("createdAt");
const QString id = QStringLiteral("id");
const QString name = QStringLiteral("name");
const QString notes = QStringLiteral("notes");
const QString projectID = QStringLiteral("projectID");
const QString projects = QStringLiteral("projects");
const QString selectedNoteID = QStringLiteral("selectedNoteID");
const QString selectedProjectID = QStringLiteral("selectedProjectID");
const QString text = QStringLiteral("text");
const QString title = QStringLiteral("title");
const QString updatedAt = QStringLiteral("updatedAt");
} // namespace FileKeys

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

char* appendEscape(char* out, char16_t unit)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hexDigits[(unit >> 12) & 0xF];
    *out++ = hexDigits[(unit >> 8) & 0xF];
    *out++ = hexDigits[(unit >> 4) & 0xF];
    *out++ = hexDigits[unit & 0xF];
    return out;
}

// The longest UTF-8 form of one UTF-16 unit here: a \u escape.
constexpr qsizetype maxBytesPerUnit = 6;
// Text is converted in slices, so that room for the worst case is never asked for a whole long note.
constexpr qsizetype sliceUnits = 8192;

// Writes `units` as the inside of a JSON string: escapes for the quote, the backslash, control
// characters and lone surrogates, UTF-8 for everything else. `out` has room for maxBytesPerUnit
// bytes per unit. A pair split by the slice's end is completed from `next`, which is then skipped.
char* appendEscapedSlice(char* out, const char16_t* units, qsizetype count, const char16_t* textEnd, bool& tookNext)
{
    // Reports to the caller that the first unit of the following slice has already been written as
    // the second half of a pair.
    tookNext = false;
    const char16_t* p = units;
    const char16_t* const end = units + count;
    while (p < end) {
#ifdef __SSE2__
        // Runs of printable ASCII without a quote or a backslash are the bulk of any note.
        while (end - p >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            const __m128i bytes = _mm_packus_epi16(a, b); // 0xFF for any unit above 0xFF
            // The comparison is signed. Packed bytes from 0x80 to 0xFF count as negative, and
            // units from 0x8000 up pack to 0 because packing reads them as signed, so neither
            // passes as printable.
            const __m128i printable = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)); // 0x20..0x7F
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
            const int plain = _mm_movemask_epi8(_mm_andnot_si128(special, printable));
            if (plain != 0xFFFF) {
                // The lowest clear bit of the mask is the number of plain units in front: five
                // letters and then a quote give 5. All 16 bytes are stored anyway; the tail is
                // overwritten by what follows or trimmed by the caller.
                const int run = __builtin_ctz(~unsigned(plain));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                out += run;
                p += run;
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            out += 16;
            p += 16;
        }
        // The wide loop can use up the slice exactly, and the do loop below reads a unit before it
        // tests for the end.
        if (p >= end)
            break;
#endif
        // Unit by unit until plain ASCII comes back, so that a word in another script is not
        // retried 16 units at a time for each of its letters.
        do {
            const char16_t unit = *p++;
            if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
                *out++ = char(unit);
            } else if (unit < 0x80) {
                // The short escapes come first; the remaining control characters below 0x20 take
                // the six-byte form.
                switch (unit) {
                case u'"': *out++ = '\\'; *out++ = '"'; break;
                case u'\\': *out++ = '\\'; *out++ = '\\'; break;
                case u'\n': *out++ = '\\'; *out++ = 'n'; break;
                case u'\r': *out++ = '\\'; *out++ = 'r'; break;
                case u'\t': *out++ = '\\'; *out++ = 't'; break;
                case u'\b': *out++ = '\\'; *out++ = 'b'; break;
                case u'\f': *out++ = '\\'; *out++ = 'f'; break;
                default: out = appendEscape(out, unit); break;
                }
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (unit < 0xD800 || unit > 0xDFFF) {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            } else {
                // Looks as far as the end of the whole text, not of the slice, so that a pair
                // split between two slices is still joined.
                const char16_t* low = p < textEnd ? p : nullptr;
                if (unit <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
                    // = 0x1F600, written as the four bytes F0 9F 98 80.
                    const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (*low - 0xDC00);
                    *out++ = char(0xF0 | (code >> 18));
                    *out++ = char(0x80 | ((code >> 12) & 0x3F));
                    *out++ = char(0x80 | ((code >> 6) & 0x3F));
                    *out++ = char(0x80 | (code & 0x3F));
                    // The low half belongs to the next slice here. Moving p would carry it past
                    // end, so the caller is told to skip that unit instead.
                    if (p == end)
                        tookNext = true;
                    else
                        ++p;
                } else {
                    out = appendEscape(out, unit); // a lone surrogate has no UTF-8 form
                }
            }
        } while (p < end && !(*p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\'));
    }
    return out;
}

// Grows the buffer to the worst case for one slice, lets the slice be written straight into it,
// then cuts it back to what was used. A text of 20000 units goes through as slices of 8192, 8192
// and 3616, and a full slice asks for 8192 * 6 + 16 = 49168 bytes.
void appendQuoted(QByteArray& out, QStringView text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    const char16_t* const textEnd = units + text.size();
    out.append('"');
    while (units < textEnd) {
        const qsizetype count = std::min<qsizetype>(textEnd - units, sliceUnits);
        const qsizetype used = out.size();
        // Slack for the 16-byte stores past the last unit written.
        out.resize(used + count * maxBytesPerUnit + 16);
        bool tookNext = false;
        char* const written = appendEscapedSlice(out.data() + used, units, count, textEnd, tookNext);
        out.resize(written - out.constData());
        // When the slice finished a split pair, its low half is skipped; otherwise it would be
        // written again as a lone surrogate.
        units += count + (tookNext ? 1 : 0);
    }
    out.append('"');
}

} // namespace

void JSONWriter::newLine()
{
    out_.append('\n');
    // Two spaces for each open container, on top of the starting depth_: with depth_ 0 and two
    // containers open, the line begins with four spaces.
    out_.append((qsizetype(counts_.size()) + depth_) * 2, ' ');
}

void JSONWriter::beforeValue()
{
    // A value after a key stays on the key's line. The key has already been counted and given its
    // comma, so nothing more is added.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!counts_.empty()) {
        // The count is raised after the test, so the first entry gets no comma and later ones get
        // one before their line break.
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
    // The container is popped before the line break, so the bracket lines up with the line that
    // opened it. An empty container stays on one line, as in {}. There must be a container open,
    // since back() on an empty vector is undefined.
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
    // Tells the next value to follow directly; a key must therefore be followed by one value or
    // one container before the next key.
    afterKey_ = true;
}

void JSONWriter::string(QStringView text)
{
    beforeValue();
    appendQuoted(out_, text);
}

void JSONWriter::uuid(const platform::UUID& id)
{
    beforeValue();
    // 36 characters of UUID text between two quotes. They are hex digits and hyphens, so no
    // escaping is needed, and the explicit length in the append replaces a terminator.
    char text[38];
    text[0] = '"';
    id.writeText(text + 1);
    text[37] = '"';
    out_.append(text, sizeof text);
}

void JSONWriter::date(const platform::Date& date)
{
    beforeValue();
    // Built like the UUID: the fixed text length plus the two quotes, appended by size.
    char text[platform::ISO8601Date::textLength + 2];
    text[0] = '"';
    platform::ISO8601Date::write(date, text + 1);
    text[sizeof text - 1] = '"';
    out_.append(text, sizeof text);
}

void JSONWriter::reserve(qsizetype bytes)
{
    out_.reserve(out_.size() + bytes);
}

void JSONWriter::json(QByteArrayView value)
{
    beforeValue();
    // Notes the offset where the ready-made JSON belongs instead of appending it to out_. The
    // value is neither checked nor indented again, so it must already be valid and laid out for
    // this depth.
    spliced_.emplace_back(out_.size(), value);
}

QByteArray JSONWriter::take()
{
    // A whole document ends with a line break, whereas takeValue returns the bare value so that it
    // can be placed inside another document.
    out_.append('\n');
    return takeValue();
}

JSONWriter::Pieces JSONWriter::takePieces()
{
    out_.append('\n');
    Pieces pieces{std::move(out_), std::move(spliced_)};
    // Text, splices and container counts are reset so that the writer can start afresh; depth_ is
    // kept.
    out_ = QByteArray();
    spliced_.clear();
    counts_.clear();
    afterKey_ = false;
    return pieces;
}

std::vector<QByteArrayView> JSONWriter::Pieces::views() const
{
    // Alternates the writer's own text with the spliced values. Own text of 10 bytes with one
    // splice at offset 4 gives bytes 0 to 3, the value, then bytes 4 to 9. Offsets never fall,
    // since they are sizes of a growing buffer, and the views of own are valid only while the
    // Pieces object keeps it unchanged.
    std::vector<QByteArrayView> result;
    result.reserve(spliced.size() * 2 + 1);
    qsizetype at = 0;
    for (const auto& [offset, value] : spliced) {
        result.push_back(QByteArrayView(own).sliced(at, offset - at));
        result.push_back(value);
        at = offset;
    }
    result.push_back(QByteArrayView(own).sliced(at));
    return result;
}

QByteArray JSONWriter::Pieces::joined() const
{
    QByteArray result;
    for (const QByteArrayView piece : views())
        result.append(piece);
    return result;
}

QByteArray JSONWriter::takeValue()
{
    // Without splices the buffer is moved out as it is; the copy made by joining is paid for only
    // when there is something to merge.
    if (!spliced_.empty()) {
        Pieces pieces{std::move(out_), std::move(spliced_)};
        out_ = pieces.joined();
        spliced_.clear();
    }
    QByteArray result = std::move(out_);
    out_ = QByteArray();
    counts_.clear();
    afterKey_ = false;
    return result;
}

namespace {

namespace ondemand = simdjson::ondemand;

// Keeps the padding promised to file readers at least as large as what simdjson may read past the
// end of its input.
static_assert(readPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// Deeper documents are refused rather than read by ever deeper recursion.
constexpr int maxDepth = 512;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The shared string of a key the notes file uses, or none.
const QString* knownKey(const char* raw, size_t length)
{
    // The search goes by length and then byte by byte. The names are plain ASCII, so a raw byte
    // can be compared with one UTF-16 unit cut to a char.
    static const QString* const keys[] = {
        &FileKeys::createdAt, &FileKeys::id, &FileKeys::name, &FileKeys::notes, &FileKeys::projectID,
        &FileKeys::projects, &FileKeys::selectedNoteID, &FileKeys::selectedProjectID, &FileKeys::text,
        &FileKeys::title, &FileKeys::updatedAt,
    };
    for (const QString* candidate : keys) {
        const QString& key = *candidate;
        if (size_t(key.size()) != length)
            continue;
        size_t i = 0;
        while (i < length && raw[i] == char(key[qsizetype(i)].unicode()))
            ++i;
        if (i == length)
            return candidate;
    }
    return nullptr;
}

// Turns on-demand values into JSONValue trees. It keeps the start of the buffer to report byte
// positions, and its methods return false once error has been set.
class Reader {
public:
    explicit Reader(const char* start) : start_(start) {}

    QString error;

    bool failJSON(simdjson::error_code code, const char* at)
    {
        // The first failure is kept, so a later one met while unwinding cannot hide the original
        // cause.
        if (error.isEmpty()) {
            error = QStringLiteral("The data couldn\u2019t be read because it isn\u2019t valid JSON (%1 at byte %2).")
                        .arg(QString::fromUtf8(simdjson::error_message(code)))
                        .arg(at ? qint64(at - start_) : qint64(0));
        }
        return false;
    }

    // Decodes the string whose text starts at `raw` (just after its opening quote) up to its closing
    // quote; `bound` is at least its length in bytes. The document was checked to be UTF-8 as a whole.
    bool decodeString(const char* raw, size_t bound, QString& out)
    {
        // 16 units of slack for the wide stores below.
        out = QString(qsizetype(bound) + 16, Qt::Uninitialized);
        // The room is enough because UTF-8 never yields more UTF-16 units than it has bytes: one
        // to three bytes give one unit, four give two, and a six-byte escape gives one.
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        char16_t* const begin = o;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(raw);
        for (;;) {
#ifdef __SSE2__
            // ASCII without a quote or a backslash is copied 16 bytes at a time; the buffer's padding
            // makes reading past the closing quote safe.
            for (;;) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // The byte mask itself marks bytes from 0x80 up, since it collects the top bits;
                // the two comparisons add the quote and the backslash.
                const int stop = _mm_movemask_epi8(bytes)
                    | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')))
                    | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
                const __m128i zero = _mm_setzero_si128();
                // Interleaving with zero bytes widens each ASCII byte to a UTF-16 unit. All 16 are
                // stored before the stop is looked at, and units past the run are overwritten or
                // cut off later.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
                if (stop) {
                    const int run = __builtin_ctz(unsigned(stop));
                    o += run;
                    p += run;
                    break;
                }
                o += 16;
                p += 16;
            }
#endif
            const unsigned char c = *p;
            if (c == '"')
                break;
            if (c < 0x80) {
                if (c != '\\') {
                    *o++ = c;
                    ++p;
                    continue;
                }
                const char kind = char(p[1]);
                p += 2;
                switch (kind) {
                case '"': *o++ = u'"'; break;
                case '\\': *o++ = u'\\'; break;
                case '/': *o++ = u'/'; break;
                case 'b': *o++ = u'\b'; break;
                case 'f': *o++ = u'\f'; break;
                case 'n': *o++ = u'\n'; break;
                case 'r': *o++ = u'\r'; break;
                case 't': *o++ = u'\t'; break;
                case 'u': {
                    int unit = 0;
                    // Builds the unit one digit at a time: 00e9 runs through 0, 0, 14 and ends at
                    // 14 * 16 + 9 = 233. Fewer than four hex digits is an error.
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexValue(char(p[i]));
                        if (digit < 0)
                            return failJSON(simdjson::STRING_ERROR, reinterpret_cast<const char*>(p));
                        unit = unit * 16 + digit;
                    }
                    p += 4;
                    // Each escape is one UTF-16 unit, so a pair and a lone surrogate both come back as written.
                    *o++ = char16_t(unit);
                    break;
                }
                default: return failJSON(simdjson::STRING_ERROR, reinterpret_cast<const char*>(p - 2));
                }
            } else {
                // A word in another script is decoded here whole rather than retried 16 bytes at a time.
                do {
                    const unsigned char lead = *p;
                    // The lead byte alone gives the length, and continuation bytes are taken
                    // without a test, which relies on the input being valid UTF-8.
                    if (lead < 0xE0) {
                        *o++ = char16_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
                        p += 2;
                    } else if (lead < 0xF0) {
                        *o++ = char16_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                        p += 3;
                    } else {
                        // Split into a surrogate pair below. 0xD7C0 is 0xD800 less 0x40, which
                        // takes off the 0x10000 offset: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D and
                        // 0xDC00 + 0x200 = 0xDE00.
                        const char32_t code = (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12)
                            | (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
                        *o++ = char16_t(0xD7C0 + (code >> 10));
                        *o++ = char16_t(0xDC00 | (code & 0x3FF));
                        p += 4;
                    }
                } while (*p >= 0x80);
            }
        }
        // A string of 1000 three-byte characters leaves 1000 units in room for over 3000, so it is
        // squeezed; plain ASCII leaves just the small slack and is not reallocated.
        const qsizetype length = o - begin;
        out.resize(length);
        // Text that was mostly multi-byte UTF-8 leaves much unused room; give it back.
        if (out.capacity() - length > 64 && out.capacity() - length > length / 8)
            out.squeeze();
        return true;
    }

    bool readKey(ondemand::field& field, QString& key)
    {
        const char* raw = field.key().raw();
        size_t length = 0;
        bool escaped = false;
        // Finds the closing quote. A backslash also skips the character after it, so an escaped
        // quote does not end the key: a\"b measures 4.
        while (raw[length] != '"') {
            if (raw[length] == '\\') {
                escaped = true;
                ++length;
            }
            ++length;
        }
        // A key with escapes differs from its decoded form, so it is not looked up by its raw
        // bytes and is decoded instead.
        if (!escaped) {
            if (const QString* shared = knownKey(raw, length)) {
                key = *shared;
                return true;
            }
        }
        return decodeString(raw, length, key);
    }

    bool readValue(ondemand::value& value, JSONValue& out, int depth)
    {
        // Taken before the value is consumed, so that an error can still name the place where it
        // began.
        const char* at = value.raw_json_token().data();
        ondemand::json_type type;
        if (auto code = value.type().get(type))
            return failJSON(code, at);
        switch (type) {
        case ondemand::json_type::array: {
            // The limit applies to containers: an array or object at depth 512 is refused, while a
            // plain value there is still read.
            if (depth >= maxDepth)
                return failJSON(simdjson::DEPTH_ERROR, at);
            ondemand::array array;
            if (auto code = value.get_array().get(array))
                return failJSON(code, at);
            out.kind = JSONValue::Kind::array;
            for (auto element : array) {
                ondemand::value item;
                if (auto code = element.get(item))
                    return failJSON(code, at);
                // The child is added first and filled in place. The recursion grows the child's
                // own list and not this one, so the reference stays valid.
                out.children.emplace_back();
                if (!readValue(item, out.children.back().value, depth + 1))
                    return false;
            }
            return true;
        }
        case ondemand::json_type::object: {
            if (depth >= maxDepth)
                return failJSON(simdjson::DEPTH_ERROR, at);
            ondemand::object object;
            if (auto code = value.get_object().get(object))
                return failJSON(code, at);
            out.kind = JSONValue::Kind::object;
            out.children.reserve(8); // a note's six keys, without growing
            for (auto result : object) {
                ondemand::field field;
                if (auto code = std::move(result).get(field))
                    return failJSON(code, at);
                out.children.emplace_back();
                JSONMember& member = out.children.back();
                // The key must be read before the value, because the on-demand parser moves
                // forward through the text.
                if (!readKey(field, member.key) || !readValue(field.value(), member.value, depth + 1))
                    return false;
            }
            return true;
        }
        case ondemand::json_type::number: {
            out.kind = JSONValue::Kind::number;
            if (auto code = value.get_double().get(out.number))
                return failJSON(code, at);
            return true;
        }
        case ondemand::json_type::string: {
            out.kind = JSONValue::Kind::string;
            // The token includes the quotes, so its size is a sufficient upper bound for the text
            // between them.
            const size_t bound = value.raw_json_token().size();
            ondemand::raw_json_string raw;
            if (auto code = value.get_raw_json_string().get(raw))
                return failJSON(code, at);
            return decodeString(raw.raw(), bound, out.string);
        }
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (auto code = value.get_bool().get(flag))
                return failJSON(code, at);
            out.kind = JSONValue::Kind::boolean;
            // A boolean is kept in the number field as 1 or 0, with the kind telling it apart from
            // a number.
            out.number = flag ? 1 : 0;
            return true;
        }
        case ondemand::json_type::null: {
            // simdjson derives the type from the first character, so the rest of the word still
            // has to be checked.
            bool null = false;
            if (auto code = value.is_null().get(null))
                return failJSON(code, at);
            if (!null)
                return failJSON(simdjson::N_ATOM_ERROR, at);
            out.kind = JSONValue::Kind::null;
            return true;
        }
        }
        return failJSON(simdjson::INCORRECT_TYPE, at);
    }

private:
    const char* start_;
};

} // namespace

// Streams the root object instead of building it whole. For {"a": 1, "b": [x, y]} the calls are
// member a with 1, member b with an empty array, then element b with index 0 and with index 1. A
// false return stops the reading. Calls made before a failure are not undone, so the caller must
// drop what it collected.
bool readJSONObjectMembers(QByteArray bytes,
                           const std::function<bool(const QString& key, JSONValue& value, QString* error)>& member,
                           const std::function<bool(const QString& key, qsizetype index, JSONValue& value, QString* error)>& element,
                           QString* error)
{
    // The true length is kept because the array is enlarged below, and the parser needs both the
    // length of the text and the size of the buffer.
    const qsizetype length = bytes.size();
    bytes.reserve(length + readPadding); // free when the reader of the file left room
    bytes.resize(length + readPadding);
    std::memset(bytes.data() + length, 0, size_t(readPadding));
    // Created after the resize, which may move the buffer; the reader and the parser both keep
    // pointing into it, so bytes must not change from here on.
    Reader reader(bytes.constData());
    auto failed = [&] {
        if (error)
            *error = reader.error;
        return false;
    };

    ondemand::parser parser;
    ondemand::document document;
    if (auto code = parser.iterate(bytes.constData(), size_t(length), size_t(bytes.size())).get(document)) {
        reader.failJSON(code, nullptr);
        return failed();
    }
    ondemand::object root;
    if (auto code = document.get_object().get(root)) {
        // Valid JSON with another kind of root, such as an array, is reported as a wrong format
        // and not as broken JSON.
        if (code == simdjson::INCORRECT_TYPE)
            reader.error = unreadableDataDescription(QStringLiteral("the document is not an object"));
        else
            reader.failJSON(code, nullptr);
        return failed();
    }
    for (auto result : root) {
        ondemand::field field;
        if (auto code = std::move(result).get(field)) {
            reader.failJSON(code, nullptr);
            return failed();
        }
        QString key;
        if (!reader.readKey(field, key))
            return failed();
        ondemand::value& value = field.value();
        ondemand::json_type type;
        if (auto code = value.type().get(type)) {
            reader.failJSON(code, value.raw_json_token().data());
            return failed();
        }
        if (type != ondemand::json_type::array) {
            JSONValue read;
            // Values directly under the root start at depth 1, and elements of a root member's
            // array at 2, as if each had been reached by recursion.
            if (!reader.readValue(value, read, 1))
                return failed();
            if (!member(key, read, &reader.error))
                return failed();
            continue;
        }
        const char* at = value.raw_json_token().data();
        ondemand::array array;
        if (auto code = value.get_array().get(array)) {
            reader.failJSON(code, at);
            return failed();
        }
        // Announces the array before its elements, so that an empty array is seen by the callback
        // too.
        JSONValue marker;
        marker.kind = JSONValue::Kind::array;
        if (!member(key, marker, &reader.error))
            return failed();
        qsizetype index = 0;
        for (auto item : array) {
            ondemand::value itemValue;
            if (auto code = item.get(itemValue)) {
                reader.failJSON(code, at);
                return failed();
            }
            JSONValue read;
            // The element is handed on after it has been read completely, and the index rises by
            // one per call, starting from 0.
            if (!reader.readValue(itemValue, read, 2) || !element(key, index++, read, &reader.error))
                return failed();
        }
    }
    // Anything after the root object makes the document invalid as a whole.
    const char* trailing = nullptr;
    // At the proper end of the document there is no current location and simdjson answers
    // OUT_OF_BOUNDS; any other answer means that text is left over.
    if (document.current_location().get(trailing) != simdjson::OUT_OF_BOUNDS) {
        reader.failJSON(simdjson::TRAILING_CONTENT, trailing);
        return failed();
    }
    return true;
}

std::optional<JSONObject> readJSONObject(QByteArray bytes, QString* error)
{
    JSONObject object;
    // Rebuilds the full tree from the streamed calls. Duplicate keys are kept in file order, and a
    // partly filled object is dropped when the read fails.
    const bool read = readJSONObjectMembers(
        std::move(bytes),
        [&](const QString& key, JSONValue& value, QString*) {
            object.push_back(JSONMember{key, std::move(value)});
            return true;
        },
        [&](const QString&, qsizetype, JSONValue& value, QString*) {
            // The last member is the array this element belongs to, since its marker was added
            // just before and no other member comes in between.
            object.back().value.children.push_back(JSONMember{QString(), std::move(value)});
            return true;
        },
        error);
    if (!read)
        return std::nullopt;
    return object;
}

QString unreadableDataDescription(const QString& detail)
{
    return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format (%1).").arg(detail);
}

void JSONFields::fail(const QString& key, const QString& problem)
{
    // Later problems are ignored once one is recorded. With path_ "note" and key "title", a
    // missing field reads "note.title is missing".
    if (error_.isEmpty())
        error_ = unreadableDataDescription(path_ + u'.' + key + u' ' + problem);
}

const JSONValue* JSONFields::find(const QString& key) const
{
    // Searches from the back, so the last of several equal keys wins. The same data pointer with
    // the same size settles a match without comparing characters.
    for (auto member = object_.rbegin(); member != object_.rend(); ++member) {
        const QString& name = member->key;
        if (name.size() == key.size() && (name.constData() == key.constData() || name == key))
            return &member->value;
    }
    return nullptr;
}

bool JSONFields::present(const QString& key, bool required)
{
    const JSONValue* found = find(key);
    // An explicit null counts as absent. That is an error for a required field and passes silently
    // for an optional one.
    if (!found || found->kind == JSONValue::Kind::null) {
        if (required)
            fail(key, !found ? QStringLiteral("is missing") : QStringLiteral("is null"));
        return false;
    }
    return true;
}

std::optional<QString> JSONFields::optionalString(const QString& key)
{
    if (!present(key, false))
        return std::nullopt;
    const JSONValue* value = find(key);
    // A wrong kind also returns nothing, as an absent field does; the recorded error is what tells
    // the two apart.
    if (value->kind != JSONValue::Kind::string) {
        fail(key, QStringLiteral("is not text"));
        return std::nullopt;
    }
    return value->string;
}
std::optional<platform::UUID> JSONFields::optionalUUID(const QString& key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    // Text that does not parse records an error, while an absent field has already returned
    // without one.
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
    // Gives an empty string on failure, which looks the same as a stored empty string, so the
    // caller has to check for an error before using the result.
    return present(key, true) ? optionalString(key).value_or(QString()) : QString();
}

platform::UUID JSONFields::requiredUUID(const QString& key)
{
    std::optional<platform::UUID> id;
    if (present(key, true))
        id = optionalUUID(key);
    return id ? *id : platform::UUID(); // a new id only on failure, when the record is dropped anyway
}

platform::Date JSONFields::requiredDate(const QString& key)
{
    // The fallback is a default Date that merely fills the return value; by then the missing, null
    // or malformed field has been recorded as an error.
    return present(key, true) ? optionalDate(key).value_or(platform::Date()) : platform::Date();
}

} // namespace velun
