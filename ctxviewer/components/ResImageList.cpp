/*
 * Finds a bitmap strip in the Qt resources, makes one colour transparent and cuts it into equal
 * images. Both loaders share findStrip and addStrip, and addStrip needs a strip that is not null,
 * which they check first.
 */
#include "ctxviewer/components/ResImageList.h"

#include <QBitmap>
#include <QImage>

// The images were cut to the old size, so they are dropped; the strip has to be loaded again
// afterwards.
void TResImageList::setSize(int width, int height) {
  width_ = width;
  height_ = height;
  images_.clear();
}

QPixmap TResImageList::findStrip(const QString& name) {
  if (name.isEmpty()) return {};
  for (const char* suffix : {"", ".bmp", ".png"}) {
    QPixmap strip(":/" + name + suffix);
    if (!strip.isNull()) return strip;
  }
  return {};
}

void TResImageList::addStrip(const QPixmap& strip) {
  const QImage image = strip.toImage();
  const QColor transparent = image.pixelColor(0, image.height() - 1);
  QPixmap masked = strip;
  masked.setMask(masked.createMaskFromColor(transparent, Qt::MaskInColor));
  // A strip 40 wide with width 16 gives images at 0 and 16; the remaining 8 pixels are ignored.
  for (int x = 0; width_ > 0 && x + width_ <= masked.width(); x += width_) images_ << masked.copy(x, 0, width_, height_);
}

void TResImageList::LoadBitmapFile() {
  images_.clear();
  const QPixmap strip = findStrip(resourceName_);
  if (!strip.isNull()) addStrip(strip);
}

bool TResImageList::LoadFromResource(const QString& name) {
  const QPixmap strip = findStrip(name);
  if (strip.isNull()) return false;
  images_.clear();
  addStrip(strip);
  resourceName_ = name;
  // A strip narrower than one image was found but yields nothing, so this is false with the list
  // already emptied.
  return !images_.isEmpty();
}

QList<QIcon> TResImageList::icons() const {
  QList<QIcon> out;
  for (const QPixmap& p : images_) out << QIcon(p);
  return out;
}
