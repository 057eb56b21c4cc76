// Pasting into a hosted editor: what each kind of pasteboard contents inserts, or that it falls
// through to the next way of pasting; the paste validation and the pasteboard image queries.

#include "EditorHostSupport.h"

#include "MarkdownEngine/PasteboardImageReader.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Pasteboard;
namespace PasteboardType = platform::PasteboardType;
using platform::Range;

namespace {

// Puts a file into the test's temporary directory and returns its path. A failed write is recorded
// with ADD_FAILURE, which does not stop the test, so the path comes back either way. The QFile is
// closed when it goes out of scope, so the buffered bytes are on disk before the caller uses the
// path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// File URLs alone, without the paths as plain text beside them.
void putFileURLs(Pasteboard &board, const QStringList &paths)
{
    QByteArray list;
    // Each URL is percent-encoded and ends with CR LF, the last one too, as in a URI list.
    for (const QString &path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    board.setData(list, PasteboardType::fileURL);
}

// Encodes a plain red picture in memory. The fill is needed because a QImage made from a size and
// format starts with undefined pixels.
QByteArray encodedImage(const char *format, QSize size = QSize(3, 2))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Plays the host's image hook. It answers with fixed Markdown only when the reader finds an image
// on the pasteboard; otherwise it returns nullopt, which must let the paste go on to the next way.
std::optional<QString> markdownForImage(Pasteboard &board)
{
    if (!md::PasteboardImageReader::imagePNGData(board))
        return std::nullopt;
    return QStringLiteral("![](pasted.png)");
}

} // namespace

TEST(PasteHandling, PasteboardContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The upper-case extension checks that case does not matter. The contents are tidied like
    // pasted text: the four line feeds shrink to two and the final one is trimmed, giving "#
    // Title\n\nbody".
    const QString noteFile = writeFile(dir, QStringLiteral("note.MD"), "# Title\n\n\n\nbody\n");
    const QString richFile = writeFile(dir, QStringLiteral("note.rtf"), "{\\rtf1 x}");
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so an editor that tried to read this one would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.md"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(50LL * 1024 * 1024)); // sparse: no disk used
    }
    // A directory named like a Markdown file: the extension alone must not make it count as a text
    // file.
    const QString folder = dir.filePath(QStringLiteral("folder.md"));
    ASSERT_TRUE(QDir().mkdir(folder));

    QString unclosedLarge = QStringLiteral("<table>");
    // Each pass adds 12 characters to the 7 of the opening tag, so 873,813 passes end at
    // 10,485,763, just past 10 MiB.
    while (unclosedLarge.size() < 10 * 1024 * 1024)
        unclosedLarge += QStringLiteral("<tr><td>cell");
    // Under the size limit, but the row pattern's lazy scan is quadratic without closing tags.
    QString unclosedSlow = QStringLiteral("<table>");
    // At 9 characters a pass this makes about 170,000 row starts, and from each of them a search
    // for the closing tag can run to the end of the text.
    while (unclosedSlow.size() < 1500 * 1024)
        unclosedSlow += QStringLiteral("<tr><td>x");

    using Fill = std::function<void(Pasteboard &)>;
    // The fill functions capture by value because they are stored in the case table and run long
    // after the arguments of these helpers are gone.
    const auto plain = [](QString text) { return Fill([text](Pasteboard &b) { b.setString(text); }); };
    const auto plainAndHTML = [](QString text, QString html) {
        return Fill([text, html](Pasteboard &b) {
            // A null string means no plain text at all, so such a case offers HTML alone. An empty
            // string that is not null would still be put on the pasteboard.
            if (!text.isNull())
                b.setString(text);
            b.setString(html, PasteboardType::html);
        });
    };
    const auto files = [](QStringList paths) { return Fill([paths](Pasteboard &b) { putFileURLs(b, paths); }); };
    const Fill png = [](Pasteboard &b) { b.setData(encodedImage("PNG"), PasteboardType::png); };

