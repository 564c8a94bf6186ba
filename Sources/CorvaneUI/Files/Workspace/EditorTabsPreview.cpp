// Switching a tab between its Markdown source and its preview, keeping the reader's line, and the
// places of the tabs' pages.
#include "CorvaneUI/Files/Workspace/EditorTabs.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"

#include "CorvaneCore/Files/MarkdownHighlighter.h"
#include "CorvaneCore/Files/MarkdownPreview.h"

#include <QTextDocument>

namespace corvane::ui {

namespace {

using core::MarkdownPreview;

// The document holds one U+2029 per line break, so its offsets are the ones the lines count.
std::vector<std::int64_t> documentLineStarts(const QTextDocument &document) {
    // One UTF-16 unit replaces one, so an offset into this text is still a position in the
    // document. The view handed on points into the local string and serves for this call alone.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return MarkdownPreview::lineStarts(std::u16string_view(
        reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())));
}

} // namespace

void EditorTabs::remember(Uuid tab, const EditorPlace &place) {
    places[tab] = place;
}

// None means the page was never let go with a place or sent to one; a place at the very top is
// still a value.
std::optional<EditorPlace> EditorTabs::place(const Uuid &tab) const {
    auto found = places.find(tab);
    if (found == places.end())
        return std::nullopt;
    return found->second;
}

bool EditorTabs::canPreview() const {
    const Editor *front = frontEditor();
    if (!front)
        return false;
    // A loaded buffer decides alone; the name counts only while the file is loading. A tab that is
    // neither, such as a failed one, has no preview.
    if (const EditorBuffer *buffer = front->buffer())
        return buffer->isMarkdown();
    if (front->isLoading())
        return core::MarkdownHighlighter::isMarkdown(front->url);
    return false;
}

bool EditorTabs::showsPreview() const {
    const Editor *front = frontEditor();
    return front && canPreview() && front->showsPreview;
}

void EditorTabs::togglePreview() {
    if (!canPreview())
        return;
    const std::optional<FileKey> group = root_.key();
    const Editor *front = frontEditor();
    if (!group || !front)
        return;
    setPreview(!front->showsPreview, front->id, *group);
}

// Takes the group explicitly and returns early when nothing changes, so a repeated request neither
// disturbs the kept lines nor reports a new state.
void EditorTabs::setPreview(bool show, Uuid tab, const FileKey &group) {
    auto found = editors_.find(group);
    if (found == editors_.end())
        return;
    const Editor *editor = found->second.find(tab);
    if (!editor || editor->showsPreview == show)
        return;
    // Read before the group is edited, because the edit notifies the views and the keyboard may
    // have left the editor by then.
    const bool inFront = root_.key() == group && found->second.selected == tab;
    const bool hadKeyboard = inFront && editorHoldsKeyboard();
    if (show) {
        // The top line has to be taken while the source page is still shown. Without one, an older
        // start is erased, or the preview would open at a line from an earlier switch.
        if (const auto line = sourceTopLine(*editor))
            previewStarts[tab] = *line;
        else
            previewStarts.erase(tab);
        // previewStart prefers a scrolled line to a start, so an old one would hide the start just
        // noted.
        previewScrolls.erase(tab);
        finders_.setGoToLineVisible(false);
    } else {
        // Without a scroll report the reader never moved in the preview, and the source keeps the
        // place it had.
        const auto scrolled = previewScrolls.find(tab);
        if (scrolled != previewScrolls.end()) {
            // Copied first, since erasing invalidates the iterator.
            const int line = scrolled->second;
            previewScrolls.erase(scrolled);
            if (const EditorBuffer *buffer = editor->buffer())
                returnSource(tab, *buffer, line);
        }
    }
    editGroup(group, [&](Tabs &tabs) { tabs.find(tab)->showsPreview = show; });
    if (hadKeyboard)
        wantEditorFocus(true);
    stateChanged();
}

std::optional<int> EditorTabs::sourceTopLine(const Editor &tab) const {
    const EditorBuffer *buffer = tab.buffer();
    if (!buffer)
        return std::nullopt;
    // The live page wins over the remembered place, which may date from an earlier time the page
    // was let go.
    std::optional<std::int64_t> top = pageTop ? pageTop(tab.id) : std::nullopt;
    if (!top) {
        const auto kept = places.find(tab.id);
        if (kept == places.end())
            return std::nullopt;
        top = kept->second.top;
    }
    return static_cast<int>(MarkdownPreview::line(*top, documentLineStarts(buffer->document())));
}

// The reverse of sourceTopLine: line to offset. The place is stored only when no live page took
// it.
void EditorTabs::returnSource(Uuid tab, const EditorBuffer &buffer, int line) {
    const std::int64_t start = MarkdownPreview::offset(line, documentLineStarts(buffer.document()));
    const EditorPlace place{{start, 0}, start};
    if (!placePage || !placePage(tab, place))
        places[tab] = place;
}

std::optional<int> EditorTabs::previewStart(const Uuid &tab) const {
    if (const auto scrolled = previewScrolls.find(tab); scrolled != previewScrolls.end())
        return scrolled->second;
    if (const auto start = previewStarts.find(tab); start != previewStarts.end())
        return start->second;
    return std::nullopt;
}

void EditorTabs::previewScrolled(int line, const Uuid &tab) {
    // A report can arrive after its tab has closed; without this check it would leave an entry for
    // a tab in no group.
    if (key(tab))
        previewScrolls[tab] = line;
}

} // namespace corvane::ui
