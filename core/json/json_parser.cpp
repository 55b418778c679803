/*
 * Turns JSON text into a tree of nodes in two passes. The tokenizer walks the text once and
 * records offsets and parent links, with superToken_ marking the token that takes the next value.
 * initJSTree then goes through the tokens in text order and makes or updates nodes, finding a
 * parent through the node pointer kept in its token. Both passes answer to one memory budget
 * computed from the text length. Parser state carries over between calls, so init() must run
 * before another text is parsed.
 */
#include "core/json/json_parser.h"

#include <cstring>

#include "core/xml/doc_text.h"

namespace {

// What one token and the node built for it take: both records, the heap
// headers of the node and of two texts longer than a string holds in
// place, and the node's slot in its parent's list grown by doubling.
constexpr size_t kHeapHeader = 16;
constexpr size_t kTokenCost = sizeof(TCJSNToken) + sizeof(TCJSNode) + 3 * kHeapHeader + 2 * sizeof(void*);

}  // namespace

// ---- tokenizer ------------------------------------------------------------

// The tokens grow in blocks: no initial capacity is needed.
TCJSNParser::TCJSNParser(int) { init(); }

// The 64 MiB floor decides up to about 6.7 million bytes: a text of 1,000,000 bytes scales to
// 10,000,000 and still gets 67,108,864.
size_t TCJSNParser::memoryBudget(unsigned length) {
  const size_t scaled = kMemoryPerByte * length;
  return scaled > kMinMemory ? scaled : kMinMemory;
}

TCJSNParser::~TCJSNParser() = default;

// parse() builds on these values: -1 in superToken_ means no parent yet, and a budget of 0 makes
// newToken refuse until parse has set one.
void TCJSNParser::init() {
  position_ = 0;
  nextToken_ = 0;
  superToken_ = -1;
  depth_ = 0;
  budget_ = 0;
  tokens_.clear();
}

TCJSNToken* TCJSNParser::tokens(int i) const {
  return i >= 0 && i < count() ? const_cast<TCJSNToken*>(&tokens_[static_cast<size_t>(i)]) : nullptr;
}

TCJSNToken* TCJSNParser::newToken() {
  // The limit is tested before the deque grows. nextToken_ stays equal to count(), so nextToken_ -
  // 1 is the index of the newest token.
  if ((tokens_.size() + 1) * kTokenCost > budget_) return nullptr;
  tokens_.emplace_back();
  ++nextToken_;
  return &tokens_.back();
}

void TCJSNParser::setParent(TCJSNToken* t, int parent) {
  t->parent = parent;
  t->parentToken = parent >= 0 ? tokens(parent) : nullptr;
}

// On success position_ rests on the closing quote and the loop in parse steps past it; invalid or
// unfinished text puts it back on the opening quote. The token spans what lies between the quotes,
// escapes left as written: for "ab" at offset 4, start is 5 and end is 7.
int TCJSNParser::parseString(const char* text, unsigned length) {
  unsigned start = position_;
  ++position_;
  for (; position_ < length && text[position_] != '\0'; ++position_) {
    char c = text[position_];
    if (c == '"') {
      TCJSNToken* t = newToken();
      if (!t) return kTooLarge;
      t->type = jsnString;
      t->start = static_cast<int>(start + 1);
      t->end = static_cast<int>(position_);
      setParent(t, superToken_);
      return 0;
    }
    if (c == '\\' && position_ + 1 < length) {
      ++position_;
      switch (text[position_]) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u':
          ++position_;
          for (int i = 0; i < 4 && position_ < length && text[position_] != '\0'; ++i) {
            if (!isxdigit(static_cast<unsigned char>(text[position_]))) {
              position_ = start;
              return kInvalid;
            }
            ++position_;
          }
          // The digit loop stops one past the last digit; stepping back lets the outer increment
          // land on the next character, which may be the closing quote.
          --position_;
          break;
        default:
          position_ = start;
          return kInvalid;
      }
    }
  }
  position_ = start;
  return kIncomplete;
}

int TCJSNParser::parsePrimitive(const char* text, unsigned length) {
  unsigned start = position_;
  for (; position_ < length && text[position_] != '\0'; ++position_) {
    char c = text[position_];
    if (c == '\t' || c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ']' || c == '}') {
      TCJSNToken* t = newToken();
      if (!t) return kTooLarge;
      t->type = jsnPrimitive;
      t->start = static_cast<int>(start);
      t->end = static_cast<int>(position_);
      setParent(t, superToken_);
      // The delimiter is left for parse, since a ',' or '}' still has to move superToken_ or close
      // a container.
      --position_;
      return 0;
    }
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      position_ = start;
      return kInvalid;
    }
  }
  position_ = start;
  return kIncomplete;
}

