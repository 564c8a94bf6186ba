// Switching a tab between its Markdown source and its preview, keeping the reader's line.
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/MarkdownHighlighter.h"
#include "CorvaneCore/Files/MarkdownPreview.h"

#include "model/Url.h"

#include <QDir>

#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace {

using core::MarkdownPreview;

// The document holds one U+2029 per line break, so its offsets are the ones the lines count.
std::vector<std::int64_t> documentLineStarts(const QTextDocument &document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return MarkdownPreview::lineStarts(std::u16string_view(
        reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size())));
}

std::string trimmedLink(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowerScheme(std::string_view link) {
    std::string scheme(link.substr(0, link.find(':')));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string decodedOrKept(const std::string &text) {
    const QByteArray raw = QByteArray::fromStdString(text);
    // An escape that is no escape leaves the text as written.
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (raw[i] == '%' &&
            (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
             !std::isxdigit(static_cast<unsigned char>(raw[i + 2]))))
            return text;
    return QByteArray::fromPercentEncoding(raw).toStdString();
}

} // namespace

std::optional<std::pair<std::string, std::optional<std::string>>>
WorkspaceFiles::previewLinkPath(std::string_view link) {
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.scheme().toLower() != "file")
            return std::nullopt;
        std::optional<std::string> fragment;
        if (url.hasFragment())
            fragment = url.fragment(QUrl::FullyDecoded).toStdString();
        return std::pair{url.path(QUrl::FullyDecoded).toStdString(), fragment};
    }
    std::optional<std::string> fragment;
    std::string path = text;
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) {
        fragment = path.substr(hash + 1);
        path.resize(hash);
    }
    if (const std::size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    return std::pair{decodedOrKept(path), fragment};
}

std::optional<std::string> WorkspaceFiles::openPreviewLink(const std::string &link,
                                                           const EditorBuffer &buffer) {
    projectLookup().cancel();
    const std::string text = trimmedLink(link);
    if (core::FileLink::isURL(text)) {
        const std::string scheme = lowerScheme(text);
        if (scheme == "http" || scheme == "https" || scheme == "mailto") {
            if (const auto url = Url::parse(text);
                url && go(Destination{Destination::Browser{*url}}, std::nullopt))
                return std::nullopt;
            ring();
            return std::nullopt;
        }
    }
    const auto split = previewLinkPath(text);
    if (!split) {
        ring();
        return std::nullopt;
    }
    const auto &[path, fragment] = *split;
    if (path.empty()) {
        // On another computer a link to nothing but a fragment stays in the preview.
        if (!buffer.machine())
            ring();
        return buffer.machine() ? fragment : std::nullopt;
    }
    if (buffer.machine()) {
        // Following links into another computer's files is left to the terminal's links.
        ring();
        return std::nullopt;
    }
    const std::filesystem::path previewed = buffer.resolvedURL();
    const std::filesystem::path folder = previewed.parent_path();
    const std::filesystem::path home = QDir::homePath().toStdString();
    if (const auto parsed = core::FileLink::parse(path))
        if (const auto url = parsed->url(folder, home);
            url && (url->lexically_normal() == previewed.lexically_normal() ||
                    url->lexically_normal() == buffer.url().lexically_normal()))
            return fragment;
    detach(followPreviewLink(QPointer<WorkspaceFiles>(this), projectLookup().begin(), path, folder),
           "following a preview link");
    return std::nullopt;
}

// What the link names is decided off the main thread: it looks at the file.
QCoro::Task<> WorkspaceFiles::followPreviewLink(QPointer<WorkspaceFiles> self, Token token,
                                                std::string path, std::filesystem::path folder) {
    if (!self || !self->background_)
        co_return;
    const std::optional<std::filesystem::path> project = self->root_->url();
    const std::filesystem::path home = QDir::homePath().toStdString();
    core::FileLink::LocalFacts facts;
    facts.handler = self->fileHandler;
    Destination destination{Destination::Unhandled{}};
    try {
        // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
        auto deciding = [path, folder, project, home, facts] {
            return core::FileLink::destination(path, folder, project, home, facts);
        };
        destination = co_await offMain(*self->background_, std::move(deciding));
    } catch (const std::exception &) {
        destination = Destination{Destination::Unhandled{}};
    }
    if (!self || !token.alive())
        co_return;
    if (!self->go(destination, std::nullopt))
        self->ring();
}

bool WorkspaceFiles::canPreview() const {
    const Editor *front = frontEditor();
    if (!front)
        return false;
    if (const EditorBuffer *buffer = front->buffer())
        return buffer->isMarkdown();
    if (front->isLoading())
        return core::MarkdownHighlighter::isMarkdown(front->url);
    return false;
}

bool WorkspaceFiles::showsPreview() const {
    const Editor *front = frontEditor();
    return front && canPreview() && front->showsPreview;
}

void WorkspaceFiles::togglePreview() {
    if (!canPreview())
        return;
    const std::optional<FileKey> group = root_->key();
    const Editor *front = frontEditor();
    if (!group || !front)
        return;
    setPreview(!front->showsPreview, front->id, *group);
}

void WorkspaceFiles::setPreview(bool show, Uuid tab, const FileKey &group) {
    auto found = editors_.find(group);
    if (found == editors_.end())
        return;
    const Editor *editor = found->second.find(tab);
    if (!editor || editor->showsPreview == show)
        return;
    const bool inFront = root_->key() == group && found->second.selected == tab;
    const bool hadKeyboard = inFront && editorHoldsKeyboard();
    if (show) {
        if (const auto line = sourceTopLine(*editor))
            previewStarts[tab] = *line;
        else
            previewStarts.erase(tab);
        previewScrolls.erase(tab);
        finders_->setGoToLineVisible(false);
    } else {
        const auto scrolled = previewScrolls.find(tab);
        if (scrolled != previewScrolls.end()) {
            const int line = scrolled->second;
            previewScrolls.erase(scrolled);
            if (const EditorBuffer *buffer = editor->buffer())
                returnSource(tab, *buffer, line);
        }
    }
    editGroup(group, [&](Tabs &tabs) { tabs.find(tab)->showsPreview = show; });
    if (hadKeyboard)
        setWantsEditorFocus(true);
    stateChanged();
}

std::optional<int> WorkspaceFiles::sourceTopLine(const Editor &tab) const {
    const EditorBuffer *buffer = tab.buffer();
    if (!buffer)
        return std::nullopt;
    std::optional<std::int64_t> top = pageTop ? pageTop(tab.id) : std::nullopt;
    if (!top) {
        const auto kept = places.find(tab.id);
        if (kept == places.end())
            return std::nullopt;
        top = kept->second.top;
    }
    return static_cast<int>(MarkdownPreview::line(*top, documentLineStarts(buffer->document())));
}

void WorkspaceFiles::returnSource(Uuid tab, const EditorBuffer &buffer, int line) {
    const std::int64_t start = MarkdownPreview::offset(line, documentLineStarts(buffer.document()));
    const EditorPlace place{{start, 0}, start};
    if (!placePage || !placePage(tab, place))
        places[tab] = place;
}

std::optional<int> WorkspaceFiles::previewStart(const Uuid &tab) const {
    if (const auto scrolled = previewScrolls.find(tab); scrolled != previewScrolls.end())
        return scrolled->second;
    if (const auto start = previewStarts.find(tab); start != previewStarts.end())
        return start->second;
    return std::nullopt;
}

void WorkspaceFiles::previewScrolled(int line, const Uuid &tab) {
    if (key(tab))
        previewScrolls[tab] = line;
}

} // namespace corvane::ui
