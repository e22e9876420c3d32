#pragma once

#include <QString>

class QWidget;

// Lays out and paints `window` and writes its picture (PNG by the file's extension) to `path`.
bool SaveScreenshot(QWidget* window, const QString& path);

// The same with `dialog` shown over the window's centre, as the operator sees it. False also
// when the dialog does not fit in the window.
bool SaveScreenshotWithDialog(QWidget* window, QWidget* dialog, const QString& path);
