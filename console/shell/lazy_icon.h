#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

// An icon drawn from one image file per edge length, each read the first time a size is drawn.
// QIcon::addFile reads every file at once, which start-up pays for sizes nobody draws.
QIcon LazyIcon(const QMap<int, QString>& filesByEdge);
