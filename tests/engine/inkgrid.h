#pragma once
// The ink of a drawn line of text, to compare it with another program's drawing of the same line.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdlib>

// The ink of an image, cropped to its bounds and scaled to a small grid of on and off cells.
inline QImage inkGrid(const QImage& image, QRect* bounds)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            if (qGray(gray.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    *bounds = box;
    if (box.isEmpty())
        return QImage();
    return gray.copy(box).scaled(48, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Empty when two drawings of one line have the same ink within a small tolerance (of size and of
// the cells that differ), else what differs.
inline QString inkDifference(const QImage& drawnImage, const QImage& referenceImage)
{
    QRect drawnBox, referenceBox;
    const QImage drawn = inkGrid(drawnImage, &drawnBox);
    const QImage ref = inkGrid(referenceImage, &referenceBox);
    if (drawn.isNull() || ref.isNull())
        return QStringLiteral("no ink");
    if (std::abs(drawnBox.width() - referenceBox.width()) > 2 + referenceBox.width() / 50 ||
        std::abs(drawnBox.height() - referenceBox.height()) > 3)
        return QStringLiteral("size %1 x %2 vs %3 x %4")
            .arg(drawnBox.width())
            .arg(drawnBox.height())
            .arg(referenceBox.width())
            .arg(referenceBox.height());
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differ += std::abs(qGray(drawn.pixel(x, y)) - qGray(ref.pixel(x, y))) > 96;
    if (differ > drawn.width() * drawn.height() / 20)
        return QStringLiteral("%1 cells differ").arg(differ);
    return QString();
}
