#include "screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

bool SaveScreenshot(QWidget* window, const QString& path) {
    QApplication::processEvents();  // pending layouts and the log's scrolling
    const QPixmap picture = window->grab();
    return !picture.isNull() && picture.save(path);
}
