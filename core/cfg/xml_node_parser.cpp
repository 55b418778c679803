/*
 * Builds a node tree from parser events and carries out the directive elements on the way. A start
 * tag is first charged to the memory budget, then substIncludes decides whether it becomes a node,
 * is replaced by an included tree or is dropped, and ignoredEnds_ carries that verdict to the
 * matching end tag. Included files are read by a child parser working within what is left of this
 * parser's byte budget. When a parse fails or is refused, dropTreeOnError deletes the tree. The
 * macro parser pointer is per thread, but the event callbacks are shared by the process.
 */
#include "core/cfg/xml_node_parser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/common/ca_result_codes.h"
#include "core/common/guarded_call.h"
#include "core/common/result_codes.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {

// What one element and one attribute of the tree take: the record, its heap
// header and its slot in its owner's list grown by doubling.
constexpr size_t kHeapHeader = 16;
// Two pointers per slot, because a list that has just doubled is about half empty.
constexpr size_t kElementCost = sizeof(TCXMLNode) + kHeapHeader + 2 * sizeof(void*);
constexpr size_t kAttributeCost = sizeof(TCXMLAttribute) + kHeapHeader + 2 * sizeof(void*);

// The registered parser whose parse is running on this thread, or null.
// Each thread has its own: a document read on one thread never sees the
// macros of a document read on another.
thread_local TCXMLNodeParser* gMacroParser = nullptr;

// Makes a parser the one whose macros apply, for the length of its parse,
// and gives the including parse its own back afterwards.
class MacroScope {
 public:
  explicit MacroScope(TCXMLNodeParser* parser) : previous_(gMacroParser) { gMacroParser = parser; }
  ~MacroScope() { gMacroParser = previous_; }
  MacroScope(const MacroScope&) = delete;
  MacroScope& operator=(const MacroScope&) = delete;

 private:
  TCXMLNodeParser* previous_;
};

TXMLParserEvent gOnFileIncluded = nullptr;
void* gOnFileIncludedUser = nullptr;
TXMLParserEvent gOnRefSubsted = nullptr;
void* gOnRefSubstedUser = nullptr;

void XMLCALL piHandler(void* ud, const XML_Char* target, const XML_Char* data) {
  static_cast<TCXMLNodeParser*>(ud)->onProcessigInstuction(target, data);
}

// Resolves links and relative parts so that two spellings of one file compare equal. When realpath
// fails, for instance because the file does not exist, the path is used as given.
std::string canonicalPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  free(real);
  return out;
}

}  // namespace

std::string xmlSubstDocumentMacro(const std::string& text) {
  return gMacroParser ? gMacroParser->expandMacro(text) : text;
}

void setOnFileIncluded(TXMLParserEvent callback, void* user) {
  gOnFileIncluded = callback;
  gOnFileIncludedUser = user;
}

void setOnXMLRefSubsted(TXMLParserEvent callback, void* user) {
  gOnRefSubsted = callback;
  gOnRefSubstedUser = user;
}

// Answers the user pointer and gives the callback through out, so a caller can keep the pair and
// set it back later.
void* getOnXMLRefSubsted(TXMLParserEvent& out) {
  out = gOnRefSubsted;
  return gOnRefSubstedUser;
}

TCXMLNodeParser::TCXMLNodeParser(bool registerForMacros)
    : TCXMLBaseParser(nullptr), registered_(registerForMacros) {}

TCXMLNodeParser::~TCXMLNodeParser() {
  delete root_;
  root_ = nullptr;
}

void TCXMLNodeParser::clear() {
  TCXMLBaseParser::clear();
  delete root_;
  // current_ and macroNode_ point into the deleted tree and must go with it. includeChain_ and
  // includerBudget_ are kept: the including parser sets them before the child loads its file.
  root_ = current_ = macroNode_ = nullptr;
  ignoredEnds_.clear();
  pendingText_.clear();
  substitutedNodes_ = 0;
  substitutedBytes_ = 0;
  treeBytes_ = 0;
  refused_ = false;
}

int TCXMLNodeParser::doParse(const char* text) {
  MacroScope scope(registered_ ? this : nullptr);
  // Must be set before the base parse starts, since the tree budget and the copy budget are both
  // computed from it while tags arrive.
  documentBytes_ = text ? strlen(text) : 0;
  return dropTreeOnError(TCXMLBaseParser::doParse(text));
}

