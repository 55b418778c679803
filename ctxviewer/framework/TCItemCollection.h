// A collection that a component publishes as an object property (a list
// view's columns, for example): a number of items, each an object whose
// properties are stored and translated by name.
#pragma once

#include <QObject>

class TCItemCollection {
 public:
  virtual ~TCItemCollection() = default;
  virtual int itemCount() const = 0;
  virtual QObject* itemAt(int index) const = 0;
};

#define TCItemCollection_iid "Velmar.TCItemCollection"
Q_DECLARE_INTERFACE(TCItemCollection, TCItemCollection_iid)
