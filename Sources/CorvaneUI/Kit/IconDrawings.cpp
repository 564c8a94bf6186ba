/*
 * Draws icon marks by name. IconDrawings::draw looks the name up in the constant table of
 * drawings, paints the mark on its first request onto a transparent 32 by 32 pixmap through a
 * Sketch around the painter, and keeps the icon in a static map for later requests. Each table
 * entry is a function giving its figure as literal coordinates on that canvas, x growing to the
 * right and y downwards; the helpers above the table build recurring or computed shapes. Ink goes
 * down in call order and a cut clears only what is already there, so the order of calls within a
 * drawing matters.
 */
#include "CorvaneUI/Kit/IconDrawings.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <unordered_map>

namespace corvane::ui {

namespace {

// The canvas edge in pixels. The drawings spell out their coordinates for this size and only
// grid() computes with it, so another value would crop the marks or leave a margin, not scale
// them.
constexpr int side = 32;
const QPointF middle(16, 16);

// One mark being drawn: strokes and fills in the one grey, and cuts that clear what lies under
// them (the figure inside a filled disc stays transparent).
class Sketch {
public:
    // No brush is ever set, and a new painter has none, so box, ring, outline and the other pen
    // calls draw edges only; filling goes through fill().
    explicit Sketch(QPainter &painter) : painter_(painter) { pen(2.2); }

    void pen(double width, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::RoundCap) {
        // Replaces the whole pen, so a call that names only a width also goes back to a solid line
        // with round caps. The pen then holds for the rest of the drawing, or until the end of a
        // cut.
        painter_.setPen(QPen(ink, width, style, cap, Qt::RoundJoin));
    }
    void line(QPointF from, QPointF to) { painter_.drawLine(from, to); }
    void lines(std::initializer_list<QPointF> points) {
        // The polyline stays open: a closed figure needs its first point repeated, or outline(),
        // which joins the last point to the first.
        painter_.drawPolyline(QPolygonF(QList<QPointF>(points)));
    }
    void outline(std::initializer_list<QPointF> points) {
        painter_.drawPolygon(QPolygonF(QList<QPointF>(points)));
    }
    void box(const QRectF &rect, double radius = 0) {
        // The stroke is centred on the rectangle's edge, so it reaches half a pen width beyond it:
        // a box from x 4 to 28 with the 2.2 pen covers 2.9 to 29.1.
        painter_.drawRoundedRect(rect, radius, radius);
    }
    void ring(QPointF centre, double radius) { painter_.drawEllipse(centre, radius, radius); }
    void ellipse(QPointF centre, double across, double down) {
        // Both measures are radii, not full widths: 5 across and 12 down give an ellipse 10 wide
        // and 24 high.
        painter_.drawEllipse(centre, across, down);
    }
    void stroke(const QPainterPath &path) { painter_.drawPath(path); }

    // Fills without stroking, so the pen width adds nothing to the shape and a filled figure comes
    // out slightly smaller than the same figure stroked.
    void fill(const QPainterPath &path) { painter_.fillPath(path, ink); }
    void fillShape(std::initializer_list<QPointF> points) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
        fill(path);
    }
    void fillBox(const QRectF &rect, double radius = 0) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        fill(path);
    }
    void dot(QPointF centre, double radius = 1.7) {
        QPainterPath path;
        path.addEllipse(centre, radius, radius);
        fill(path);
    }
    // The filled disc the ".circle.fill" symbols stand on.
    void disc() { dot(middle, 14); }

    // What `figure` draws is cleared instead of inked.
    template <class Figure> void cut(Figure figure) {
        // Saving and restoring brings back both the composition mode and the pen the caller had,
        // including after a pen change inside the figure. Without it everything drawn later would
        // erase instead of ink.
        painter_.save();
        // In this mode whatever is painted turns its pixels transparent, so the ink colour that
        // the pen and fill() still use has no effect.
        painter_.setCompositionMode(QPainter::CompositionMode_Clear);
        pen(2.8);
        figure();
        painter_.restore();
    }

    // For what Sketch does not wrap, such as turns and opacity. Nothing undoes these within a
    // drawing, but they cannot reach another mark, as each one gets a painter of its own.
    QPainter &painter() { return painter_; }

private:
    const QColor ink{96, 96, 96};
    QPainter &painter_;
};

// The question mark's hook and stem, above a dot drawn apart.
QPainterPath questionHook(QPointF top, double radius) {
    // Qt measures arc angles counterclockwise from three o'clock, so -270 from 180 runs clockwise
    // from the left over the top and the right to the bottom, where the stem goes on for 3 more.
    // With top (16, 7.5) and radius 4 the hook starts at (12, 11.5), reaches (16, 15.5) and ends
    // at (16, 18.5).
    QPainterPath hook;
    const QRectF round(top.x() - radius, top.y(), 2 * radius, 2 * radius);
    // Without this move arcTo would first draw a line from the path's origin to the start of the
    // arc.
    hook.arcMoveTo(round, 180);
    hook.arcTo(round, 180, -270);
    hook.lineTo(top.x(), top.y() + 2 * radius + 3);
    return hook;
}