int TCXMLNodeParser::doParse(const std::vector<std::string>& lines) {
  MacroScope scope(registered_ ? this : nullptr);
  documentBytes_ = 0;
  for (const std::string& l : lines) documentBytes_ += l.size();
  return dropTreeOnError(TCXMLBaseParser::doParse(lines));
}

int TCXMLNodeParser::dropTreeOnError(int rc) {
  // refused_ is tested besides rc so that a refused document fails even if the base parse reports
  // 0; it then gets kOperationFailed.
  if (rc == 0 && !refused_) return 0;
  delete root_;
  root_ = current_ = macroNode_ = nullptr;
  return rc != 0 ? rc : static_cast<int>(vyrc::kOperationFailed);
}

bool TCXMLNodeParser::chargeTree(size_t bytes) {
  if (refused_) return false;
  // A 1 MiB document gets the 64 MiB minimum, a 10 MiB one gets 100 MiB. Once refused, later calls
  // fail at the test above, so the message is logged once.
  const size_t budget = std::max(kMinTreeMemory, kTreeMemoryPerByte * documentBytes_);
  treeBytes_ += bytes;
  if (treeBytes_ <= budget) return true;
  vydoc::logTrFmt(vyrc::kOperationFailed, "Дерево документа XML \"%s\" заняло бы больше %zu байт памяти!",
                  fileName_.c_str(), budget);
  refused_ = true;
  stopParser();
  return false;
}

size_t TCXMLNodeParser::copyByteBudget() const {
  if (includerBudget_) return *includerBudget_;
  // A 4 KiB document gets the 64 KiB minimum, a 10 KiB one gets 80 KiB. An included file skips
  // this formula, or its own size would raise the limit.
  return std::max(kMinCopyBytes, kCopyGrowthFactor * documentBytes_);
}

size_t TCXMLNodeParser::bytesLeft() const {
  const size_t budget = copyByteBudget();
  // The min keeps the unsigned subtraction from wrapping to a huge remainder.
  return budget - std::min(budget, substitutedBytes_);
}

bool TCXMLNodeParser::chargeBytes(size_t bytes) {
  if (bytes > bytesLeft()) return false;
  substitutedBytes_ += bytes;
  return true;
}

void TCXMLNodeParser::refuseCopy(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vydoc::logTrFmtV(vyrc::kOperationFailed, format, ap);
  va_end(ap);
  refused_ = true;
  stopParser();
}

bool TCXMLNodeParser::fitsBelowCurrent(int height) const {
  int depth = 0;
  // Counts the owners above current_, so depth is 0 at the root. depth + height is then the level
  // of the deepest new node, which must stay below kMaxDepth.
  for (const TCXMLNode* n = current_; n && n->owner(); n = n->owner()) ++depth;
  return depth + height < kMaxDepth;
}

bool TCXMLNodeParser::admitCopy(const TCXMLNode& src, const char* path) {
  const int budget = kMaxSubstitutedNodes - substitutedNodes_;
  // The source itself is not copied, hence the - 1. The limit of budget + 2 still lets an excess
  // show: with 3 nodes left the count can reach 5, less one is 4, and 4 > 3 refuses.
  const int size = src.subtreeSize(budget + 2) - 1;
  const size_t bytes = src.subtreeBytes(bytesLeft() + 1);
  if (size > budget || bytes > bytesLeft()) {
    refuseCopy("Макроподстановка \"%s\" слишком велика!", path ? path : "");
    return false;
  }
  if (!fitsBelowCurrent(src.subtreeHeight(kMaxDepth + 1) - 1)) {
    refuseCopy("Макроподстановка \"%s\" слишком глубока!", path ? path : "");
    return false;
  }
  // Nothing is charged until size, bytes and height have all passed, so a refused copy uses up no
  // budget. The bytes were compared with bytesLeft() above, so this charge fits.
  substitutedNodes_ += size;
  chargeBytes(bytes);
  return true;
}

TCXMLNode* TCXMLNodeParser::getRoot(const char* name) {
  if (!root_) root_ = createNode(name, nullptr);
  return root_;
}

TCXMLNode* TCXMLNodeParser::createNode(const char* name, const char** atts) {
  return nodeCreator_ ? nodeCreator_(name, atts) : new TCXMLNode(name, atts);
}

