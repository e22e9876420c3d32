/*
 * Supplies a QIcon whose engine starts with file names only and loads an image when a pixmap is
 * asked for. Painting goes through the pixmap method, which picks a file, scales it, applies the
 * mode's look and caches the result. The cache belongs to one engine; a clone starts with an empty
 * one.
 */
#include "lazy_icon.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace {

class LazyIconEngine : public QIconEngine {
  public:
    explicit LazyIconEngine(QMap<int, QString> files) : files_(std::move(files)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        Q_UNUSED(state);
        const int edge = Pick(std::min(size.width(), size.height()));
        if (edge == 0 || size.isEmpty()) {
            return {};
        }
        // Drawn again on every paint: each size and mode is made once.
        const quint64 key = quint64(size.width()) << 34 | quint64(size.height()) << 4 | mode;
        // The key holds the mode in its low four bits, the height from bit 4 and the width from
        // bit 34, so 24x24 normal and 24x24 disabled are separate entries.
        if (const auto made = made_.constFind(key); made != made_.cend()) {
            return *made;
        }
        QPixmap shown;
        shown.load(files_.value(edge));
        if (!shown.isNull() && shown.size() != size) {
            shown = shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // Disabled and selected looks are derived from the normal image by the current style.
        if (mode != QIcon::Normal && mode != QIcon::Active && !shown.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        // A failed load is kept as a null pixmap too, so the file is not tried again on each
        // paint.
        made_.insert(key, shown);
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF()
                                                         : qreal(1);
        // At ratio 2 a 24x24 rectangle asks for 48x48 pixels; setting the ratio afterwards makes
        // them cover 24x24 again.
        QPixmap shown = pixmap(rect.size() * ratio, mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, shown);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int edge = Pick(std::min(size.width(), size.height()));
        // With a single 24 file, asking for 16 reports 16 and asking for 48 reports 24.
        const int shown = std::min(edge, std::min(size.width(), size.height()));
        return edge == 0 ? QSize() : QSize(shown, shown);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int edge : files_.keys()) {
            sizes.append(QSize(edge, edge));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new LazyIconEngine(files_); }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    bool isNull() override { return files_.isEmpty(); }

  private:
    // The smallest file at least as large as asked, else the largest.
    int Pick(int edge) const {
        if (files_.isEmpty()) {
            return 0;
        }
        // With files 16, 24 and 32, an edge of 20 picks 24 and 64 falls back to 32.
        const auto at = files_.lowerBound(edge);
        return at != files_.cend() ? at.key() : files_.lastKey();
    }

    QMap<int, QString> files_;
    QHash<quint64, QPixmap> made_;
};

}  // namespace

QIcon LazyIcon(const QMap<int, QString>& filesByEdge) {
    return QIcon(new LazyIconEngine(filesByEdge));
}