// The tab takes a third of the width, then slopes 2.5 across and 3 down to the body's top edge.
// For the area (4, 9, 24, 16) it runs from (4, 9) to (12, 9), slopes to (14.5, 12) and goes on to
// (28, 12).
QPainterPath folderPath(const QRectF &area) {
    const double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    QPainterPath folder;
    folder.moveTo(x, y);
    folder.lineTo(x + w / 3, y);
    folder.lineTo(x + w / 3 + 2.5, y + 3);
    folder.lineTo(x + w, y + 3);
    folder.lineTo(x + w, y + h);
    folder.lineTo(x, y + h);
    folder.closeSubpath();
    return folder;
}

// The pushpin: a cap, a body widening to the base line, and the needle under it.
QPainterPath pinHead() {
    QPainterPath head;
    head.addRoundedRect(QRectF(10.5, 3.5, 11, 4), 1.5, 1.5);
    // The first point is repeated because addPolygon leaves its subpath open, and a stroked head
    // would lack a side. The body only touches the cap at y 7.5: under the path's default odd-even
    // rule an overlap would be left empty when filled.
    head.addPolygon(QPolygonF({QPointF(12.5, 7.5), QPointF(19.5, 7.5), QPointF(21.5, 17),
                               QPointF(10.5, 17), QPointF(12.5, 7.5)}));
    return head;
}

// The two forms differ in the head alone; the base line and the needle are strokes in both.
void pin(Sketch &s, bool filled) {
    if (filled)
        s.fill(pinHead());
    else
        s.stroke(pinHead());
    s.line(QPointF(8, 17.5), QPointF(24, 17.5));
    s.line(QPointF(16, 18), QPointF(16, 28.5));
}

void chevron(Sketch &s, double degrees) {
    // The origin moves to the centre before the turn, so the points below are relative to the
    // centre; the other way round the shift itself would be turned. Positive degrees go clockwise
    // on screen, so the tip at (0, 4) points left at 90, up at 180 and right at 270. Anything
    // drawn afterwards in the same mark would be shifted and turned too.
    s.painter().translate(middle);
    s.painter().rotate(degrees);
    // Pointing down before the turn.
    s.lines({QPointF(-8, -4), QPointF(0, 4), QPointF(8, -4)});
}

// Fits the cells between margins of 4 on every side. Two cells: (32 - 8 - 4) / 2 = 10, starting at
// 4 and 18. Three cells: (32 - 8 - 6) / 3 = 6, starting at 4, 13 and 22. Both end at 28.
void grid(Sketch &s, int cells, bool filled) {
    const double gap = cells == 2 ? 4 : 3;
    const double cell = (side - 8 - gap * (cells - 1)) / cells;
    for (int column = 0; column < cells; ++column)
        for (int row = 0; row < cells; ++row) {
            const QRectF square(4 + column * (cell + gap), 4 + row * (cell + gap), cell, cell);
            if (filled)
                s.fillBox(square, 1.5);
            else
                s.box(square, 2);
        }
}

