/*
 * Lays out and paints a banner's symbol, words and buttons, choosing its form from the width it is
 * given. The outer view shows or hides itself and passes the banner to an inner widget, which
 * rebuilds its buttons and works out every position in one function, arrange. The height for a
 * width, the size hints and the real placing all read that one result, so the height asked of the
 * layout matches where the children go. A press travels back through a stored callback to
 * onAction.
 */
#include "CorvaneUI/Views/Files/EditorBannerView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/Divider.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace corvane::ui {

namespace {

constexpr int bannerSidePadding = 10;
constexpr int bannerEndPadding = 6;
constexpr int bannerGap = 8;
constexpr int bannerRowGap = 6;
constexpr int bannerSymbolSide = 16;
// The least width the words keep beside the symbol in a narrow pane.
constexpr int bannerLeastWords = 80;

} // namespace

// The words and buttons on the bar's fill, placed by hand in the form that fits: a wrapped label
// in a box layout is given one guess of its height, not the height of the lines it wraps to.
class EditorBannerView::Body : public QWidget {
public:
    Body() : symbol_(new QLabel(this)), text_(new QLabel(this)) {
        text_->setWordWrap(true);
        text_->setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height depends on the width through wrapping, so the enclosing layout has to ask
        // again through heightForWidth whenever the width changes.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void present(const EditorBannerPresentation::Banner &banner,
                 const std::function<void(EditorBannerPresentation::Action)> &act) {
        const QColor tint = banner.tint == EditorBannerPresentation::Tint::orange
                                ? resolve(IndicatorColor::orange, palette())
                                : Colors::secondaryText(palette());
        symbol_->setPixmap(Icons::tinted(banner.symbol, bannerSymbolSide, tint));
        symbol_->setFixedSize(bannerSymbolSide, bannerSymbolSide);
        text_->setText(toQString(banner.text));
        // Let go of on a later turn: a press may be what brought the new banner.
        for (QPushButton *button : buttons_) {
            // Hidden at once, because deletion waits for the event loop and the old button would
            // otherwise stay painted beside its replacements.
            button->hide();
            button->deleteLater();
        }
        // Out of the list, the old buttons no longer count in the measuring below, though they are
        // still children for now.
        buttons_.clear();
        for (const auto &shown : banner.buttons) {
            auto *button = new QPushButton(toQString(shown.title), this);
            // Inside a dialog a push button would otherwise become an auto default and answer the
            // Enter key.
            button->setAutoDefault(false);
            if (shown.help)
                button->setToolTip(toQString(*shown.help));
            const auto action = shown.action;
            // The callback and the action are captured by value, since the press comes long after
            // this call and its banner argument are gone.
            connect(button, &QPushButton::clicked, this, [act, action] {
                if (act)
                    act(action);
            });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
            buttons_.push_back(button);
        }
        // The layout learns that the hints have changed, and the children are placed right away as
        // well: a resize event comes only if the size really changes, which a new banner of equal
        // height would not cause.
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width).height; }
    QSize sizeHint() const override {
        const int wide = oneRowWidth();
        return {wide, arrange(wide).height};
    }
    QSize minimumSizeHint() const override {
        // With no button wider than 104 this gives 16 + 8 + 80 = 104, and 124 with the side
        // paddings. A wider button raises the minimum, so that stacked buttons keep their full
        // width at it.
        int widest = bannerSymbolSide + bannerGap + bannerLeastWords;
        for (const QPushButton *button : buttons_)
            widest = std::max(widest, button->sizeHint().width());
        const int least = 2 * bannerSidePadding + widest;
        return {least, arrange(least).height};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Colors::quaternaryText(palette()));
    }

