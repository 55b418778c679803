/*
 * Builds and walks a tree of named nodes in which each parent owns its children. The link is kept
 * on both sides, parent_ in the child and children_ in the parent, and the methods that add,
 * detach or free a node update both together. Searches go down from a node, while path names and
 * levels are found by following parent_ up to the root.
 */
#include "rtl/TCNSStringNode.h"

#include <cstring>

#include "rtl/textutil.h"

// A node given a parent is owned by it at once and will be freed with delete, so it has to be
// created with new.
TCNSStringNode::TCNSStringNode(const char* name, TCNSStringNode* parent)
    : TCString(name), parent_(nullptr), children_(0, 8) {
  if (parent) parent->addChild(this);
}
TCNSStringNode::~TCNSStringNode() {
  if (parent_) {
    // Unlinks first, so a node deleted directly does not leave its parent with a dangling pointer
    // that would be deleted again.
    parent_->children_.remove(this);
    parent_ = nullptr;
  }
  freeChildren();
}
// Moves a node here from its former parent, so it never has two owners. The node must not be this
// node or one of its ancestors: level() and pathName() follow parent_ until null and would never
// end.
TCNSStringNode* TCNSStringNode::addChild(TCNSStringNode* node) {
  if (!node) return nullptr;
  if (node->parent_) node->parent_->children_.remove(node);
  node->parent_ = this;
  children_.insert(node);
  return node;
}
// Returns the node even when it is not a direct child, so the result does not tell whether
// anything was detached.
TCNSStringNode* TCNSStringNode::detachChild(TCNSStringNode* node) {
  if (node && children_.remove(node)) node->parent_ = nullptr;
  return node;
}
void TCNSStringNode::freeChild(TCNSStringNode* node) {
  if (node && children_.remove(node)) {
    node->parent_ = nullptr;
    delete node;
  }
}
void TCNSStringNode::freeChildren() {
  while (children_.getCount() > 0) {
    TCNSStringNode* c = children_.atRemove(children_.getCount() - 1);
    // Cleared before the delete, so the child's destructor does not reach back into this
    // collection.
    c->parent_ = nullptr;
    delete c;
  }
}
TCNSStringNode* TCNSStringNode::findChild(const char* name, bool ignoreCase) const {
  if (!name) return nullptr;
  for (int i = 0; i < children_.getCount(); ++i) {
    TCNSStringNode* c = children_.at(i);
    if (ignoreCase ? c->compareIC(name) == 0 : c->compare(name) == 0) return c;
  }
  return nullptr;
}
TCNSStringNode* TCNSStringNode::findPathNode(const char* path, char separator, bool ignoreCase) const {
  const TCNSStringNode* node = this;
  if (!path) return nullptr;
  const char* p = path;
  while (*p) {
    const char* e = strchr(p, separator);
    std::string part = e ? std::string(p, e) : std::string(p);
    // Empty names are skipped, so "/a//b/" finds the same node as "a/b", and a path of separators
    // alone gives this node.
    if (!part.empty()) {
      node = node->findChild(part.c_str(), ignoreCase);
      if (!node) return nullptr;
    }
    if (!e) break;
    p = e + 1;
  }
  return const_cast<TCNSStringNode*>(node);
}
TCString TCNSStringNode::pathName(char separator) const {
  TCString out;
  // Climbs from this node and puts each name in front. For C under B under the root, out is "C"
  // and then "B/C". The root has no parent_, so its name is left out and its own path is empty.
  for (const TCNSStringNode* n = this; n && n->parent_; n = n->parent_) {
    TCString part(*n);
    if (!out.isEmpty()) part += separator;
    out.insert(0, part.c_str());
  }
  return out;
}
int TCNSStringNode::level() const {
  int l = 0;
  for (const TCNSStringNode* n = parent_; n; n = n->parent_) ++l;
  return l;
}
