#include "CorvaneUI/Files/Preview/PreviewFill.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <algorithm>

namespace corvane::ui {

PreviewFill::PreviewFill(const QTextDocument &source, QTextDocument &target, int firstChunk)
    : source_(source), target_(target), end_(source.characterCount() - 1),
      chunk_(std::max(256, firstChunk)) {
    target_.setUndoRedoEnabled(false);
    target_.clear();
    target_.setDefaultFont(source_.defaultFont());
    target_.setDocumentMargin(source_.documentMargin());
    target_.setDefaultTextOption(source_.defaultTextOption());
    target_.setIndentWidth(source_.indentWidth());
}

int PreviewFill::boundaryFrom(int position) const {
    if (position >= end_)
        return end_;
    QTextBlock block = source_.findBlock(position);
    if (block.position() < position)
        block = block.next();
    // A block inside a table is no place to cut: go on to the first block after it.
    while (block.isValid()) {
        QTextCursor at(block);
        if (at.currentFrame() == source_.rootFrame())
            return std::min(block.position(), end_);
        const QTextFrame *frame = at.currentFrame();
        while (frame->parentFrame() != source_.rootFrame())
            frame = frame->parentFrame();
        block = source_.findBlock(frame->lastPosition() + 1);
    }
    return end_;
}

void PreviewFill::copy(int to) {
    const int from = filled_;
    QTextCursor range(const_cast<QTextDocument *>(&source_));
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    const QTextDocumentFragment slice(range);
    QTextCursor end(&target_);
    end.movePosition(QTextCursor::End);
    end.insertFragment(slice);
    // The slice's first block went into the target's last, empty block, which kept its own
    // formats.
    const QTextBlock first = source_.findBlock(from);
    QTextCursor again(&target_);
    again.setPosition(from);
    if (again.blockFormat() != first.blockFormat())
        again.setBlockFormat(first.blockFormat());
    if (again.blockCharFormat() != first.charFormat())
        again.setBlockCharFormat(first.charFormat());
    filled_ = to;
}

bool PreviewFill::step(Clock::duration budget) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        const Clock::time_point sliceStart = Clock::now();
        int to = boundaryFrom(filled_ + chunk_);
        if (to <= filled_)
            to = end_;
        const int size = to - filled_;
        copy(to);
        const Clock::time_point now = Clock::now();
        const auto took = now - sliceStart;
        // Aim a slice at a quarter of the budget, so that the last one seldom overruns it.
        const auto aim = budget / 4;
        if (took > aim)
            chunk_ = std::max(256, chunk_ / 2);
        else if (took < aim / 2 && size >= chunk_)
            chunk_ = std::min(1 << 20, chunk_ * 2);
        // A slice that took longer than aimed at may well be followed by another such.
        if (now - start >= budget - std::max<Clock::duration>(aim, took))
            break;
    }
    return done();
}

void PreviewFill::finish() {
    if (!done())
        copy(end_);
}

} // namespace corvane::ui
