// A small JSON reader: a strict one-pass tokenizer and a tree of named nodes
// with typed getters over paths. Read-only; nothing writes JSON through it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "rtl/TCNSStringNode.h"

enum TCJSNTokenType { jsnUndefined = 0, jsnObject = 1, jsnArray = 2, jsnString = 3, jsnPrimitive = 4 };
// Node type of a member key that has a value.
constexpr int jsnMember = 5;

class TCJSNode;

struct TCJSNToken {
  int type = jsnUndefined;
  int start = -1;  // first character (after the quote for strings)
  int end = -1;    // one past the last character; -1 while a container is open
  int size = 0;    // direct children; a key with a value has size 1
  int parent = -1;
  TCJSNToken* parentToken = nullptr;
  TCJSNode* node = nullptr;
};

class TCJSNParser {
 public:
  // The text would cost more memory than its budget (memoryBudget) allows.
  static constexpr int kTooLarge = -1;
  static constexpr int kInvalid = -2;
  static constexpr int kIncomplete = -3;
  // Containers nested deeper than this are refused as invalid text, so that
  // no walk over the tree can exhaust the stack.
  static constexpr int kMaxNesting = 512;
  // Memory a text may cost in tokens, nodes and the texts copied into them:
  // kMemoryPerByte times its length, and never less than kMinMemory, which
  // leaves a small text room for many short values. Every token counts what
  // it and its node take; a text of short values ("[0,0,0,...]") would
  // otherwise take well over a hundred times its size.
  static constexpr size_t kMemoryPerByte = 10;
  static constexpr size_t kMinMemory = size_t{64} << 20;
  static size_t memoryBudget(unsigned length);

  explicit TCJSNParser(int capacity = 64);
  virtual ~TCJSNParser();
  virtual void init();
  // Token count, or kInvalid / kIncomplete / kTooLarge. length 0: up to the NUL.
  virtual int parse(const char* text, unsigned length);
  TCJSNToken* tokens(int i) const;
  int count() const { return static_cast<int>(tokens_.size()); }

 protected:
  // A new token, or null when the text's budget has no room for one more.
  TCJSNToken* newToken();
  // The budget of the text the last parse was given.
  size_t budget() const { return budget_; }
  // Held by value: a deque keeps every token where it is as it grows, so the
  // parent pointers stay valid.
  std::deque<TCJSNToken> tokens_;
  unsigned position_ = 0;
  int nextToken_ = 0;
  int superToken_ = -1;

 private:
  int parseString(const char* text, unsigned length);
  int parsePrimitive(const char* text, unsigned length);
  void setParent(TCJSNToken* t, int parent);
  int depth_ = 0;
  size_t budget_ = 0;
};

// A node of the tree; its text is its name (a member's key, or the raw text
// of an array element).
class TCJSNode : public TCNSStringNode {
 public:
  TCJSNode();
  TCJSNode(TCJSNToken* token, const char* text);
  ~TCJSNode() override;
  TCJSNode(const TCJSNode&) = delete;
  TCJSNode& operator=(const TCJSNode&) = delete;

  void init(TCJSNToken* token, const char* text);
  void setValue(TCJSNToken* token, const char* text);
  void changeType(TCJSNToken* token);
  void clear() override;

  const std::string& name() const { return str(); }
  void setName(const std::string& name) { str() = name; }
  int type() const { return type_; }
  int valueType() const { return valueType_; }
  bool isArray() const { return type_ == jsnArray; }
  int count() const { return childCount(); }
  TCJSNode* at(int i) const { return static_cast<TCJSNode*>(child(i)); }
  TCJSNode* owner() const { return static_cast<TCJSNode*>(getParent()); }
  void append(TCJSNode* node) { addChild(node); }

  std::string value() const;
  // The runtime's path search: names separated by '/', a single name being a
  // direct child.
  TCJSNode* byPath(const char* path) const;
  int getValueType(const char* path) const;
  std::string getStringValue(const char* path, const char* def) const;
  int getIntValue(const char* path, int def) const;
  int getHexValue(const char* path, int def) const;
  bool getBoolValue(const char* path, bool def) const;
  TCJSNode* firstThat(const char* name, bool ignoreCase);

 private:
  const TCJSNode* nodeAt(const char* path) const;
  int type_ = 0;
  int valueType_ = 0;
  std::string value_;
};

class TCJSParser : public TCJSNParser {
 public:
  explicit TCJSParser(int capacity = 64);
  ~TCJSParser() override;
  void init() override;
  int parse(const char* text, unsigned length) override;
  // 0, kIncomplete, or kTooLarge when the tree's copies of the texts would
  // not fit in the budget of the text the tokenizer read.
  int initJSTree(const char* text);
  TCJSNode& root() { return root_; }
  TCJSNToken* badToken() const { return badToken_; }

 private:
  TCJSNode root_;
  TCJSNToken* badToken_ = nullptr;
};
