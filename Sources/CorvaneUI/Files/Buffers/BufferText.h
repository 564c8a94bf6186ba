#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace corvane::ui {

// The one way a file's text goes into a buffer's document and comes back out, byte for byte.
//
// A QTextDocument holds lines as blocks: setPlainText makes CR, CRLF, LF and U+2029 the same
// block break, and toPlainText turns U+00A0 into a space and U+2028 into LF. So the text goes in
// one line per block, each block remembering the terminator its line had when it was not LF, and
// comes out from the blocks' raw text (QTextBlock::text, as toRawText) with those terminators
// put back. A break the user types has none and is written as LF (a CRLF file's text holds LF
// breaks here as TextFile keeps them, and is written back in CRLF by TextFile::encode).
//
// Offsets into the document (spans, selections, places) are UTF-16 positions over the blocks'
// raw text, one position per break whatever its terminator: `positionsText` is that text.
namespace BufferText {

// Whether the document can hold the text unchanged: QTextDocument also breaks blocks at
// U+FDD0 and U+FDD1, its frame marks, so a text holding one would not come back as it went in.
bool canHold(std::string_view text);
// Replaces the document's content (UTF-8) with the text, clearing its undo history.
void load(QTextDocument &document, std::string_view text);
// Sets the blocks' terminators from the text's lines, for a document whose blocks already hold
// those lines (after an edit that replaced the differing middle).
void markTerminators(QTextDocument &document, std::string_view text);
// The document's text with each line's own terminator, in UTF-8.
std::string text(const QTextDocument &document);
// The document's raw text with every block break as LF, in UTF-16: what offsets count.
QString positionsText(const QTextDocument &document);
// The same for a UTF-8 text as a file gives it: every terminator one LF.
QString positionsText(std::string_view text);
// A UTF-8 text as the document's toRawText would give it once loaded: breaks as U+2029.
QString rawText(std::string_view text);
// The start of the text that holds its first `count` lines, without the last one's terminator.
std::string_view firstLines(std::string_view text, int count);
// The text's length in document positions (UTF-16 units, one per break), from a valid UTF-8
// text without making the UTF-16 one.
qsizetype length(std::string_view text);
// Where U+2028 and U+0085 stand in a text (of the document's) that starts at `offset`, in
// order: breaks inside a block, which the views number as lines of their own.
std::vector<int> innerBreaks(QStringView text, int offset);
// How many lines (document blocks) the text makes: one more than its breaks (LF, CRLF, a lone
// CR, U+2029).
qsizetype lineCount(std::string_view text);

} // namespace BufferText
} // namespace corvane::ui