// A null parent means the root, which is created with a null name when there is no tree yet.
TCXMLNode* TCXMLNodeParser::createChild(TCXMLNode* parent, const char* name) {
  TCXMLNode* n = createNode(name, nullptr);
  (parent ? parent : getRoot(nullptr))->insert(n);
  return n;
}

int TCXMLNodeParser::initParser(unsigned char b) {
  int r = TCXMLBaseParser::initParser(b);
  if (r == 0) XML_SetProcessingInstructionHandler(parser_, VyxGuarded<piHandler, StopParserOnThrow>::call);
  return r;
}

bool TCXMLNodeParser::parseLine(const char*, const char** atts) {
  if (!current_ || !atts) return true;
  // An inherited copy is checked against the document's limits first; a
  // refused one has stopped the parse. Without copy directives "__inherits"
  // is an attribute like any other.
  TCXMLNode::InheritRule rule;
  rule.copies = canSubstRefs();
  rule.admit = [this](const TCXMLNode& src, const char* path) { return admitCopy(src, path); };
  current_->setAttributes(atts, rule);
  return true;
}

// Text is collected whole between tags and trimmed once, so that entity
// references and line breaks inside a value keep the blanks around them.
// It is held twice, pending and as the value it becomes.
void TCXMLNodeParser::onCharData(const char* s, int len) {
  if (!s || len <= 0 || !chargeTree(2 * static_cast<size_t>(len))) return;
  pendingText_.append(s, static_cast<size_t>(len));
}

void TCXMLNodeParser::flushText() {
  if (pendingText_.empty()) return;
  std::string t = vydoc::trim(pendingText_);
  pendingText_.clear();
  // Text made only of blanks sets no value, so the indentation between child elements does not
  // overwrite one.
  if (!t.empty()) doCharData(t.data(), static_cast<int>(t.size()));
}

void TCXMLNodeParser::onStartTag(const char* name, const char** atts) {
  size_t bytes = kElementCost + (name ? strlen(name) : 0);
  for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2)
    bytes += kAttributeCost + strlen(atts[i]) + strlen(atts[i + 1]);
  if (!chargeTree(bytes)) return;
  // The pending text belongs to the element still current here; it must be stored before the new
  // tag moves current_.
  flushText();
  TCXMLBaseParser::onStartTag(name, atts);
}

void TCXMLNodeParser::onEndTag(const char* name) {
  flushText();
  TCXMLBaseParser::onEndTag(name);
}

void TCXMLNodeParser::doCharData(const char* s, int len) {
  if (current_) current_->setValue(s, len);
}

void TCXMLNodeParser::setupMacros() {
  // The first "__defines" element to become current supplies the macros; later ones stay ordinary
  // nodes.
  if (!macroNode_ && current_ && current_->name() == "__defines") macroNode_ = current_;
}

void TCXMLNodeParser::doStartTag(const char* name, const char** atts) {
  if (!root_) {
    root_ = createNode(name, atts);
    current_ = root_;
    ignoredEnds_.push_back(false);
    setupMacros();
    TCXMLBaseParser::doStartTag(name, atts);
    return;
  }
  int r = substIncludes(name, atts);
  // One entry is pushed for each start tag, the root's included, so that doEndTag pops the verdict
  // of its own element. After a dropped "__subst" the popped true leaves current_ where it was.
  ignoredEnds_.push_back(r < 0);
  if (r == 0) {
    if (current_) current_ = current_->addChild(current_, name);
    setupMacros();
    TCXMLBaseParser::doStartTag(name, atts);
  } else if (r == 1) {
    setupMacros();
    TCXMLBaseParser::doStartTag(name, atts);
  } else {
    setupMacros();
  }
}

void TCXMLNodeParser::doEndTag(const char* name) {
  bool ignored = false;
  if (!ignoredEnds_.empty()) {
    ignored = ignoredEnds_.back();
    ignoredEnds_.pop_back();
  }
  if (ignored) return;
  TCXMLBaseParser::doEndTag(name);
  // This also closes an "__include": current_ is then the included root, and its owner is the node
  // that held the directive.
  current_ = current_ ? current_->owner() : nullptr;
}

