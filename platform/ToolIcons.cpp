/*
 * Draws every tool-bar picture with QPainter into a transparent pixmap, so no image files are
 * loaded. MakeToolIcon makes a pixmap of kSize times kScale device pixels and scales the painter
 * by kScale. paint() and its draw helpers can then work in one 24-unit square of logical
 * coordinates. The pixmap's device pixel ratio is then set so Qt shows it at kSize logical pixels.
 * AddToolButton wraps such an icon in a fixed-size button, caption under the picture, and appends
 * it to a tool bar.
 */
#include "ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

namespace {

// Every coordinate in paint() assumes this 24-unit square; anything drawn beyond it falls outside
// the pixmap and is clipped.
constexpr int kSize = 24;   // logical pixels
// With kScale 2 the pixmap is 48 by 48 device pixels, and setDevicePixelRatio in MakeToolIcon
// turns that back into 24 by 24 logical pixels.
constexpr qreal kScale = 2; // drawn at twice the size, crisp on high-density screens

void drawBox(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x1c), 1.2));
    p.setBrush(QColor(0xd9, 0xa4, 0x62));
    p.drawRect(r);
    p.drawLine(QPointF(r.left(), r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// Made for vertical shafts: the two head strokes differ only by ±4 on x, and dir turns them back
// along the shaft. StockIn, going down from (12, 1.5) to (12, 11), gives dir -1 and head ends at
// (8, 7) and (16, 7).
void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const qreal dir = to.y() > from.y() ? -1 : 1;
    p.drawLine(to, QPointF(to.x() - 4, to.y() + dir * 4));
    p.drawLine(to, QPointF(to.x() + 4, to.y() + dir * 4));
}

// A stack of discs: the picture of stored data.
void drawDrum(QPainter& p, qreal left, qreal width, qreal top, qreal bottom) {
    p.setPen(QPen(QColor(0x1a, 0x4f, 0x8b), 1.2));
    p.setBrush(QColor(0x5b, 0x9b, 0xd5));
    // The body spans top to bottom; the discs are drawn at bottom, middle and top in that order,
    // so the top one lies last over the body. For Catalogue (5 to 19) the discs are centred at y
    // 19, 12 and 5.
    p.drawRect(QRectF(left, top, width, bottom - top));
    p.setBrush(QColor(0x9d, 0xc3, 0xe6));
    for (qreal y : {bottom, (top + bottom) / 2, top})
        p.drawEllipse(QRectF(left, y - 2.5, width, 5));
}

// The head strokes go 4 back on x and 4 up and down; Close's arrow from (13, 12) to (22, 12) gets
// head ends (18, 8) and (18, 16).
void drawArrowRight(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    p.drawLine(to, QPointF(to.x() - 4, to.y() - 4));
    p.drawLine(to, QPointF(to.x() - 4, to.y() + 4));
}

// There is a case for each ToolIcon value; one without a case would leave the icon transparent.
// Within a case, later shapes reuse the pen and brush set earlier, so the order of the set calls
// matters.
void paint(QPainter& p, ToolIcon kind) {
    switch (kind) {
    case ToolIcon::Projects: {
        p.setPen(QPen(QColor(0x9c, 0x6b, 0x00), 1.2));
        p.setBrush(QColor(0xf6, 0xc3, 0x43));
        // The back of the folder, with a tab rising from y 8 to 6; the front panel drawn next
        // covers everything below y 10.
        QPainterPath folder;
        folder.moveTo(2, 6);
        folder.lineTo(9, 6);
        folder.lineTo(11, 8);
        folder.lineTo(22, 8);
        folder.lineTo(22, 20);
        folder.lineTo(2, 20);
        folder.closeSubpath();
        p.drawPath(folder);
        p.setBrush(QColor(0xff, 0xdc, 0x73));
        p.drawRect(QRectF(2, 10, 20, 10));
        p.setPen(QPen(QColor(0x9c, 0x6b, 0x00), 1.4));
        // Three lines at y 13, 15.5 and 18 on the front panel.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(6, 13 + i * 2.5), QPointF(18, 13 + i * 2.5));
        break;
    }
    case ToolIcon::StockIn:
        drawBox(p, QRectF(3, 12, 18, 10));
        drawArrow(p, QPointF(12, 1.5), QPointF(12, 11), QColor(0x1e, 0x8e, 0x3e));
        break;
    case ToolIcon::StockOut:
        drawBox(p, QRectF(3, 12, 18, 10));
        drawArrow(p, QPointF(12, 11), QPointF(12, 1.5), QColor(0xd9, 0x30, 0x25));
        break;
    case ToolIcon::Catalogue:
        drawDrum(p, 4, 16, 5, 19);
        break;
    case ToolIcon::StockCount: {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 3, 16, 19), 1.5, 1.5);
        p.setBrush(QColor(0x88, 0x88, 0x88));
        p.drawRoundedRect(QRectF(8, 1.5, 8, 3.5), 1, 1);
        p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Three ticks at y 9, 13.5 and 18: a short stroke down to (8, y + 1.5), then a longer one
        // up to (10.5, y - 1.5). The lines drawn after start at x 12 on the same rows.
        for (int i = 0; i < 3; ++i) {
            const qreal y = 9 + i * 4.5;
            p.drawLine(QPointF(6.5, y), QPointF(8, y + 1.5));
            p.drawLine(QPointF(8, y + 1.5), QPointF(10.5, y - 1.5));
        }
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.4));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(12, 9 + i * 4.5), QPointF(17.5, 9 + i * 4.5));
        break;
    }
    case ToolIcon::Password: {
        p.setPen(QPen(QColor(0x8a, 0x6d, 0x00), 1.2));
        p.setBrush(QColor(0xf2, 0xc2, 0x1b));
        p.drawEllipse(QRectF(2, 7, 10, 10));
        QPainterPath shaft;
        shaft.addRect(QRectF(11, 10.5, 11, 3));
        shaft.addRect(QRectF(17, 13.5, 2, 3.5));
        shaft.addRect(QRectF(20, 13.5, 2, 2.5));
        // simplified() merges the three overlapping rectangles into one outline, so no edge is
        // stroked where the teeth meet the shaft.
        p.drawPath(shaft.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4.5, 10.5, 3, 3));
        break;
    }
    case ToolIcon::Exit: {
        const QColor red(0xc6, 0x28, 0x28);
        p.setPen(QPen(red, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 120 degrees and spans 300,
        // ending at 60. This leaves a gap at the top for the vertical stroke at x 12.
        p.drawArc(QRectF(4, 4.5, 16, 16), 120 * 16, 300 * 16);
        p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
        break;
    }
    case ToolIcon::Add: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x8e, 0x3e));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 7), QPointF(12, 17));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        break;
    }
    case ToolIcon::Edit: {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 14, 18));
        p.setPen(QPen(QColor(0x1a, 0x4f, 0x8b), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 19), QPointF(20.5, 7.5));
        // A flat cap ends this short segment at its points rather than half a pen width past them,
        // as the shaft's round cap does.
        p.setPen(QPen(QColor(0xf2, 0xc2, 0x1b), 3.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(19, 9), QPointF(21.5, 6.3));
        break;
    }
    case ToolIcon::Delete: {
        p.setPen(QPen(QColor(0x6d, 0x1b, 0x1b), 1.2));
        p.setBrush(QColor(0xe5, 0x73, 0x73));
        p.drawRect(QRectF(6, 7, 12, 15));
        p.drawRect(QRectF(4, 4.5, 16, 2.5));
        p.drawRect(QRectF(9.5, 2, 5, 2.5));
        p.setPen(QPen(QColor(0x6d, 0x1b, 0x1b), 1.4));
        // Three lines at x 9.5, 12 and 14.5 inside the can.
        for (qreal x : {9.5, 12.0, 14.5})
            p.drawLine(QPointF(x, 10), QPointF(x, 19));
        break;
    }
    case ToolIcon::Close: {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(QColor(0xd7, 0xcc, 0xc8));
        p.drawRect(QRectF(3, 2, 12, 20));
        p.setBrush(QColor(0x8d, 0x6e, 0x63));
        p.drawEllipse(QRectF(11, 11, 2.5, 2.5));
        drawArrowRight(p, QPointF(13, 12), QPointF(22, 12), QColor(0xc6, 0x28, 0x28));
        break;
    }
    case ToolIcon::Save: {
        p.setPen(QPen(QColor(0x1a, 0x4f, 0x8b), 1.2));
        p.setBrush(QColor(0x5b, 0x9b, 0xd5));
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 3, 11, 7));
        p.setBrush(QColor(0x1a, 0x4f, 0x8b));
        p.drawRect(QRectF(7.5, 14, 9, 7));
        break;
    }
    case ToolIcon::Reports: {
        // a sheet with a bar chart: figures of a period
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3, 2, 18, 20), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        const QColor bars[] = {QColor(0x1e, 0x6f, 0xd9), QColor(0x1e, 0x8e, 0x3e),
                               QColor(0xe0, 0x8a, 0x00)};
        const qreal heights[] = {7, 12, 9.5};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bars[i]);
            // Each bar stands on y 19: bar 0 at x 6 spans y 12 to 19, bar 1 at x 10.5 spans y 7 to
            // 19, bar 2 at x 15 spans y 9.5 to 19.
            p.drawRect(QRectF(6 + i * 4.5, 19 - heights[i], 3.2, heights[i]));
        }
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
        break;
    }
    case ToolIcon::OperationLog: {
        // a sheet of lines with a clock: who changed what, and when
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3, 2, 15, 19), 1.5, 1.5);
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1.4));
        // Four lines at y 6.5, 10, 13.5 and 17; the clock drawn afterwards covers the sheet's
        // lower right corner.
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(6, 6.5 + i * 3.5), QPointF(15, 6.5 + i * 3.5));
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        p.setBrush(QColor(0xff, 0xf4, 0xd6));
        p.drawEllipse(QPointF(17, 17), 5.5, 5.5);
        p.setPen(QPen(QColor(0x8b, 0x1a, 0x1a), 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 17), QPointF(17, 13.5));
        p.drawLine(QPointF(17, 17), QPointF(19.5, 18.5));
        break;
    }
    case ToolIcon::Warnings: {
        // a box with a red warning triangle: stock that runs short
        drawBox(p, QRectF(2, 9, 13, 12));
        QPainterPath sign;
        sign.moveTo(17, 4);
        sign.lineTo(23, 21);
        sign.lineTo(11, 21);
        sign.closeSubpath();
        p.setPen(QPen(QColor(0x8b, 0x1a, 0x1a), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xe0, 0x3a, 0x2f));
        p.drawPath(sign);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 10), QPointF(17, 15.5));
        p.drawPoint(QPointF(17, 18.5));
        break;
    }
    case ToolIcon::Maintenance: {
        // a database drum with a green shield: the data kept safe
        drawDrum(p, 2, 13, 5, 18);
        QPainterPath shield;
        shield.moveTo(17, 9);
        shield.lineTo(23, 11);
        shield.lineTo(22.5, 17);
        shield.quadTo(20.5, 21.5, 17, 23);
        shield.quadTo(13.5, 21.5, 11.5, 17);
        shield.lineTo(11, 11);
        shield.closeSubpath();
        p.setPen(QPen(QColor(0x14, 0x5a, 0x2a), 1.2));
        p.setBrush(QColor(0x2e, 0xa0, 0x4e));
        p.drawPath(shield);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.2, 16), QPointF(16.3, 18.2));
        p.drawLine(QPointF(16.3, 18.2), QPointF(20, 13.5));
        break;
    }
    case ToolIcon::Users: {
        // two people, one behind the other: the site office's users
        const auto person = [&](double x, double y, QColor fill) {
            p.setPen(QPen(fill.darker(160), 1.2));
            p.setBrush(fill);
            p.drawEllipse(QPointF(x, y), 3.6, 3.6);
            p.drawPie(QRectF(x - 6.5, y + 4.5, 13, 13), 0, 180 * 16);
        };
        // Drawn first, so the person at (9, 10) drawn next overlaps it and stands in front.
        person(16, 7, QColor(0x7f, 0xb2, 0xe5));
        person(9, 10, QColor(0xf0, 0xa8, 0x30));
        break;
    }
    }
}

} // namespace

QIcon MakeToolIcon(ToolIcon kind) {
    QPixmap pixmap(int(kSize * kScale), int(kSize * kScale));
    // A new pixmap's contents are undefined, so it is cleared to transparent before any drawing.
    pixmap.fill(Qt::transparent);
    {
        // The painter ends with this scope, before the device pixel ratio is set and the pixmap is
        // copied into the icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        paint(p, kind);
    }
    pixmap.setDevicePixelRatio(kScale);
    return QIcon(pixmap);
}

QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& caption,
                           ToolIcon icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(MakeToolIcon(icon));
    // The icon is drawn at 24 units but shown at 20, so Qt scales it down.
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A fixed 75 by 40 keeps every button the same size whatever the length of its caption.
    button->setFixedSize(75, 40);
    // The bar takes the button, which is already its child; it is returned so the caller can
    // connect to it.
    bar->addWidget(button);
    return button;
}
