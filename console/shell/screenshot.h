#pragma once

#include <QString>

class QWidget;

// Lays out and paints `window` and writes its picture (PNG by the file's extension) to `path`.
bool SaveScreenshot(QWidget* window, const QString& path);
