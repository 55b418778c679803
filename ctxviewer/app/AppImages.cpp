/*
 * Registers the program's image resources and turns image list entries into icons; a null list or
 * an index out of range gives an empty icon.
 */
#include "ctxviewer/app/AppImages.h"

#include "ctxviewer/components/ResImageList.h"

static void initAppImageResource() { Q_INIT_RESOURCE(app_images); }

void initAppImages() {
  // The comma expression gives the void call a value, so a static's one-time initialisation can
  // run it.
  static const bool ready = (initAppImageResource(), true);
  (void)ready;
}

QIcon appImageIcon(const TResImageList* images, int index) {
  if (images == nullptr || index < 0 || index >= images->Count()) return QIcon();
  return QIcon(images->image(index));
}

QIcon appToolBarIcon(const TResImageList* normal, const TResImageList* hot, int index) {
  QIcon icon = appImageIcon(normal, index);
  if (icon.isNull()) return appImageIcon(hot, index);
  if (hot != nullptr && index < hot->Count()) icon.addPixmap(hot->image(index), QIcon::Active);
  return icon;
}