// The radius runs from the centre to a corner, and the turn, in radians, places the first corner
// clockwise from three o'clock. With six corners and a turn of pi / 6 the corners lie at 30, 90,
// 150 degrees and so on, so the hexagon stands on a point with upright sides.
void polygon(Sketch &s, int corners, double radius, double turn) {
    QPolygonF shape;
    // One step more than there are corners: the last point falls on the first again and closes the
    // polyline.
    for (int corner = 0; corner <= corners; ++corner) {
        const double angle = turn + 2 * std::numbers::pi * corner / corners;
        shape << middle + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    s.painter().drawPolyline(shape);
}

// The base is a plain line set below the screen; callers let it reach past the screen on both
// sides, as 3 to 29 under a screen from 7 to 25.
void laptop(Sketch &s, const QRectF &screen, double baseY, double baseFrom, double baseTo) {
    s.box(screen, 1.5);
    s.line(QPointF(baseFrom, baseY), QPointF(baseTo, baseY));
}

// A page with its top right corner folded.
QPainterPath pagePath(const QRectF &page, double fold) {
    // The corner is only cut off, with no flap drawn: for the page (5, 3, 17, 23) and a fold of 5
    // the top edge stops at (17, 3) and the slant ends at (22, 8).
    QPainterPath path;
    path.moveTo(page.left(), page.top());
    path.lineTo(page.right() - fold, page.top());
    path.lineTo(page.right(), page.top() + fold);
    path.lineTo(page.right(), page.bottom());
    path.lineTo(page.left(), page.bottom());
    path.closeSubpath();
    return path;
}

// A small badge at the lower right of a mark: what lies under it is cleared, then `figure`
// draws the badge itself.
template <class Figure> void badge(Sketch &s, QPointF centre, double radius, Figure figure) {
    // The mark underneath must be complete by now, since ink added later would run into the
    // cleared disc. The 2 extra leave a gap: for radius 6 the clearing reaches 8, while a ring
    // stroked with the 2.2 pen ends at 7.1.
    s.cut([&] { s.dot(centre, radius + 2); });
    figure();
}

void smallPlus(Sketch &s, QPointF centre, double reach) {
    s.line(centre - QPointF(reach, 0), centre + QPointF(reach, 0));
    s.line(centre - QPointF(0, reach), centre + QPointF(0, reach));
}

// The drawing is a plain function pointer, so a lambda in the table may capture nothing; all it
// works with comes through the Sketch.
struct Drawing {
    std::string_view symbol;
    void (*draw)(Sketch &);
};

// Searched from the top, so of two entries with one name the later would never be reached. The
// names are string literals and live as long as the program, which lets them serve as keys for the
// kept icons.
constexpr Drawing drawings[] = {
    // Window and panes.
    {"sidebar.leading",
     [](Sketch &s) {
         s.box(QRectF(4, 7, 24, 18), 3);
         // Begins inside the frame's stroke, whose inner edge is at about x 5.1 and y 8.1, so no
         // light seam shows between frame and filling.
         s.fillBox(QRectF(5, 8, 7, 16));
     }},
    {"sidebar.left",
     [](Sketch &s) {
         // The same figure as sidebar.leading under a second name; each entry has its own code and
         // its own kept icon, so a change has to be made in both.
         s.box(QRectF(4, 7, 24, 18), 3);
         s.fillBox(QRectF(5, 8, 7, 16));
     }},
    {"rectangle.split.2x1",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 20), 3);
         s.line(QPointF(16, 6), QPointF(16, 26));
     }},
    {"rectangle.split.1x2",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 20), 3);
         s.line(QPointF(4, 16), QPointF(28, 16));
     }},
    {"rectangle.split.2x2",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 20), 3);
         s.line(QPointF(16, 6), QPointF(16, 26));
         s.line(QPointF(4, 16), QPointF(28, 16));
     }},
    {"rectangle.stack",
     [](Sketch &s) {
         s.box(QRectF(5, 12, 22, 15), 2.5);
         s.line(QPointF(7.5, 8), QPointF(24.5, 8));
         s.line(QPointF(10, 4), QPointF(22, 4));
     }},
    {"macwindow",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 20), 3);
         s.line(QPointF(4, 11.5), QPointF(28, 11.5));
     }},
    {"macwindow.on.rectangle",
     [](Sketch &s) {
         s.box(QRectF(10, 4, 19, 15), 2.5);
         // Clears the place of the front window, and a little around it, out of the one behind. It
         // has to stand between the two boxes: earlier there is nothing to clear, later it would
         // wipe the front window.
         s.cut([&] { s.fillBox(QRectF(1.5, 10, 23, 20)); });
         s.box(QRectF(3, 11.5, 20, 16), 2.5);
         s.line(QPointF(3, 16), QPointF(23, 16));
     }},
    {"square.grid.2x2", [](Sketch &s) { grid(s, 2, false); }},
    {"square.grid.2x2.fill", [](Sketch &s) { grid(s, 2, true); }},
    {"square.grid.3x3", [](Sketch &s) { grid(s, 3, true); }},
    {"terminal",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 20), 3);
         s.lines({QPointF(9, 12), QPointF(13, 16), QPointF(9, 20)});
         s.line(QPointF(15, 20), QPointF(21, 20));
     }},
    {"apple.terminal",
     [](Sketch &s) {
         // Repeats the terminal entry's figure; the two look alike only while both are changed
         // together.
         s.box(QRectF(4, 6, 24, 20), 3);
         s.lines({QPointF(9, 12), QPointF(13, 16), QPointF(9, 20)});
         s.line(QPointF(15, 20), QPointF(21, 20));
     }},

    // Commands.
    {"plus",
     [](Sketch &s) {
         s.line(QPointF(16, 7), QPointF(16, 25));
         s.line(QPointF(7, 16), QPointF(25, 16));
     }},
    {"minus", [](Sketch &s) { s.line(QPointF(7, 16), QPointF(25, 16)); }},
    {"xmark",
     [](Sketch &s) {
         s.line(QPointF(9, 9), QPointF(23, 23));
         s.line(QPointF(23, 9), QPointF(9, 23));
     }},
    {"magnifyingglass",
     [](Sketch &s) {
         s.ring(QPointF(13, 13), 7);
         // The handle starts on the ring: at 45 degrees its edge lies at 13 + 7 * 0.707, about
         // 17.95.
         s.line(QPointF(18, 18), QPointF(26, 26));
     }},
    {"chevron.down", [](Sketch &s) { chevron(s, 0); }},
    {"chevron.left", [](Sketch &s) { chevron(s, 90); }},
    {"chevron.up", [](Sketch &s) { chevron(s, 180); }},
    {"chevron.right", [](Sketch &s) { chevron(s, 270); }},
    {"play.fill",
     [](Sketch &s) {
         s.fillShape({QPointF(10, 6), QPointF(26, 16), QPointF(10, 26)});
     }},
    {"stop.fill", [](Sketch &s) { s.fillBox(QRectF(7, 7, 18, 18), 2.5); }},
    {"stop.circle",
     [](Sketch &s) {
         s.ring(middle, 12);
         s.fillBox(QRectF(12, 12, 8, 8));
     }},
    {"archivebox",
     [](Sketch &s) {
         s.box(QRectF(4, 6, 24, 6), 1.5);
         s.lines({QPointF(6, 12), QPointF(6, 26), QPointF(26, 26), QPointF(26, 12)});
         s.line(QPointF(13, 17), QPointF(19, 17));
     }},
    // An in-tray: a shallow open box with the notch of its front edge.
    {"tray",
     [](Sketch &s) {
         // The three polylines share the points (4, 18) and (28, 18); moving one of these means
         // moving it in each.
         s.lines({QPointF(4, 18), QPointF(8, 8), QPointF(24, 8), QPointF(28, 18)});
         s.lines({QPointF(4, 18), QPointF(4, 26), QPointF(28, 26), QPointF(28, 18)});
         s.lines({QPointF(4, 18), QPointF(11, 18), QPointF(13, 21), QPointF(19, 21),
                  QPointF(21, 18), QPointF(28, 18)});
     }},
    {"pin", [](Sketch &s) { pin(s, false); }},
    {"pin.fill", [](Sketch &s) { pin(s, true); }},
    {"folder", [](Sketch &s) { s.stroke(folderPath(QRectF(4, 9, 24, 16))); }},
    {"doc.on.doc",
     [](Sketch &s) {
         s.box(QRectF(11, 3, 15, 19), 2);
         // Reaches past the front sheet on every side, so a gap stays between its stroke and the
         // sheet behind: the stroke ends at x 22.1 on the right, the clearing at 23.
         s.cut([&] { s.fillBox(QRectF(3, 7.5, 20, 23.5)); });
         s.box(QRectF(6, 10, 15, 19), 2);
     }},
    {"doc.on.clipboard",
     [](Sketch &s) {
         s.box(QRectF(6, 6, 20, 23), 2.5);
         s.fillBox(QRectF(11, 3, 10, 5.5), 1.5);
         s.line(QPointF(11, 15), QPointF(21, 15));
         s.line(QPointF(11, 20.5), QPointF(21, 20.5));
     }},
    {"arrow.triangle.branch",
     [](Sketch &s) {
         s.line(QPointF(10, 8), QPointF(10, 28));
         QPainterPath branch;
         branch.moveTo(10, 22);
         // The first control point lies straight above the start and the second straight below the
         // end, so the branch leaves the trunk along it and arrives upright under its arrowhead.
         branch.cubicTo(10, 15, 22, 17, 22, 8);
         s.stroke(branch);
         s.lines({QPointF(6, 8), QPointF(10, 4), QPointF(14, 8)});
         s.lines({QPointF(18, 8), QPointF(22, 4), QPointF(26, 8)});
     }},
    {"hourglass",
     [](Sketch &s) {
         s.line(QPointF(8, 4), QPointF(24, 4));
         s.line(QPointF(8, 28), QPointF(24, 28));
         // Each polyline is one side of the glass, and both pass through (16, 16), which makes the
         // neck.
         s.lines(
             {QPointF(10, 4), QPointF(10, 8), QPointF(16, 16), QPointF(10, 24), QPointF(10, 28)});
         s.lines(
             {QPointF(22, 4), QPointF(22, 8), QPointF(16, 16), QPointF(22, 24), QPointF(22, 28)});
         s.fillShape({QPointF(11, 27), QPointF(21, 27), QPointF(16, 21)});
     }},
    {"progress.indicator",
     [](Sketch &s) {
         // Spokes fading round the centre, as a spinner caught still.
         for (int spoke = 0; spoke < 8; ++spoke) {
             // With y growing downwards the spokes run clockwise from three o'clock.
             const double angle = std::numbers::pi * spoke / 4;
             const QPointF along(std::cos(angle), std::sin(angle));
             // From 0.3 for the first spoke to 0.3 + 0.7 * 7 / 7 = 1 for the last. The opacity
             // stays set on the painter, so a stroke added after the loop would be drawn in full.
             s.painter().setOpacity(0.3 + 0.7 * spoke / 7);
             s.line(middle + 6 * along, middle + 12 * along);
         }
     }},

    // Files and editing.
    {"doc.badge.plus",
     [](Sketch &s) {
         s.stroke(pagePath(QRectF(5, 3, 17, 23), 5));
         badge(s, QPointF(23, 23), 6, [&] {
             s.ring(QPointF(23, 23), 6);
             // Thins the plus only, as the ring is already drawn.
             s.pen(2);
             smallPlus(s, QPointF(23, 23), 3);
         });
     }},
    {"doc.text.magnifyingglass",
     [](Sketch &s) {
         s.stroke(pagePath(QRectF(5, 3, 18, 24), 5));
         s.line(QPointF(9, 11), QPointF(17, 11));
         s.line(QPointF(9, 15.5), QPointF(14, 15.5));
         // The clearing is centred a little below and to the right of the lens, so it also takes
         // away the page where the handle leaves the ring.
         badge(s, QPointF(21, 21), 6, [&] {
             s.ring(QPointF(20, 20), 4.5);
             s.line(QPointF(23.5, 23.5), QPointF(28, 28));
         });
     }},
    {"folder.badge.plus",
     [](Sketch &s) {
         s.stroke(folderPath(QRectF(3, 7, 24, 17)));
         badge(s, QPointF(24, 23), 6, [&] {
             s.ring(QPointF(24, 23), 6);
             s.pen(2);
             smallPlus(s, QPointF(24, 23), 3);
         });
     }},
    {"eye",
     [](Sketch &s) {
         QPainterPath lids;
         lids.moveTo(3, 16);
         // A quadratic curve goes only half way to its control point: with the ends at y 16 and
         // the control at 3 the lid peaks at 9.5. The lower lid mirrors it at 22.5, so the iris,
         // from 11.5 to 20.5, fits between them.
         lids.quadTo(16, 3, 29, 16);
         lids.quadTo(16, 29, 3, 16);
         s.stroke(lids);
         s.ring(middle, 4.5);
         s.dot(middle, 2);
     }},
    {"arrow.right.to.line",
     [](Sketch &s) {
         s.line(QPointF(4, 16), QPointF(21, 16));
         s.lines({QPointF(15, 10), QPointF(21, 16), QPointF(15, 22)});
         s.line(QPointF(27, 7), QPointF(27, 25));
     }},
    {"text.line.first.and.arrowtriangle.forward",
     [](Sketch &s) {
         // Lines of text, the first one led by a small arrowhead: what waits to be typed.
         s.fillShape({QPointF(4, 6.5), QPointF(11, 10.5), QPointF(4, 14.5)});
         s.line(QPointF(15, 10.5), QPointF(28, 10.5));
         s.line(QPointF(4, 18.5), QPointF(28, 18.5));
         s.line(QPointF(4, 26), QPointF(21, 26));
     }},
    {"arrow.left",
     [](Sketch &s) {
         s.line(QPointF(6, 16), QPointF(26, 16));
         s.lines({QPointF(13, 9), QPointF(6, 16), QPointF(13, 23)});
     }},
    {"arrow.triangle.2.circlepath",
     [](Sketch &s) {
         // Two arcs chasing each other round, each ending in an arrowhead.
         const QRectF round(6, 6, 20, 20);
         QPainterPath upper;
         upper.arcMoveTo(round, 200);
         // Runs clockwise from 200 to 50 degrees and ends near (22.4, 8.3), inside the first
         // arrowhead below. The lower arc is the same one turned by half, from 20 to -130, which
         // leaves gaps of 30 degrees between them.
         upper.arcTo(round, 200, -150);
         s.stroke(upper);
         QPainterPath lower;
         lower.arcMoveTo(round, 20);
         lower.arcTo(round, 20, -150);
         s.stroke(lower);
         s.fillShape({QPointF(21, 4), QPointF(27.5, 9.5), QPointF(19.5, 12)});
         // The first arrowhead turned half round the centre: each point is 32 minus its
         // counterpart, as (21, 4) becomes (11, 28). Change both together.
         s.fillShape({QPointF(11, 28), QPointF(4.5, 22.5), QPointF(12.5, 20)});
     }},
    {"trash",
     [](Sketch &s) {
         s.line(QPointF(5, 8), QPointF(27, 8));
         s.lines({QPointF(12, 8), QPointF(13, 4.5), QPointF(19, 4.5), QPointF(20, 8)});
         s.lines({QPointF(8, 8), QPointF(9.5, 28), QPointF(22.5, 28), QPointF(24, 8)});
         s.pen(1.8);
         s.line(QPointF(13.5, 13), QPointF(13.5, 23.5));
         s.line(QPointF(18.5, 13), QPointF(18.5, 23.5));
     }},
    {"lock",
     [](Sketch &s) {
         s.fillBox(QRectF(7, 14, 18, 14), 3);
         QPainterPath shackle;
         shackle.moveTo(11, 14);
         shackle.lineTo(11, 10);
         // The arc begins at the left middle of its rectangle, (11, 9.5), and arcTo joins it to
         // the line before by itself; it passes over the top to (21, 9.5).
         shackle.arcTo(QRectF(11, 4.5, 10, 10), 180, -180);
         shackle.lineTo(21, 14);
         s.stroke(shackle);
         // The keyhole comes after the filled body, since a cut made earlier would be filled in
         // again.
         s.cut([&] { s.dot(QPointF(16, 20.5), 1.6); });
     }},
    {"info.circle",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.dot(QPointF(16, 10), 1.7);
         s.line(QPointF(16, 14.5), QPointF(16, 23));
     }},
    {"checkmark.circle",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.lines({QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11.5)});
     }},
    {"play.circle",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.fillShape({QPointF(13, 10), QPointF(22.5, 16), QPointF(13, 22)});
     }},
    {"arrow.down.circle",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.line(QPointF(16, 9), QPointF(16, 22));
         s.lines({QPointF(10.5, 16.5), QPointF(16, 22), QPointF(21.5, 16.5)});
     }},
    {"infinity.circle",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.pen(2);
         QPainterPath loops;
         // One stroke in four curves that starts, crosses and ends at the centre. The first loop
         // comes in from (19, 21) and the second leaves towards (13, 11), in the same direction,
         // so the crossing has no kink.
         loops.moveTo(16, 16);
         loops.cubicTo(19, 11, 24, 12, 24, 16);
         loops.cubicTo(24, 20, 19, 21, 16, 16);
         loops.cubicTo(13, 11, 8, 12, 8, 16);
         loops.cubicTo(8, 20, 13, 21, 16, 16);
         s.stroke(loops);
     }},
    {"clock",
     [](Sketch &s) {
         s.ring(middle, 12.5);
         s.lines({QPointF(16, 8.5), QPointF(16, 16), QPointF(21, 19)});
     }},
    {"plus.square.on.square",
     [](Sketch &s) {
         s.box(QRectF(11, 3, 18, 18), 2.5);
         // Makes room for the front square, with a margin, before it is drawn; the plus below sits
         // at that square's centre, (12, 20).
         s.cut([&] { s.fillBox(QRectF(1.5, 9.5, 22, 22)); });
         s.box(QRectF(3, 11, 18, 18), 2.5);
         smallPlus(s, QPointF(12, 20), 4);
     }},
    {"gearshape",
     [](Sketch &s) {
         // Eight teeth round a wheel with a hole.
         QPainterPath teeth;
         for (int tooth = 0; tooth < 8; ++tooth) {
             const double angle = std::numbers::pi * tooth / 4;
             const QPointF along(std::cos(angle), std::sin(angle));
             // Each tooth starts on the wheel's own line at radius 9, so its inner end disappears
             // under the ring drawn afterwards.
             teeth.moveTo(middle + 9 * along);
             teeth.lineTo(middle + 13 * along);
         }
         // The pen's width is the tooth's width. Flat caps end the teeth at radius 13; round ones
         // would add 2.25 and round them off.
         s.pen(4.5, Qt::SolidLine, Qt::FlatCap);
         s.stroke(teeth);
         // Back to the ordinary width, or the wheel and its hole would be drawn with the 4.5 of
         // the teeth.
         s.pen(2.2);
         s.ring(middle, 9);
         s.ring(middle, 3.5);
     }},
    {"paintpalette",
     [](Sketch &s) {
         // A palette with its thumb hole, and three dabs of paint.
         QPainterPath board;
         // The outline returns to its start at (16, 4), so it is closed without closeSubpath. The
         // curves from (20, 25) through (15.5, 20.5) to (9, 27) bend inwards and form the notch in
         // the lower edge.
         board.moveTo(16, 4);
         board.cubicTo(24, 4, 29, 10, 29, 16);
         board.cubicTo(29, 22, 24, 26, 20, 25);
         board.cubicTo(17, 24.5, 18, 21, 15.5, 20.5);
         board.cubicTo(12, 20, 13, 28, 9, 27);
         board.cubicTo(5, 26, 3, 21, 3, 16);
         board.cubicTo(3, 9, 9, 4, 16, 4);
         s.stroke(board);
         s.dot(QPointF(10, 13), 2);
         s.dot(QPointF(16, 9.5), 2);
         s.dot(QPointF(22.5, 12), 2);
     }},
    {"person.badge.key",
     [](Sketch &s) {
         s.ring(QPointF(13, 10), 5);
         QPainterPath body;
         body.moveTo(3, 27);
         body.cubicTo(3, 19, 8, 17, 13, 17);
         // The shoulder line is left open and stops about where the ring of the key begins.
         body.cubicTo(16, 17, 18, 17.5, 19.5, 19);
         s.stroke(body);
         s.pen(2);
         s.ring(QPointF(21, 21.5), 3);
         s.line(QPointF(23.2, 23.7), QPointF(28, 28.5));
         s.line(QPointF(26, 26.5), QPointF(28, 24.5));
     }},

    // Warnings and states.
    {"exclamationmark.triangle",
     [](Sketch &s) {
         s.outline({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)});
         s.line(QPointF(16, 12), QPointF(16, 19));
         s.dot(QPointF(16, 23), 1.3);
     }},
    {"exclamationmark.triangle.fill",
     [](Sketch &s) {
         // Filling alone would give sharp corners. The stroke of 3 round the same triangle rounds
         // them through its joins and adds 1.5 on each side.
         s.pen(3);
         s.outline({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)});
         s.fillShape({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)});
         s.cut([&] {
             s.line(QPointF(16, 12), QPointF(16, 19));
             s.dot(QPointF(16, 23.5));
         });
     }},
    {"circle", [](Sketch &s) { s.ring(middle, 12); }},
    {"circle.fill", [](Sketch &s) { s.dot(middle, 12); }},
    {"globe",
     [](Sketch &s) {
         s.ring(middle, 12);
         s.line(QPointF(4, 16), QPointF(28, 16));
         QPainterPath meridians;
         // A single ellipse gives both meridians; its 12 down equals the ring's radius, so they
         // meet the ring at the top and the bottom.
         meridians.addEllipse(middle, 5.5, 12);
         s.stroke(meridians);
     }},
    {"ellipsis.circle",
     [](Sketch &s) {
         s.ring(middle, 13);
         for (double x : {10.0, 16.0, 22.0})
             s.dot(QPointF(x, 16), 1.8);
     }},
    {"ellipsis.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             for (double x : {10.0, 16.0, 22.0})
                 s.dot(QPointF(x, 16), 2);
         });
     }},
    {"checkmark.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] { s.lines({QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11.5)}); });
     }},
    {"xmark.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             s.line(QPointF(11, 11), QPointF(21, 21));
             s.line(QPointF(21, 11), QPointF(11, 21));
         });
     }},
    {"questionmark.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             // The stem ends at y 18.5, and its round cap reaches 19.9; the dot starts at 21.8, so
             // the two stay apart.
             s.stroke(questionHook(QPointF(16, 7.5), 4));
             s.dot(QPointF(16, 23.5));
         });
     }},
    {"exclamationmark.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             s.line(QPointF(16, 8.5), QPointF(16, 18));
             s.dot(QPointF(16, 23));
         });
     }},
    {"play.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] { s.fillShape({QPointF(12.5, 9.5), QPointF(23, 16), QPointF(12.5, 22.5)}); });
     }},
    {"pause.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             // The bars cover 11 to 14.5 and 17.5 to 21, evenly on both sides of the centre at 16.
             s.fillBox(QRectF(11, 10, 3.5, 12), 1);
             s.fillBox(QRectF(17.5, 10, 3.5, 12), 1);
         });
     }},
    {"stop.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] { s.fillBox(QRectF(11, 11, 10, 10), 1.5); });
     }},
    {"arrow.up.forward.circle.fill",
     [](Sketch &s) {
         s.disc();
         s.cut([&] {
             s.line(QPointF(11, 21), QPointF(21, 11));
             s.lines({QPointF(13, 11), QPointF(21, 11), QPointF(21, 19)});
         });
     }},
    {"bolt.horizontal.circle",
     [](Sketch &s) {
         s.ring(middle, 13);
         // The last three points are the first three turned half round the centre, as (7, 17.5)
         // becomes (25, 14.5); keep the pairs in step when moving one.
         s.fillShape({QPointF(7, 17.5), QPointF(15, 11.5), QPointF(15, 15), QPointF(25, 14.5),
                      QPointF(17, 20.5), QPointF(17, 17)});
     }},

    // Computers.
    {"network",
     [](Sketch &s) {
         s.ring(middle, 12);
         s.ellipse(middle, 5, 12);
         s.line(QPointF(4, 16), QPointF(28, 16));
         s.pen(1.6);
         // At 6 above the centre the ring is about 10.4 wide to each side, from 5.6 to 26.4, so
         // these parallels end at its stroke without crossing it.
         s.line(QPointF(6.5, 10), QPointF(25.5, 10));
         s.line(QPointF(6.5, 22), QPointF(25.5, 22));
     }},
    {"laptopcomputer", [](Sketch &s) { laptop(s, QRectF(7, 7, 18, 13), 24, 3, 29); }},
    {"laptopcomputer.and.iphone",
     [](Sketch &s) {
         laptop(s, QRectF(4, 8, 15, 11), 22.5, 1.5, 21.5);
         s.box(QRectF(23.5, 10, 7, 15), 1.5);
     }},
    {"desktopcomputer",
     [](Sketch &s) {
         s.box(QRectF(4, 5, 24, 17), 2);
         s.line(QPointF(4, 17.5), QPointF(28, 17.5));
         s.line(QPointF(16, 22), QPointF(16, 26.5));
         s.line(QPointF(10, 27), QPointF(22, 27));
     }},
    {"display",
     [](Sketch &s) {
         s.box(QRectF(3, 7, 26, 16), 1);
         s.line(QPointF(16, 23), QPointF(16, 27));
         s.line(QPointF(12.5, 27), QPointF(19.5, 27));
     }},
    {"pc",
     [](Sketch &s) {
         s.box(QRectF(10, 3, 12, 26), 2);
         s.line(QPointF(13, 8), QPointF(19, 8));
         s.line(QPointF(13, 12), QPointF(19, 12));
         s.dot(QPointF(16, 23));
     }},
    {"macmini",
     [](Sketch &s) {
         s.box(QRectF(4, 12, 24, 9), 3);
         s.dot(QPointF(23.5, 16.5), 1.3);
     }},
    {"server.rack",
     [](Sketch &s) {
         // Two equal units, 4 to 14 and 18 to 28, with lamp and slot at half height, 5 below each
         // top.
         for (double top : {4.0, 18.0}) {
             s.box(QRectF(5, top, 22, 10), 2);
             s.dot(QPointF(10, top + 5), 1.5);
             s.line(QPointF(15, top + 5), QPointF(23, top + 5));
         }
     }},
    {"cpu",
     [](Sketch &s) {
         s.box(QRectF(9, 9, 14, 14), 2);
         s.fillBox(QRectF(13, 13, 6, 6), 1);
         s.pen(1.8);
         // Each value places one pin on all four sides. The pins end at 8 and start again at 24,
         // where the outer edge of the chip's stroke lies, so they touch it.
         for (double at : {12.5, 16.0, 19.5}) {
             s.line(QPointF(at, 4), QPointF(at, 8));
             s.line(QPointF(at, 24), QPointF(at, 28));
             s.line(QPointF(4, at), QPointF(8, at));
             s.line(QPointF(24, at), QPointF(28, at));
         }
     }},
    {"externaldrive",
     [](Sketch &s) {
         s.box(QRectF(3, 10, 26, 13), 3);
         s.line(QPointF(7.5, 16.5), QPointF(14, 16.5));
         s.dot(QPointF(24, 16.5), 1.5);
     }},
    {"shippingbox",
     [](Sketch &s) {
         s.box(QRectF(4, 9, 24, 18), 2);
         s.line(QPointF(4, 15), QPointF(28, 15));
         s.line(QPointF(16, 4), QPointF(16, 15));
         s.lines({QPointF(6, 9), QPointF(9, 4), QPointF(23, 4), QPointF(26, 9)});
     }},
    {"cube",
     [](Sketch &s) {
         s.outline({QPointF(16, 3.5), QPointF(27, 9.5), QPointF(27, 22.5), QPointF(16, 28.5),
                    QPointF(5, 22.5), QPointF(5, 9.5)});
         // The inner edges reuse corners of the outline and meet at (16, 15.5); moving a corner
         // above means moving it here too.
         s.lines({QPointF(5, 9.5), QPointF(16, 15.5), QPointF(27, 9.5)});
         s.line(QPointF(16, 15.5), QPointF(16, 28.5));
     }},
    {"hexagon", [](Sketch &s) { polygon(s, 6, 12.5, std::numbers::pi / 6); }},
    {"triangle",
     [](Sketch &s) {
         s.outline({QPointF(16, 5), QPointF(28, 26), QPointF(4, 26)});
     }},
    {"diamond",
     [](Sketch &s) {
         s.outline({QPointF(16, 3), QPointF(29, 16), QPointF(16, 29), QPointF(3, 16)});
     }},
    {"circle.grid.2x2",
     [](Sketch &s) {
         for (double x : {10.0, 22.0})
             for (double y : {10.0, 22.0})
                 s.ring(QPointF(x, y), 5);
     }},
    {"questionmark.square.dashed",
     [](Sketch &s) {
         // The dashes are for the frame alone: the next pen call names no style and so returns to
         // a solid line, without which the question mark would be broken up as well.
         s.pen(2, Qt::DashLine);
         s.box(QRectF(4, 4, 24, 24), 3);
         s.pen(2.4);
         s.stroke(questionHook(QPointF(16, 8.5), 3.5));
         s.dot(QPointF(16, 23), 1.5);
     }},
};

} // namespace