int TCJSNParser::parse(const char* text, unsigned length) {
  if (!text) return kInvalid;
  if (length == 0) length = static_cast<unsigned>(strlen(text));
  budget_ = memoryBudget(length);
  for (; position_ < length && text[position_] != '\0'; ++position_) {
    char c = text[position_];
    switch (c) {
      case '{':
      case '[': {
        // depth_ counts the containers now open, so the 513th nested one is refused.
        if (depth_ >= kMaxNesting) return kInvalid;
        TCJSNToken* t = newToken();
        if (!t) return kTooLarge;
        t->type = c == '{' ? jsnObject : jsnArray;
        t->start = static_cast<int>(position_);
        if (superToken_ != -1) {
          tokens(superToken_)->size++;
          setParent(t, superToken_);
        }
        superToken_ = nextToken_ - 1;
        ++depth_;
        break;
      }
      case '}':
      case ']': {
        if (nextToken_ < 1) return kInvalid;
        int type = c == '}' ? jsnObject : jsnArray;
        // The search for the container to close starts at the newest token and climbs the parent
        // links past finished ones. In {"a":{}} the last brace starts at the inner object, already
        // closed, passes the key a and reaches the outer object.
        TCJSNToken* t = tokens(nextToken_ - 1);
        for (;;) {
          if (t->start != -1 && t->end == -1) {
            if (t->type != type) return kInvalid;
            t->end = static_cast<int>(position_ + 1);
            superToken_ = t->parent;
            --depth_;
            break;
          }
          if (t->parent == -1) break;  // closes nothing: ignored
          t = tokens(t->parent);
        }
        break;
      }
      case '"': {
        int r = parseString(text, length);
        if (r < 0) return r;
        if (superToken_ != -1) tokens(superToken_)->size++;
        break;
      }
      case '\t': case '\r': case '\n': case ' ':
        break;
      case ':':
        // The newest token is the key just read. As the parent it gets the value counted in its
        // size, and a size above 0 later marks the string as a member name.
        superToken_ = nextToken_ - 1;
        break;
      case ',':
        // After a member's value the parent is still its key. In {"a":1,"b":2} the comma moves
        // superToken_ from a back to the object, so b becomes the object's child.
        if (superToken_ != -1) {
          TCJSNToken* s = tokens(superToken_);
          if (s->type != jsnArray && s->type != jsnObject) superToken_ = s->parent;
        }
        break;
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      case '8': case '9': case 't': case 'f': case 'n': {
        if (superToken_ != -1) {
          TCJSNToken* s = tokens(superToken_);
          // A bare value cannot stand directly in an object, where a key must come first, nor
          // follow a key that already has its value.
          if (s->type == jsnObject || (s->type == jsnString && s->size != 0)) return kInvalid;
        }
        int r = parsePrimitive(text, length);
        if (r < 0) return r;
        if (superToken_ != -1) tokens(superToken_)->size++;
        break;
      }
      default:
        return kInvalid;
    }
  }
  for (const TCJSNToken& t : tokens_)
    if (t.start != -1 && t.end == -1) return kIncomplete;
  return count();
}

// ---- nodes ----------------------------------------------------------------

TCJSNode::TCJSNode() = default;

TCJSNode::TCJSNode(TCJSNToken* token, const char* text) { init(token, text); }

TCJSNode::~TCJSNode() = default;

void TCJSNode::clear() {
  freeChildren();
  str().clear();
  value_.clear();
  type_ = valueType_ = 0;
}

static std::string tokenText(const TCJSNToken* t, const char* text) {
  if (!t || !text || t->start < 0 || t->end < t->start) return {};
  return std::string(text + t->start, static_cast<size_t>(t->end - t->start));
}

void TCJSNode::init(TCJSNToken* token, const char* text) {
  type_ = valueType_ = token->type;
  str() = tokenText(token, text);
  if (token->type == jsnString && token->size > 0) type_ = jsnMember;
  token->node = this;
}

void TCJSNode::setValue(TCJSNToken* token, const char* text) {
  // An array gets a new child for the value; other nodes store it in value_. The text passes
  // through htmlRefsToChars here, while member names stay raw.
  if (isArray()) {
    auto* child = new TCJSNode(token, text);
    child->str() = vydoc::htmlRefsToChars(child->str());
    append(child);
    token->node = child;
    return;
  }
  value_ = vydoc::htmlRefsToChars(tokenText(token, text));
  token->node = this;
  valueType_ = token->type;
}

// A member whose value is a container becomes that container and keeps its key as the name. The
// container's token then points here, so its children are attached to this node.
void TCJSNode::changeType(TCJSNToken* token) {
  type_ = token->type;
  token->node = this;
}

std::string TCJSNode::value() const {
  if (type_ == jsnObject || type_ == jsnArray || type_ == jsnMember) return value_;
  return str();
}

TCJSNode* TCJSNode::byPath(const char* path) const {
  if (!path || !*path) return nullptr;
  return static_cast<TCJSNode*>(findPathNode(path, '/'));
}

