// The Markdown preview: a file's text parsed by cmark-gfm and laid out as the preview's rich
// text. Any text gives a preview; the document names no picture but those the build added to it
// as its own resources (so it never loads a file or a web address), and its line marks stay in
// order. Every other image source is given a picture, so both the pictures and the labels of
// pictures not loaded are built. The whole file is the text.
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"
#include "FuzzInput.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace corvane;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "markdown preview: %s\n", what);
    std::abort();
}

// Fonts and layout need the interface's application; no screen is used. Never destroyed at
// exit: Qt's own globals may be gone by then, and libFuzzer ends the process with exit(). The
// corpus runner ends it through the teardown instead, so that leak checks see no Qt caches.
QGuiApplication *application = nullptr;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_markdown_preview";
    static char *argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = new QGuiApplication(argc, argv);
    }
}

void checkPictures(const ui::MarkdownPreviewText::Output &out) {
    const QString scheme = QString::fromLatin1(ui::MarkdownPreviewText::imageScheme) + ":";
    for (const auto &[name, picture] : out.resources)
        if (!name.startsWith(scheme) || picture.isNull())
            fail("a resource that the build did not make");
    for (QTextBlock block = out.document->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat() && !out.resources.contains(format.toImageFormat().name()))
                fail("the document names a picture outside its resources");
        }
}

} // namespace

extern "C" void corvaneFuzzTeardown() {
    delete std::exchange(application, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ensureApplication();
    const fuzz::FuzzInput input(data, size);
    const core::MarkdownPreview preview(input.text());
    ui::MarkdownPreviewText text;
    text.width = 400;
    bool given = false;
    for (const std::string &source : preview.imageSources()) {
        if (given)
            text.images.emplace(source, QImage(2, 2, QImage::Format_RGB32));
        given = !given;
    }
    const ui::MarkdownPreviewText::Output out = text.build(preview);
    if (!out.document)
        fail("no document");
    checkPictures(out);
    for (std::size_t at = 1; at < out.marks.size(); ++at)
        if (out.marks[at].location <= out.marks[at - 1].location)
            fail("the line marks are out of order");
    // Laid out as the view shows it, at another width too.
    out.document->setTextWidth(text.width);
    (void)out.document->size();
    return 0;
}
