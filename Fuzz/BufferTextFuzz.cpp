// The editor buffer's text: the bytes of a file opened in the editor, decoded, put into a
// document and taken out again with nothing edited, must come back byte for byte whenever the
// buffer accepts the text for editing. The whole file is the input.
#include "CorvaneCore/Files/TextFile.h"
#include "CorvaneUI/Files/Buffers/BufferText.h"
#include "FuzzInput.h"

#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "buffer text: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const Bytes bytes = input.bytes();
    const core::TextFile file = core::TextFile::decode(bytes);
    // A text the buffer does not edit opens read-only and is never written back.
    if (!file.format.isEditable() || !ui::BufferText::canHold(file.text))
        return 0;
    QTextDocument document;
    ui::BufferText::load(document, file.text);
    const std::optional<Bytes> out =
        core::TextFile::encode(ui::BufferText::text(document), file.format);
    if (!out || *out != bytes)
        fail("the text taken out is not the bytes read");
    // Offsets into the document are counted from the text alone, without loading it.
    const QString positions = ui::BufferText::positionsText(document);
    if (positions != ui::BufferText::positionsText(file.text))
        fail("the text's positions differ from the document's");
    if (ui::BufferText::length(file.text) != positions.size() ||
        ui::BufferText::lineCount(file.text) != document.blockCount())
        fail("the text's length or line count differs from the document's");
    return 0;
}
