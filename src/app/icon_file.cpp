/*
 * Builds icons from image files through the toolkit's pixmap cache and compares icons by pixmap
 * identity. The two work together: a second load of an unchanged file takes the same pixmaps from
 * the cache, so same_images() can match their cache keys without looking at pixels.
 */
#include "app/icon_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QSet>
#include <QSize>

namespace {

// Keyed like the toolkit's own cache of loaded pixmaps: a file that changed is read afresh.
QString cache_key(const QFileInfo &info, int image)
{
    return QStringLiteral("quillo-icon:%1:%2:%3:%4")
        .arg(info.absoluteFilePath())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size())
        .arg(image);
}

} // namespace

QIcon icon_from_file(const QString &path)
{
    const QFileInfo info(path);
    QIcon icon;
    if (!info.isFile()) {
        return icon;
    }
    // Opened only to count the images; a cached image is not decoded again.
    QImageReader reader(path);
    // Some formats report 0 images; one read is still tried.
    const int count = qMax(reader.imageCount(), 1);
    QSet<QSize> sizes;
    for (int i = 0; i < count; ++i) {
        const QString key = cache_key(info, i);
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            // Cached images are not read, so the reader may lag behind i and has to be moved. It
            // starts at image 0, which needs no jump.
            if (i > 0 && !reader.jumpToImage(i)) {
                break;
            }
            const QImage image = reader.read();
            if (image.isNull()) {
                break;
            }
            pixmap = QPixmap::fromImage(image);
            QPixmapCache::insert(key, pixmap);
        }
        if (!sizes.contains(pixmap.size())) {
            sizes.insert(pixmap.size());
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

bool same_images(const QIcon &a, const QIcon &b)
{
    const QList<QSize> sizes = a.availableSizes();
    // Two empty icons count as different.
    if (sizes.isEmpty() || sizes != b.availableSizes()) {
        return false;
    }
    for (const QSize &size : sizes) {
        if (a.pixmap(size).cacheKey() != b.pixmap(size).cacheKey()) {
            return false;
        }
    }
    return true;
}
