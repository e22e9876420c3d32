/*
 * Grabs widgets into in-memory pixmaps, pasting a dialog's picture onto the window's when asked,
 * and returns false for an empty grab or failed save.
 */
#include "screenshot.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

bool SaveScreenshot(QWidget* window, const QString& path) {
    QApplication::processEvents();  // pending layouts and the log's scrolling
    const QPixmap picture = window->grab();
    return !picture.isNull() && picture.save(path);
}

bool SaveScreenshotWithDialog(QWidget* window, QWidget* dialog, const QString& path) {
    dialog->adjustSize();
    dialog->show();
    QApplication::processEvents();
    QPixmap picture = window->grab();
    const QPixmap box = dialog->grab();
    if (picture.isNull() || box.isNull() || box.width() > picture.width() ||
        box.height() > picture.height()) {
        return false;
    }
    // The size check above keeps both offsets from going negative; widths 800 and 300 give x =
    // 250.
    QPainter painter(&picture);
    painter.drawPixmap((picture.width() - box.width()) / 2, (picture.height() - box.height()) / 2,
                       box);
    // Painting must finish before the pixmap is read for saving.
    painter.end();
    return picture.save(path);
}