const TCJSNode* TCJSNode::nodeAt(const char* path) const {
  if (!path || !*path) return this;
  return byPath(path);
}

int TCJSNode::getValueType(const char* path) const {
  const TCJSNode* n = nodeAt(path);
  return n ? n->valueType_ : 0;
}

std::string TCJSNode::getStringValue(const char* path, const char* def) const {
  const TCJSNode* n = nodeAt(path);
  if (!n) return def ? def : "";
  return n->value();
}

int TCJSNode::getIntValue(const char* path, int def) const {
  std::string s = getStringValue(path, "");
  // Missing and empty values both end here, as the inner default is empty too; text that does not
  // parse also gives def.
  if (s.empty()) return def;
  auto v = vydoc::parseInt64(s, 10);
  return v ? static_cast<int>(*v) : def;
}

int TCJSNode::getHexValue(const char* path, int def) const {
  std::string s = getStringValue(path, "");
  if (s.empty()) return def;
  auto v = vydoc::parseInt64(s, 16);
  return v ? static_cast<int>(*v) : def;
}

bool TCJSNode::getBoolValue(const char* path, bool def) const {
  std::string s = getStringValue(path, "");
  if (s.empty()) return def;
  s = vydoc::toUpperAscii(s);
  // Other text does not fall back to def: "1" gives false even when def is true.
  return s == "TRUE" || s == "T" || s == "Y" || s == "YES";
}

TCJSNode* TCJSNode::firstThat(const char* name, bool ignoreCase) {
  if (!name) return nullptr;
  // Depth first, in order, without recursion.
  std::vector<TCJSNode*> stack{this};
  while (!stack.empty()) {
    TCJSNode* n = stack.back();
    stack.pop_back();
    if (ignoreCase ? vydoc::equalsIC(n->str(), name) : n->str() == name) return n;
    // Children are pushed last to first, so the first child is popped next and document order
    // holds.
    for (int i = n->count() - 1; i >= 0; --i) stack.push_back(n->at(i));
  }
  return nullptr;
}

// ---- tree builder -----------------------------------------------------------

TCJSParser::TCJSParser(int capacity) : TCJSNParser(capacity) {}

TCJSParser::~TCJSParser() = default;

// The base constructor runs its own init, not this override, because root_ does not exist yet at
// that point.
void TCJSParser::init() {
  badToken_ = nullptr;
  TCJSNParser::init();
  root_.clear();
}

// Returns 0 on success, unlike the base version, which returns the token count.
int TCJSParser::parse(const char* text, unsigned length) {
  int r = TCJSNParser::parse(text, length);
  if (r < 0) return r;
  return initJSTree(text);
}

// The bytes the tree copies out of the text: every value and name, and the
// raw text of every container that is not a member's value. A container
// nested in containers is copied once for each level, so nesting alone
// can multiply a text's size.
static size_t treeTextBytes(const TCJSNParser& tokens) {
  size_t bytes = 0;
  for (int i = 1; i < tokens.count(); ++i) {
    const TCJSNToken* t = tokens.tokens(i);
    const TCJSNToken* parent = t->parentToken;
    const bool memberValue = parent && parent->type == jsnString && parent->size > 0;
    if ((t->type == jsnObject || t->type == jsnArray) && memberValue) continue;
    // For [[[1]]] the nested elements add 5, 3 and 1 bytes, so 7 characters of text cost 9 in
    // copies.
    if (t->end > t->start) bytes += static_cast<size_t>(t->end - t->start);
  }
  return bytes;
}

int TCJSParser::initJSTree(const char* text) {
  badToken_ = nullptr;
  if (count() == 0) return kIncomplete;
  root_.clear();
  if (static_cast<size_t>(count()) * kTokenCost + treeTextBytes(*this) > budget()) return kTooLarge;
  // The root is unnamed: its text is not copied.
  root_.init(tokens(0), nullptr);
  for (int i = 1; i < count(); ++i) {
    TCJSNToken* t = tokens(i);
    TCJSNode* parentNode = t->parentToken ? t->parentToken->node : nullptr;
    if (!parentNode) {
      badToken_ = t;
      return kIncomplete;
    }
    bool container = t->type == jsnObject || t->type == jsnArray;
    // In {"a":{"b":1}} the key a is appended to the root, the inner object turns that node into an
    // object, b is appended to it, and 1 becomes b's value.
    if (container && parentNode->type() == jsnMember) {
      parentNode->changeType(t);
    } else if ((container || t->type == jsnString) && t->size > 0) {
      auto* n = new TCJSNode(t, text);
      parentNode->append(n);
    } else if (container || t->type == jsnString || t->type == jsnPrimitive) {
      parentNode->setValue(t, text);
    } else {
      badToken_ = t;
      return kIncomplete;
    }
  }
  return 0;
}