const TCXMLNode* TCXMLNodeParser::macroEntry(const char* text) const {
  if (!macroNode_ || !text || !*text) return nullptr;
  // The first character is skipped unchecked: "$host" looks up "host" below "__defines".
  return macroNode_->findNode(text + 1);
}

std::string TCXMLNodeParser::getMacro(const char* text) const {
  const TCXMLNode* n = macroEntry(text);
  // An unknown name comes back as written, with its "$".
  return n ? n->getValue() : std::string(text ? text : "");
}

std::string TCXMLNodeParser::substMacro(const char* text) const {
  if (!text || text[0] != '$') return text ? text : "";
  return getMacro(text);
}

std::string TCXMLNodeParser::expandMacro(const std::string& text) {
  // A refused parse is ending: nothing more is put in.
  if (refused_ || text.empty() || text[0] != '$') return text;
  const TCXMLNode* n = macroEntry(text.c_str());
  if (!n) return text;
  // Charged on each use, so a 1000-byte value used five times takes 5000 bytes. The value goes in
  // as it stands; a "$" at its start is not looked up again here.
  if (!chargeBytes(n->getValue().size())) {
    refuseCopy("Макроподстановка \"%s\" слишком велика!", text.c_str());
    return text;
  }
  return n->getValue();
}

bool TCXMLNodeParser::substNode(const char* path) {
  // The path is searched from current_, and only the children of the node found are copied: a
  // source holding a and b gives current_ an a and a b, without the source element around them.
  TCXMLNode* src = current_ ? current_->findNode(path) : nullptr;
  if (!src) {
    vydoc::logTrFmt(vyrc::kOperationFailed, "Макроподстановка \"%s\" не найдена!", path ? path : "");
    return false;
  }
  // The children are taken before copying: the source may be an ancestor of
  // the node that receives the copies.
  std::vector<TCXMLNode*> kids;
  for (int i = 0; i < src->nodesCount(); ++i) kids.push_back(src->at(i));
  // Admission comes before the first insert, so a refused copy leaves no part of itself in the
  // tree.
  if (!admitCopy(*src, path)) return false;
  for (TCXMLNode* k : kids) {
    TCXMLNode* copy = k->duplicate();
    copy->setFlag(xnfSubstCopy, true);
    current_->insert(copy);
  }
  return true;
}

bool TCXMLNodeParser::includeAllowed(const std::string& path, const std::string& href) {
  std::string canon = canonicalPath(path);
  bool cycle = !fileName_.empty() && canonicalPath(fileName_) == canon;
  // Only files still being read are compared, so one file may be included twice side by side.
  for (const auto& f : includeChain_) cycle = cycle || f == canon;
  if (cycle) {
    vydoc::logTrFmt(vyrc::kOperationFailed, "Циклическое включение файла '%s'!", href.c_str());
    return false;
  }
  // With a named top document, whose chain is empty, sixteen nested levels of included files pass
  // and the seventeenth is refused.
  if (static_cast<int>(includeChain_.size()) >= kMaxIncludeDepth) {
    vydoc::logTrFmt(vyrc::kOperationFailed, "Превышена глубина вложенности включаемых файлов: '%s'!",
                  href.c_str());
    return false;
  }
  return true;
}