    // One paste: the document and selection before it, what fills the pasteboard, and the whole
    // document expected afterwards. The hook flag comes last with a default, so that rows without
    // a hook can leave it out.
    struct Case {
        const char *name;
        QString text;
        Range selection;
        Fill fill;
        QString expected;
        bool imageHook = false;
    };
    // Expected values are whole documents, so they also show where the paste landed. In the table
    // with references the second row has three cells, so the header gets an empty third one.
    // References are decoded once: "&amp;lt;" becomes "&lt;" and not "<", while "&copy;" stays as
    // written. For a quote, "one\ntwo" pasted at 3 in "> a" gives "> aone\n> two": the first line
    // joins the existing one and only the second needs the prefix.
    const std::vector<Case> cases = {
        {"plain text", "ab", Range(1, 0), plain("hello"), "ahellob"},
        {"plain text replaces the selection", "abc", Range(1, 1), plain("X"), "aXc"},
        {"bullet characters become list markers", "", Range(0, 0), plain("• one\n  ‣ two\n\t◦ three\n·  four"),
         "- one\n  - two\n\t- three\n- four"},
        {"blank-line runs shrink and the ends are trimmed", "", Range(0, 0), plain("\n\na\n\n\n\n\nb\n\n"), "a\n\nb"},
        {"text with a bar wins over the HTML table", "", Range(0, 0),
         plainAndHTML("a | b", "<table><tr><td>t</td></tr></table>"), "a | b"},
        {"text with a tab wins over the HTML table", "", Range(0, 0),
         plainAndHTML("a\tb", "<table><tr><td>t</td></tr></table>"), "a\tb"},
        {"HTML table with references, padded to the widest row", "", Range(0, 0),
         plainAndHTML("A B", "<table><tr><th>A &amp;lt; B</th><th>x&nbsp;y</th></tr>"
                             "<tr><td>1</td><td>&lt;2&gt;</td><td>&quot;3&#39;&apos;&copy;</td></tr></table>"),
         "| A &lt; B | x y |  |\n|---|---|---|\n| 1 | <2> | \"3''&copy; |"},
        {"nested tags, bars and line breaks in cells", "", Range(0, 0),
         plainAndHTML(QString(), "<TABLE class=t><TR><TD><b>bold</b> <i>it</i></TD><TD>a|b</TD></TR>"
                                 "<tr><td>line\nbreak</td><td><span><a href='x'>link</a></span></td></tr></TABLE>"),
         "| bold it | a\\|b |\n|---|---|\n| line break | link |"},
        {"a table is inserted as it comes, without a quote prefix", "> q", Range(3, 0),
         plainAndHTML(QString(), "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>"), "> q| a |\n|---|\n| b |"},
        {"malformed HTML falls through to the text", "", Range(0, 0),
         plainAndHTML("fallback", "<table><tr><td>open"), "fallback"},
        // The platform's own HTML-to-text conversion starts the paragraph on a line of its own.
        {"a table without rows falls through to the platform", "", Range(0, 0),
         plainAndHTML(QString(), "<table><p>hi</p></table>"), "\nhi"},
        {"10 MB of HTML without closing tags is not searched", "", Range(0, 0), plainAndHTML("x", unclosedLarge), "x"},
        {"a table search out of time falls through", "", Range(0, 0), plainAndHTML("y", unclosedSlow), "y"},
        {"a copied text file pastes its contents", "", Range(0, 0), files({noteFile}), "# Title\n\nbody"},
        {"the first readable text file wins", "", Range(0, 0), files({richFile, folder, noteFile}), "# Title\n\nbody"},
        {"an rtf file is not read", "ab", Range(2, 0), files({richFile}), "ab"},
        {"a FIFO is not read", "ab", Range(2, 0), files({fifo}), "ab"},
        {"a 50 MB file is not read", "ab", Range(2, 0), files({huge}), "ab"},
        {"a folder is not read", "ab", Range(2, 0), files({folder}), "ab"},
        {"the host's image Markdown in mid-line gets a line of its own", "abcd", Range(2, 0), png,
         "ab\n![](pasted.png)\ncd", true},
        {"on an empty line it needs no line feeds", "a\n\nb", Range(2, 0), png, "a\n![](pasted.png)\nb", true},
        {"an image without a host hook falls through", "ab", Range(1, 0), png, "ab"},
        {"the hook answering nothing passes the paste on", "a", Range(1, 0), plain("text"), "atext", true},
        {"a multi-line paste continues the quote", "> a", Range(3, 0), plain("one\ntwo"), "> aone\n> two"},
        {"an empty pasteboard inserts nothing", "ab", Range(1, 0), Fill([](Pasteboard &) {}), "ab"},
    };
    // The general pasteboard is shared by the tests in this process, so it is emptied before each
    // case and once more at the end; otherwise a leftover type could decide the next paste.
    Pasteboard &board = Pasteboard::general();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case keeps text, selection and hook from carrying over.
        Host host(c.text);
        if (c.imageHook)
            host.view().onPasteImage = markdownForImage;
        host.select(c.selection.location, c.selection.length);
        board.clearContents();
        c.fill(board);
        host.view().paste(nullptr);
        EXPECT_EQ(host.view().string(), c.expected);
        // The view is checked right after the paste, the host's own text only after the pending
        // turns have run. Comparing both catches an edit that shows in the view but does not reach
        // the host.
        nextTurns();
        EXPECT_EQ(host.text.value(), c.expected);
    }
    board.clearContents();
}

TEST(PasteHandling, ReadOnlyEditorPastesLikeThePlatform)
{
    Host host(QStringLiteral("ab"));
    host.view().setEditable(false);
    // ADD_FAILURE works here where a fatal assertion would not: those return without a value, and
    // this function must return one.
    host.view().onPasteImage = [](Pasteboard &) -> std::optional<QString> {
        ADD_FAILURE() << "the hook is not asked in a read-only editor";
        return std::nullopt;
    };
    Pasteboard::general().clearContents();
    // With text ready to paste, an unchanged "ab" shows that the editor refused it, not that there
    // was nothing to insert.
    Pasteboard::general().setString(QStringLiteral("x"));
    host.view().paste(nullptr);
    EXPECT_EQ(host.view().string(), QStringLiteral("ab"));
    Pasteboard::general().clearContents();
}

