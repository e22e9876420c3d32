// Draws the console's icons: the 14 images of the function tree (24 x 24) and the program icon.
// Run once by hand (target lumarc-draw-icons) and commit the pictures:
//   lumarc-draw-icons console/resources/icons
#include <cmath>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kTeal(41, 101, 132);
const QColor kSky(96, 170, 210);
const QColor kGold(222, 170, 48);
const QColor kGrey(120, 128, 136);
const QColor kRed(196, 64, 56);
const QColor kGreen(70, 150, 90);

using Draw = std::function<void(QPainter&)>;

void Card(QPainter& p, QRectF r, QColor body) {
    p.setPen(QPen(body.darker(150), 1));
    p.setBrush(body);
    p.drawRoundedRect(r, 2.5, 2.5);
}

void Chip(QPainter& p, QRectF r) {
    p.setPen(QPen(kGold.darker(150), 0.8));
    p.setBrush(kGold);
    p.drawRoundedRect(r, 1, 1);
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
}

void Waves(QPainter& p, QPointF at, QColor colour) {
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        const double r = 2.5 * i;
        p.drawArc(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

void Gear(QPainter& p, QPointF c, double outer, QColor colour) {
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * 3.14159265 / teeth;
        const double r = (i % 2 == 0) ? outer : outer * 0.72;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(c, outer * 0.32, outer * 0.32);
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(colour);
    p.drawPath(path);
}

void Key(QPainter& p, QPointF head, QColor colour) {
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    QPainterPath path;
    path.addEllipse(head, 4.5, 4.5);
    path.addEllipse(head, 1.6, 1.6);
    p.drawPath(path);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(head + QPointF(4.5, 0), head + QPointF(14, 0));
    p.setPen(QPen(colour, 2));
    p.drawLine(head + QPointF(11, 0), head + QPointF(11, 3.5));
    p.drawLine(head + QPointF(13.5, 0), head + QPointF(13.5, 3));
}

void Label(QPainter& p, QRectF r, const QString& text, QColor colour, int pixel) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// Images in tree order; 3, 4 and 11 are in the list but used by no item.
const Draw kTree[14] = {
    // 0: card operations (a stack of cards)
    [](QPainter& p) {
        Card(p, QRectF(5, 3, 17, 12), kSky.lighter(120));
        Card(p, QRectF(2, 8, 18, 13), kTeal);
        Chip(p, QRectF(5, 11, 5, 4));
    },
    // 1: Ultralight (a thin card, one page strip)
    [](QPainter& p) {
        Card(p, QRectF(2, 6, 20, 13), kSky);
        p.fillRect(QRectF(4, 9, 16, 2), Qt::white);
        Label(p, QRectF(2, 11, 20, 8), QStringLiteral("UL"), Qt::white, 7);
    },
    // 2: MIFARE One (a card with a grid of sectors)
    [](QPainter& p) {
        Card(p, QRectF(2, 5, 20, 14), kTeal);
        p.setPen(QPen(Qt::white, 1));
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(5 + 4 * i, 8), QPointF(5 + 4 * i, 16));
        }
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
    },
    // 3: unused (an empty card)
    [](QPainter& p) { Card(p, QRectF(2, 5, 20, 14), kGrey); },
    // 4: unused (a card with a question mark)
    [](QPainter& p) {
        Card(p, QRectF(2, 5, 20, 14), kGrey);
        Label(p, QRectF(2, 5, 20, 14), QStringLiteral("?"), Qt::white, 11);
    },
    // 5: ISO14443-4 (a chip card with waves)
    [](QPainter& p) {
        Card(p, QRectF(1, 6, 16, 12), kTeal);
        Chip(p, QRectF(4, 9, 6, 5));
        Waves(p, QPointF(15, 12), kGold);
    },
    // 6: ISO15693 (a tag with an antenna coil)
    [](QPainter& p) {
        Card(p, QRectF(2, 2, 20, 20), Qt::white);
        p.setPen(QPen(kTeal, 1.2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            p.drawRect(QRectF(4.5 + 2.5 * i, 4.5 + 2.5 * i, 15 - 5 * i, 15 - 5 * i));
        }
        p.fillRect(QRectF(10, 10, 4, 4), kGold);
    },
    // 7: ISO7816 (the contact plate of a SAM)
    [](QPainter& p) {
        Card(p, QRectF(3, 3, 18, 18), kGrey.lighter(150));
        Chip(p, QRectF(6, 6, 12, 12));
    },
    // 8: device configuration (a gear)
    [](QPainter& p) { Gear(p, QPointF(12, 12), 10, kTeal); },
    // 9: DeviceSet (a reader with its field)
    [](QPainter& p) {
        p.setPen(QPen(kTeal.darker(140), 1));
        p.setBrush(kTeal);
        p.drawRoundedRect(QRectF(3, 9, 14, 12), 2, 2);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(7, 17), 1.5, 1.5);
        Waves(p, QPointF(12, 8), kSky);
    },
    // 10: DES/3DES (a key)
    [](QPainter& p) { Key(p, QPointF(6, 10), kGold); },
    // 11: unused (a padlock)
    [](QPainter& p) {
        p.setPen(QPen(kGrey, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 3, 10, 12), 0, 180 * 16);
        p.setPen(QPen(kGold.darker(150), 1));
        p.setBrush(kGold);
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
    },
    // 12: common tools (a wrench)
    [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGrey, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 17), QPointF(16, 8));
        p.setPen(QPen(kGrey.darker(130), 1));
        p.setBrush(kGrey);
        QPainterPath jaw;
        jaw.addEllipse(QPointF(17, 7), 5, 5);
        jaw.addRect(QRectF(17, 2, 5, 4));
        jaw.setFillRule(Qt::OddEvenFill);
        p.drawPath(jaw);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(6, 18), 3.2, 3.2);
    },
    // 13: ID card (a card with a portrait and text lines)
    [](QPainter& p) {
        Card(p, QRectF(1, 4, 22, 16), QColor(236, 240, 244));
        p.setPen(Qt::NoPen);
        p.setBrush(kTeal);
        p.drawEllipse(QPointF(17, 9.5), 2.3, 2.3);
        p.drawChord(QRectF(13, 12, 8, 8), 0, 180 * 16);
        p.fillRect(QRectF(4, 8, 8, 1.5), kGrey);
        p.fillRect(QRectF(4, 11.5, 8, 1.5), kGrey);
        p.fillRect(QRectF(4, 15, 6, 1.5), kGrey);
    },
};

bool Save(const QString& path, int size, double scale, const Draw& draw) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    return image.save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumarc-draw-icons <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int i = 0; i < 14; ++i) {
        const QString name = QStringLiteral("tree_%1.png").arg(i, 2, 10, QLatin1Char('0'));
        ok = Save(dir.filePath(name), 24, 1.0, kTree[i]) && ok;
    }
    // The program icon: a card in front of a reader's field, drawn on a 24-unit grid. The
    // 48-pixel picture is the window's; the hicolor set is what the desktop shows.
    const auto programIcon = [](QPainter& p) {
        Waves(p, QPointF(4, 6), kSky);
        Card(p, QRectF(3, 7, 19, 14), kTeal);
        Chip(p, QRectF(6, 11, 6, 5));
    };
    ok = Save(dir.filePath(QStringLiteral("lumarc.png")), 48, 2.0, programIcon) && ok;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        ok = dir.mkpath(folder) &&
             Save(dir.filePath(folder + QStringLiteral("/lumarc.png")), size, size / 24.0,
                  programIcon) &&
             ok;
    }
    return ok ? 0 : 1;
}
