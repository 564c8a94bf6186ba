/*
 * Builds the icon grid and shows it as a pop-up beside a widget. The constructor turns the model's
 * icons, the current selection and the owners into painted cells, and passes a clicked cell's
 * symbol to one shared callback. popUp wraps the caller's callback in another that closes the
 * picker first, then places the window by the anchor and within its screen. The mark on the
 * selected cell is fixed when the cell is built, so a different selection needs a new picker.
 */
#include "CorvaneUI/Views/Settings/MachineIconPicker.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int cellWidth = 60;
constexpr int cellHeight = 50;
constexpr int symbolSide = 20;
constexpr int symbolBox = 24;
constexpr qreal corner = 6;

// One icon: the symbol, the first owner's name under it, and the selection's fill and border.
class IconCell : public QAbstractButton {
public:
    IconCell(const MachineWording::IconCell &cell, QWidget *parent)
        : QAbstractButton(parent), symbol_(cell.symbol), caption_(toQString(cell.caption)) {
        setFixedSize(cellWidth, cellHeight);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setChecked(cell.selected);
        // A click chooses; it never takes the selection away.
        setAutoExclusive(false);
        setToolTip(toQString(cell.hoverText));
        setAccessibleName(toQString(cell.accessibleName));
        setAccessibleDescription(toQString(cell.accessibleValue));
        // The base class keeps this text, but paintEvent draws caption_ in its place.
        setText(toQString(cell.accessibleName));
        // Tab reaches the cell, while a mouse click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }

    const std::string &symbol() const { return symbol_; }

protected:
    // QAbstractButton calls this on a click to toggle a checkable button. Left empty, a click
    // changes no mark: the checked state stays as the constructor set it, and the click arrives
    // just as the clicked signal.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Colors::accent(palette());
        const QColor secondary = Colors::secondaryText(palette());
        QPainterPath shape;
        // Pulled in by one pixel on each side, so that the border, drawn centred on the path,
        // isn't cut at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), corner, corner);
        if (isChecked()) {
            QColor fill = accent;
            fill.setAlphaF(0.18);
            painter.fillPath(shape, fill);
            painter.setPen(QPen(accent, 1.5));
        } else {
            QColor edge = secondary;
            edge.setAlphaF(0.25);
            painter.setPen(QPen(edge, 1));
        }
        painter.drawPath(shape);
        if (hasFocus())
            painter.strokePath(shape, QPen(accent, 2));

        // Centres symbol box, gap and text as one block. With a font height of 16, top is (50 - 24
        // - 3 - 16) / 2 = 3 in whole numbers.
        const int top = (height() - symbolBox - 3 - fontMetrics().height()) / 2;
        const qreal scale = devicePixelRatioF();
        // Asks for device pixels, then marks the pixmap with the same ratio so it draws at its
        // logical size: at a ratio of 2, 40 pixels cover 20 units. Without that it would look
        // blurred or come out too large.
        QPixmap mark = Icons::tinted(symbol_, static_cast<int>(symbolSide * scale), secondary);
        mark.setDevicePixelRatio(scale);
        painter.drawPixmap(
            QPointF((width() - symbolSide) / 2.0, top + (symbolBox - symbolSide) / 2.0), mark);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        painter.setFont(small);
        painter.setPen(secondary);
        const QRect line(2, top + symbolBox + 3, width() - 4, QFontMetrics(small).height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(small).elidedText(caption_, Qt::ElideRight, line.width()));
    }

private:
    std::string symbol_;
    QString caption_;
};

} // namespace

MachineIconPicker::MachineIconPicker(const std::string &selection, const Owners &owners,
                                     std::function<void(const std::string &)> choose,
                                     QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("iconPicker"));
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(SettingsForm::heading(this, "Icon"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(spacing);
    for (int index = 0; index < columns; ++index)
        grid->setColumnMinimumWidth(index, columnWidth);
    const auto cells = MachineWording::iconCells(MachinesModel::icons, selection, owners);
    // The connections share one callable through this pointer rather than holding a copy each.
    auto shared = std::make_shared<std::function<void(const std::string &)>>(std::move(choose));
    for (std::size_t index = 0; index < cells.size(); ++index) {
        auto *cell = new IconCell(cells[index], this);
        // Fills row by row: with five columns, index 7 lands in row 1, column 2.
        grid->addWidget(cell, static_cast<int>(index) / columns, static_cast<int>(index) % columns,
                        Qt::AlignLeft | Qt::AlignTop);
        connect(cell, &QAbstractButton::clicked, this, [shared, symbol = cell->symbol()] {
            if (*shared)
                (*shared)(symbol);
        });
    }
    column->addLayout(grid);
    column->addWidget(SettingsForm::caption(
        this,
        "An icon another computer has is marked with its name. Two computers can share one."));
}

MachineIconPicker *MachineIconPicker::popUp(QWidget *anchor, const std::string &selection,
                                            const Owners &owners,
                                            std::function<void(const std::string &)> choose) {
    // The callback needs the picker before it exists, so it captures this empty holder, which is
    // filled once the constructor has returned. The QPointer inside goes null when the picker is
    // deleted.
    auto self = std::make_shared<QPointer<MachineIconPicker>>();
    auto *picker = new MachineIconPicker(
        selection, owners,
        [self, choose = std::move(choose)](const std::string &symbol) {
            // Closing only schedules the deletion, so this lambda and its captures outlive the
            // call and choose can still run.
            if (*self)
                (*self)->close();
            if (choose)
                choose(symbol);
        },
        anchor);
    *self = picker;
    picker->setWindowFlags(Qt::Popup);
    // The picker deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFrameShape(QFrame::StyledPanel);
    picker->setAutoFillBackground(true);
    // The placement below reads the picker's size, so the layout has to settle it first.
    picker->adjustSize();
    // Above the anchor, centred on it; below it when there is no room above; always on screen.
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QRect frame(QPoint(0, 0), picker->size());
    frame.moveCenter(QPoint(button.center().x(), 0));
    frame.moveBottom(button.top() - 4);
    if (const QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (frame.top() < room.top())
            frame.moveTop(button.bottom() + 4);
        // QRect's right edge is inclusive, hence the + 1: on a screen from 0 to 1919 a picker 370
        // wide may start at 1550 at most. The inner max keeps the upper bound from falling under
        // the lower one, which std::clamp doesn't allow; a picker wider than the screen then
        // starts at its left edge.
        frame.moveLeft(std::clamp(frame.left(), room.left(),
                                  std::max(room.left(), room.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), room.top(),
                                 std::max(room.top(), room.bottom() - frame.height() + 1)));
    }
    picker->move(frame.topLeft());
    picker->show();
    return picker;
}

} // namespace corvane::ui
