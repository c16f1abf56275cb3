/*
 * Paints every icon at run time with QPainter: coloured rounded badges with a bold glyph for the
 * toolbar, the status parts and the task types, and a clock face for the program. Badge draws one
 * size, and BadgeIcon bundles several sizes into one QIcon. The public functions build each
 * picture once and keep it in a function-local static or hash, so later calls return the same
 * icon.
 */
#include "app/Pictures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace vornix {
namespace {

QPixmap Badge(const QColor& colour, const QString& glyph, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The half-pixel inset keeps the outline inside the pixmap; corners round by a fifth of the
    // size, e.g. 3.2 px at 16.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
    QFont font;
    // Glyph height is three quarters of the badge: 12 px at 16, 24 px at 32.
    font.setPixelSize(size * 3 / 4);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pixmap;
}

QIcon BadgeIcon(const QColor& colour, const QString& glyph)
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(Badge(colour, glyph, size));
    return icon;
}

QPixmap ClockFace(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel short of half, so the rim stays inside; at 32 px r is 15, and the hands reach 10.5
    // up and 7.5 right.
    const qreal r = size / 2.0 - 1.0;
    const QPointF c(size / 2.0, size / 2.0);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x99), size / 12.0));
    p.setBrush(QColor(0xf4, 0xf8, 0xff));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0xc0, 0x30, 0x30), size / 10.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -r * 0.7));
    p.drawLine(c, c + QPointF(r * 0.5, 0));
    return pixmap;
}

}  // namespace

QIcon AppIcon()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 22, 24, 32, 48, 64})
            i.addPixmap(ClockFace(size));
        return i;
    }();
    return icon;
}

QIcon ToolbarPicture(int index)
{
    struct Look {
        const char* colour;
        const char* glyph;
    };
    static const Look looks[18] = {
        {"#3a6ea5", "面"}, {nullptr, nullptr}, {"#2e8b57", "+"},   {"#b22222", "−"},
        {"#d2691e", "改"}, {"#8b0000", "清"},  {nullptr, nullptr}, {"#228b22", "▶"},
        {"#a52a2a", "■"},  {"#6a5acd", "反"},  {"#4682b4", "选"},  {nullptr, nullptr},
        {"#008b8b", "新"}, {"#708090", "?"},   {"#556b2f", "托"},  {"#800000", "关"},
        {"#b8860b", "查"}, {"#444444", "退"},
    };
    // Out-of-range indexes and separator slots (null colour) give a null QIcon and are not cached.
    if (index < 0 || index >= 18 || !looks[index].colour)
        return {};
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, BadgeIcon(QColor(looks[index].colour),
                                           QString::fromUtf8(looks[index].glyph)));
    return *it;
}

QIcon StatusPicture(int part)
{
    static const char* colours[3] = {"#1f4e99", "#2e8b57", "#b8860b"};
    static const char* glyphs[3] = {"目", "进", "备"};
    if (part < 0 || part > 2)
        return {};
    static QHash<int, QIcon> cache;
    auto it = cache.find(part);
    if (it == cache.end())
        it = cache.insert(part, BadgeIcon(QColor(colours[part]), QString::fromUtf8(glyphs[part])));
    return *it;
}

QIcon TypePicture(int image)
{
    static const QIcon fixedPoint = BadgeIcon(QColor("#1f4e99"), QStringLiteral("点"));
    static const QIcon timer = BadgeIcon(QColor("#2e8b57"), QStringLiteral("时"));
    // Any value other than 0 gets the timer picture.
    return image == 0 ? fixedPoint : timer;
}

}  // namespace vornix
