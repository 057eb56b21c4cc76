// Wiki links both ways on any text: stored text comes back unchanged through its shown form, and
// shown text given an id for each link comes back with every id.
#include "FuzzSupport.h"

#include "MarkdownEngine/WikiLinkService.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using namespace md::WikiLinkService;

namespace {

/// An id the stored form can hold: not empty, no "]" and no line break.
QString writableID(FuzzedDataProvider& input)
{
    const std::string bytes = input.ConsumeRandomLengthString(12);
    QString id = fuzzing::textFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    id.remove(u']');
    id.remove(u'\r');
    id.remove(u'\n');
    return id.isEmpty() ? QStringLiteral("id") : id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    const QString text = fuzzing::textFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    // Stored -> shown -> stored is the identity, and every shown link's id is the one it had.
    const Conversion shown = displayText(text);
    FUZZ_CHECK(storageText(shown.text, nullptr, shown.metadata).text == text, text);
    for (const platform::Range link : wikiLinkRanges(shown.text))
        FUZZ_CHECK(link.location >= 0 && link.end() <= shown.text.size(), text);

    // Shown text without bars, an id for each of its links: stored and shown again, each link
    // keeps its id.
    QString plain = text;
    plain.remove(u'|');
    Metadata ids;
    for (const platform::Range link : wikiLinkRanges(plain))
        ids.insert(RangeKey{link.location, link.length}, LinkMetadata{writableID(input), {}});
    const Conversion stored = storageText(plain, nullptr, ids);
    const Conversion back = displayText(stored.text);
    FUZZ_CHECK(back.text == plain, plain);
    for (auto entry = ids.constBegin(); entry != ids.constEnd(); ++entry)
        FUZZ_CHECK(back.metadata.value(entry.key()).id == entry.value().id, plain + QStringLiteral("  ->  ") + stored.text);
    return 0;
}