private:
    struct Arrangement {
        QRect symbol;
        QRect text;
        std::vector<QRect> buttons;
        int height = 0;
    };

    // The label's width for its text unwrapped. The spare pixel keeps the label from wrapping its
    // last word when the width is an exact fit.
    int lineWidth() const {
        const QMargins margins = text_->contentsMargins();
        return text_->fontMetrics().horizontalAdvance(text_->text()) + margins.left() +
               margins.right() + 1;
    }
    int buttonsRowWidth() const {
        int width = 0;
        for (const QPushButton *button : buttons_)
            width += button->sizeHint().width();
        // The gaps lie between buttons only, and the max keeps an empty list at 0 instead of minus
        // one gap.
        return width + bannerGap * std::max(0, static_cast<int>(buttons_.size()) - 1);
    }
    int buttonsHeight() const {
        int height = 0;
        for (const QPushButton *button : buttons_)
            height = std::max(height, button->sizeHint().height());
        return height;
    }
    // One row: the symbol, the words on one line, a spacer of at least its least length with
    // the stack's spacing on both sides, the buttons.
    int oneRowWidth() const {
        // For words 200 wide and buttons of 60 and 80: 44 + 200 = 244, then 24 for the spacer and
        // 148 for the buttons, 416 in all.
        int width = 2 * bannerSidePadding + bannerSymbolSide + bannerGap + lineWidth();
        if (!buttons_.empty())
            width += 3 * bannerGap + buttonsRowWidth();
        return width;
    }
    int firstLineHeight() const { return text_->fontMetrics().height(); }

    // The first form that fits the width.
    Arrangement arrange(int width) const {
        // A banner without buttons goes straight to the wrapped form, which is a single line
        // anyway when the width allows it.
        if (!buttons_.empty() && oneRowWidth() <= width)
            return oneRow(width);
        Arrangement shown = wrappedWords(width);
        if (!buttons_.empty())
            placeButtonsUnder(shown, width);
        return shown;
    }

    // Centres the symbol on a line of the given top and height; callers pass a height of at least
    // the symbol's side, so it does not rise above the top.
    QRect symbolBeside(int lineTop, int lineHeight) const {
        return QRect(bannerSidePadding, lineTop + (lineHeight - bannerSymbolSide) / 2,
                     bannerSymbolSide, bannerSymbolSide);
    }

    // The symbol, the words on their one line, the buttons at the trailing edge.
    Arrangement oneRow(int width) const {
        Arrangement shown;
        const int line = text_->heightForWidth(lineWidth());
        const int tall = std::max({bannerSymbolSide, line, buttonsHeight()});
        shown.symbol = symbolBeside(bannerEndPadding, tall);
        shown.text = QRect(bannerSidePadding + bannerSymbolSide + bannerGap,
                           bannerEndPadding + (tall - line) / 2, lineWidth(), line);
        // Placed from the right edge inwards. At width 416 with buttons of 60 and 80, the second
        // starts at 326 and the first at 258; the words end at 234, which leaves the 24 counted in
        // oneRowWidth.
        int right = width - bannerSidePadding;
        for (auto button = buttons_.rbegin(); button != buttons_.rend(); ++button) {
            const QSize size = (*button)->sizeHint();
            right -= size.width();
            // Inserted at the front because the walk is backwards: place pairs rectangles with
            // buttons by index, so both lists must run in the same order.
            shown.buttons.insert(shown.buttons.begin(),
                                 QRect(right, bannerEndPadding + (tall - size.height()) / 2,
                                       size.width(), size.height()));
            right -= bannerGap;
        }
        shown.height = tall + 2 * bannerEndPadding;
        return shown;
    }

    // The words wrapped beside the symbol, which stands by their first line.
    Arrangement wrappedWords(int width) const {
        Arrangement shown;
        // Clamped so that a width smaller than the paddings, as can occur before the first real
        // layout, never gives the label a negative width.
        const int inner = std::max(0, width - 2 * bannerSidePadding);
        const int wordsWidth = std::max(1, inner - bannerSymbolSide - bannerGap);
        const int words = text_->heightForWidth(wordsWidth);
        shown.text = QRect(bannerSidePadding + bannerSymbolSide + bannerGap, bannerEndPadding,
                           wordsWidth, words);
        shown.symbol =
            symbolBeside(bannerEndPadding, std::max(firstLineHeight(), bannerSymbolSide));
        shown.height = bannerEndPadding + std::max(words, bannerSymbolSide) + bannerEndPadding;
        return shown;
    }

    // Under the words, at the trailing edge: in a row while they fit, else under one another.
    void placeButtonsUnder(Arrangement &shown, int width) const {
        const int inner = std::max(0, width - 2 * bannerSidePadding);
        const int right = width - bannerSidePadding;
        // The bottom padding is taken back and a row gap put in its place. Words 32 high give a
        // height of 44, so the buttons start at 44 - 6 + 6 = 44; a row 24 high then makes the bar
        // 44 + 24 + 6 = 74.
        int top = shown.height - bannerEndPadding + bannerRowGap;
        if (buttonsRowWidth() <= inner) {
            const int tall = buttonsHeight();
            int left = right - buttonsRowWidth();
            for (const QPushButton *button : buttons_) {
                const QSize size = button->sizeHint();
                shown.buttons.push_back(
                    QRect(left, top + (tall - size.height()) / 2, size.width(), size.height()));
                left += size.width() + bannerGap;
            }
            shown.height = top + tall + bannerEndPadding;
            return;
        }
        for (const QPushButton *button : buttons_) {
            const QSize size = button->sizeHint();
            // A button wider than the bar's inner width is narrowed to it rather than running past
            // the left padding.
            const int buttonWidth = std::min(size.width(), inner);
            shown.buttons.push_back(QRect(right - buttonWidth, top, buttonWidth, size.height()));
            top += size.height() + bannerRowGap;
        }
        // The loop leaves one row gap too many after the last button. Two buttons of 24 from a top
        // of 44 end with top at 104, and the height is 104 - 6 + 6 = 104.
        shown.height = top - bannerRowGap + bannerEndPadding;
    }

    void place() {
        const Arrangement shown = arrange(width());
        symbol_->setGeometry(shown.symbol);
        text_->setGeometry(shown.text);
        for (std::size_t i = 0; i < buttons_.size() && i < shown.buttons.size(); ++i)
            buttons_[i]->setGeometry(shown.buttons[i]);
    }

    QLabel *symbol_;
    QLabel *text_;
    std::vector<QPushButton *> buttons_;
};

// The body and the divider are made without a parent; adding them to the layout makes them
// children of this view, which then deletes them.
EditorBannerView::EditorBannerView(QWidget *parent) : QWidget(parent), body_(new Body) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(body_);
    stack->addWidget(new Divider);
    hide();
}

void EditorBannerView::present(const std::optional<EditorBannerPresentation::Banner> &banner) {
    if (!banner) {
        hide();
        return;
    }
    // onAction is looked up when the button is pressed, so it may be set or replaced after the
    // banner is presented.
    body_->present(*banner, [this](EditorBannerPresentation::Action action) {
        if (onAction)
            onAction(action);
    });
    setAccessibleName(toQString(banner->text));
    show();
}

} // namespace corvane::ui