TEST(PasteHandling, ValidationAndTextFileChecks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = writeFile(dir, QStringLiteral("a.txt"), "text");
    const QString fifo = dir.filePath(QStringLiteral("p.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. Taking it from the
        // constant keeps the case right if the limit changes.
        ASSERT_TRUE(file.resize(md::NativeTextView::maxPastedFileSize + 1));
    }
    Pasteboard &board = Pasteboard::general();
    struct Case {
        const char *name;
        QStringList paths;
        bool pastable;
    };
    for (const Case &c : std::vector<Case>{{"a small text file", {small}, true},
                                           {"a FIFO", {fifo}, false},
                                           {"a file past the size limit", {big}, false},
                                           {"a missing file", {dir.filePath("gone.md")}, false},
                                           {"one good file among others", {fifo, big, small}, true}}) {
        SCOPED_TRACE(c.name);
        board.clearContents();
        putFileURLs(board, c.paths);
        // The check and the actual read must agree. If only the check said yes, Paste would be
        // offered for a file that then yields no text.
        EXPECT_EQ(md::NativeTextView::hasPastableTextFile(board), c.pastable);
        EXPECT_EQ(md::NativeTextView::textFileContents(board).has_value(), c.pastable);
    }

    // Image data alone is something only the editor's paste understands.
    Host host(QStringLiteral("ab"));
    platform::MenuItem pasteItem(QStringLiteral("Paste"), QStringLiteral("paste:"));
    board.clearContents();
    board.setData(encodedImage("PNG"), PasteboardType::png);
    EXPECT_TRUE(host.view().validateUserInterfaceItem(pasteItem));
    board.clearContents();
    // The same item is asked three times with only the pasteboard changed. The refusal for an
    // empty one proves that the answers before and after it come from the contents.
    EXPECT_FALSE(host.view().validateUserInterfaceItem(pasteItem));
    board.setString(QStringLiteral("x"));
    EXPECT_TRUE(host.view().validateUserInterfaceItem(pasteItem));
    board.clearContents();
}

TEST(PasteHandling, PasteboardImageReader)
{
    Pasteboard &board = Pasteboard::general();
    namespace Reader = md::PasteboardImageReader;

    board.clearContents();
    board.setString(QStringLiteral("only text"));
    EXPECT_FALSE(Reader::hasImage(board));
    EXPECT_FALSE(Reader::imagePNGData(board));

    const QByteArray png = encodedImage("PNG");
    board.clearContents();
    board.setData(png, PasteboardType::png);
    // Comparing the bytes, not just the picture, shows that PNG data is not encoded again.
    EXPECT_EQ(Reader::imagePNGData(board), png) << "PNG data is given as it is";
    EXPECT_TRUE(Reader::hasImage(board));

    // Any other image type Qt decodes comes back as PNG of the same picture.
    board.clearContents();
    // The size differs from the helper's default of 3 by 2, so finding 5 by 4 after the conversion
    // ties the result to this picture. JPEG is lossy, so pixels are not compared.
    board.setData(encodedImage("JPEG", QSize(5, 4)), QStringLiteral("image/jpeg"));
    const std::optional<QByteArray> converted = Reader::imagePNGData(board);
    ASSERT_TRUE(converted);
    const std::optional<QImage> decoded = platform::decodeImage(*converted);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(5, 4));
    EXPECT_TRUE(converted->startsWith("\x89PNG"));

    board.clearContents();
    // A type name that begins like an image type is not enough: data that cannot be decoded gives
    // no PNG.
    board.setData("not an image", QStringLiteral("image/png+broken"));
    EXPECT_FALSE(Reader::imagePNGData(board));

    board.clearContents();
    // The test creates none of these files, so the choice rests on the names. The text file is
    // skipped, and "Shot.PNG" comes before "b.jpg", whatever the case of its extension.
    putFileURLs(board, {QStringLiteral("/tmp/notes.txt"), QStringLiteral("/tmp/Shot.PNG"), QStringLiteral("/tmp/b.jpg")});
    ASSERT_TRUE(Reader::imageFileURL(board));
    EXPECT_EQ(Reader::imageFileURL(board)->toLocalFile(), QStringLiteral("/tmp/Shot.PNG"));
    board.clearContents();
    putFileURLs(board, {QStringLiteral("/tmp/notes.txt")});
    EXPECT_FALSE(Reader::imageFileURL(board));

    // A null image gives no value at all, not an empty byte array.
    EXPECT_FALSE(Reader::pngData(QImage()));
    for (const char *extension : {"png", "JPG", "gif", "webp", "heic"})
        EXPECT_TRUE(platform::isImageFileExtension(QString::fromLatin1(extension))) << extension;
    // The empty string stands for a file without an extension. Qt itself knows XPM as an image
    // format, yet it is not accepted here.
    for (const char *extension : {"txt", "md", "", "xpm"})
        EXPECT_FALSE(platform::isImageFileExtension(QString::fromLatin1(extension))) << extension;
    board.clearContents();
}