// Answers 0 for an ordinary element, 1 when an included root has taken the element's place and
// become current, and -1 when the element adds no node of its own. An error also gives -1, with
// the parser stopped.
int TCXMLNodeParser::substIncludes(const char* name, const char** atts) {
  if (macroMode_ == 0 || !name || strlen(name) < 2 || strncmp(name, "__", 2) != 0) return 0;
  if (strcmp(name, "__defines") == 0) return 0;
  const char* href = getStringValue(atts, "href");
  if (!href || !*href) {
    vydoc::logTrFmt(carc::kConfigFileError, "В директиве \"%s\" отсутствует ссылка!", name + 2);
    stopParser();
    return -1;
  }
  if (strcmp(name, "__include") == 0) {
    if (!canSubstIncludes()) return 0;
    const char* only = getStringValue(atts, "onlyIfExists");
    // strchr also finds the terminating zero, so without the last test an empty attribute would
    // count as yes.
    bool onlyIfExists = only && strchr("yYTt1", only[0]) && only[0];
    std::string path = findXCFGFile(href, vydoc::directoryOf(fileName_));
    if (path.empty()) {
      if (onlyIfExists) return -1;
      vydoc::logTrFmt(vyrc::kOperationFailed, "Ошибка поиска включаемого файла '%s'!", href);
      stopParser();
      return -1;
    }
    if (!includeAllowed(path, href)) {
      stopParser();
      return -1;
    }
    // Registered, so the included file's own "__defines" serve its attributes; the macros of this
    // document apply again once the child's parse ends.
    TCXMLNodeParser child(true);
    child.macroMode_ = macroMode_;
    child.nodeCreator_ = nodeCreator_;
    // The child works within the remainder at this moment, so nesting files cannot multiply the
    // budget.
    child.includerBudget_ = bytesLeft();
    child.includeChain_ = includeChain_;
    if (!fileName_.empty()) child.includeChain_.push_back(canonicalPath(fileName_));
    if (child.initParser(0) != 0) {
      vydoc::logFmt(vyrc::kOperationFailed, "%s", vydoc::tr("Ошибка инициализации дочернего парсера!").c_str());
      stopParser();
      return -1;
    }
    if (child.load(path.c_str()) != 0 || !child.rootPtr()) {
      stopParser();
      return -1;
    }
    TCXMLNode* included = child.rootPtr();
    if (!fitsBelowCurrent(included->subtreeHeight(kMaxDepth + 1))) {
      vydoc::logFmt(vyrc::kOperationFailed, "%s", vydoc::tr("Слишком глубокая вложенность элементов XML").c_str());
      stopParser();
      return -1;
    }
    // The included tree is charged whole: a chain of files each including
    // the next twice doubles it with every level.
    if (!chargeBytes(included->subtreeBytes(bytesLeft() + 1))) {
      refuseCopy("Включаемый файл '%s' слишком велик!", href);
      return -1;
    }
    // Until here the child owns the tree and its destructor frees it on the error returns above.
    // From here on the child must no longer hold it, or the tree would be deleted at the end of
    // this block.
    child.setRoot(nullptr);
    included->setFlag(xnfIncludedRoot, true);
    if (current_) current_->insert(included);
    current_ = included;
    if (gOnFileIncluded) gOnFileIncluded(this, path, included, gOnFileIncludedUser);
    return 1;
  }
  if (strcmp(name, "__subst") == 0) {
    if (!canSubstRefs()) return 0;
    // A refused copy has already stopped the parser; this stop is needed for a source that was not
    // found.
    if (!substNode(href)) stopParser();
    return -1;
  }
  vydoc::logTrFmt(vyrc::kOperationFailed, "Неизвестная дирректива: \"%s\"!", name);
  stopParser();
  return -1;
}

int TCXMLNodeParser::onProcessigInstuction(const char* target, const char* data) {
  if (!target || strcmp(target, "xcfgFileInfo") != 0 || !data) return 0;
  std::string d(data);
  size_t pos = 0;
  // Each pass consumes at least one character, so the loop ends.
  while (pos < d.size()) {
    size_t eq = d.find('=', pos);
    if (eq == std::string::npos) break;
    size_t q1 = d.find('"', eq);
    if (q1 == std::string::npos) break;
    size_t q2 = d.find('"', q1 + 1);
    if (q2 == std::string::npos) break;
    // For date="A" description="B" the passes give the pairs date, A and description, B. A missing
    // "=" or quote ends the loop and keeps the pairs already read.
    doProcessigInstuction(vydoc::trim(d.substr(pos, eq - pos)), vydoc::trim(d.substr(q1 + 1, q2 - q1 - 1)));
    pos = q2 + 1;
  }
  return 0;
}

bool TCXMLNodeParser::doProcessigInstuction(const std::string& name, const std::string& value) {
  if (name == "date") {
    fileTime_ = value;
    return true;
  }
  if (name == "description") {
    fileDescription_ = value;
    return true;
  }
  return false;
}

void TCXMLNodeParser::toXML(std::vector<std::string>& out, bool append) {
  // Without a tree, out keeps its old lines even when append is false.
  if (!root_) return;
  if (!append) out.clear();
  root_->putStrings(out, -1, true);
}

int TCXMLNodeParser::save(const char* file) {
  if (!root_) return -1;
  int r = TCXMLBaseParser::save(file);
  // The modified mark is cleared only after a successful save, so a failed one leaves the tree's
  // mark as it was.
  if (r == 0) root_->setModified(false);
  return r;
}
