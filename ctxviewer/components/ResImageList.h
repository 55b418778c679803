// An image list filled from a bitmap strip among the program's Qt resources
// (":/BMP_<name>", with or without a ".bmp" or ".png" suffix), cut into
// images of the list's width; the colour of the strip's bottom-left pixel
// is transparent.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class TResImageList : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ResourceName READ resourceName WRITE setResourceName)
  Q_PROPERTY(int PixelFormat MEMBER pixelFormat_)
  Q_PROPERTY(int Width MEMBER width_)
  Q_PROPERTY(int Height MEMBER height_)

 public:
  explicit TResImageList(QObject* parent = nullptr) : QObject(parent) {}

  QString resourceName() const { return resourceName_; }
  void setResourceName(const QString& name) { resourceName_ = name; }
  int width() const { return width_; }
  int height() const { return height_; }
  void setSize(int width, int height);

  // Loads ResourceName, as a form does once it is made. A missing or empty
  // strip leaves the list empty.
  void Loaded() { LoadBitmapFile(); }
  void LoadBitmapFile();
  // Loads the named strip; false, and the list unchanged, when there is none.
  bool LoadFromResource(const QString& name);

  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& image(int index) const { return images_.at(index); }
  QList<QIcon> icons() const;
  void Clear() { images_.clear(); }

 private:
  static QPixmap findStrip(const QString& name);
  void addStrip(const QPixmap& strip);
  QString resourceName_;
  int pixelFormat_ = 8;
  int width_ = 16;
  int height_ = 16;
  QList<QPixmap> images_;
};