// Answers nothing for a name that is not in the table, and such a name leaves no trace in the map.
std::optional<QIcon> IconDrawings::draw(std::string_view symbol) {
    // Each mark is drawn once: the lists ask for theirs at every paint of every row. Marks are
    // used on the interface's thread only, as pixmaps are; they are kept to the end, never
    // released after the application that drew them.
    static auto &drawn = *new std::unordered_map<std::string_view, QIcon>;
    for (const Drawing &drawing : drawings) {
        if (drawing.symbol != symbol)
            continue;
        // The key is the table's own text, not the caller's view, whose characters may be gone by
        // the next call while the map lives on.
        if (const auto kept = drawn.find(drawing.symbol); kept != drawn.end())
            return kept->second;
        QPixmap pixmap(side, side);
        // A new pixmap's contents are undefined, and the transparent fill also gives it the alpha
        // channel that the cuts need.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        Sketch sketch(painter);
        drawing.draw(sketch);
        // Painting must be over before the icon takes the pixmap; the painter's destructor would
        // run only after the return expression below.
        painter.end();
        // What goes back is a copy of the kept icon, which is cheap because QIcon shares its data.
        return drawn.emplace(drawing.symbol, QIcon(pixmap)).first->second;
    }
    return std::nullopt;
}

} // namespace corvane::ui
