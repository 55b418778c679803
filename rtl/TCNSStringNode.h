// A named tree node: the node's text is its name (it is a TCString); it owns
// its children (freed with delete when the node is destroyed).
#pragma once

#include "rtl/collections.h"
#include "rtl/TCString.h"

class RTL_API TCNSStringNode : public TCString {
 public:
  explicit TCNSStringNode(const char* name = "", TCNSStringNode* parent = nullptr);
  ~TCNSStringNode() override;

  const TCString& getName() const { return *this; }
  void setName(const char* name) { assign(name); }
  TCNSStringNode* getParent() const { return parent_; }
  int childCount() const { return children_.getCount(); }
  TCNSStringNode* child(int i) const { return children_.at(i); }
  TCCollection<TCNSStringNode>& children() { return children_; }
  // Appends a child (taking ownership; it is detached from a former parent).
  TCNSStringNode* addChild(TCNSStringNode* node);
  TCNSStringNode* detachChild(TCNSStringNode* node);   // ownership to the caller
  void freeChild(TCNSStringNode* node);
  void freeChildren();
  // The first direct child of that name (ignoreCase: case-folded), or null.
  TCNSStringNode* findChild(const char* name, bool ignoreCase = false) const;
  // Path search: names separated by the separator, each a direct child of the
  // previous; a single name finds a direct child. An empty path is this node.
  TCNSStringNode* findPathNode(const char* path, char separator = '/', bool ignoreCase = false) const;
  // Names from the root to this node joined with the separator (root excluded).
  TCString pathName(char separator = '/') const;
  int level() const;

 protected:
  TCNSStringNode* parent_;
  TCCollection<TCNSStringNode> children_;
};
