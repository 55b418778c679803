// Reader and writer of the system's XML configuration files (".xcfg"):
// builds a TCXMLNode tree and understands the directive elements "__include"
// (another file found along a search path), "__subst" (a copy of a subtree
// from elsewhere in the document) and "__defines" (document macros that
// replace attribute texts beginning with "$"), the processing instruction
// "xcfgFileInfo" (date and description) and the integrity code "hash".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/xml/xml_base_parser.h"
#include "core/xml/xml_node.h"

class TCXMLNodeParser;

using TXMLNodeCreator = TCXMLNode* (*)(const char* name, const char** atts);
using TXMLParserEvent = void (*)(TCXMLNodeParser* parser, const std::string& path, TCXMLNode* includedRoot,
                                 void* user);

// macroMode bits.
constexpr int xmmIncludes = 1;
constexpr int xmmSubstRefs = 2;

class TCXMLNodeParser : public TCXMLBaseParser {
 public:
  // Files included inside included files: deeper than this is an error.
  static constexpr int kMaxIncludeDepth = 16;
  // Nodes one document may gain by copies ("__subst" and "__inherits"
  // together): copies of copies would otherwise grow exponentially with the
  // file's length. A copy beyond it, or one that would hang deeper than
  // kMaxDepth, fails the parse and leaves no tree.
  static constexpr int kMaxSubstitutedNodes = 100000;
  // Bytes one document may gain beyond its own text: copies
  // (TCXMLNode::subtreeBytes), macro substitutions (the bytes of each value
  // put in) and included files (the bytes of the tree each brings) draw on
  // one budget of this many times the bytes of the document's own text,
  // and never less than kMinCopyBytes, so that a small file keeps room for
  // its templates. What the includes bring never raises it: an included
  // file is read within what is left of its includer's budget. Beyond it
  // the parse fails and leaves no tree.
  static constexpr size_t kCopyGrowthFactor = 8;
  static constexpr size_t kMinCopyBytes = 64 * 1024;
  // Memory the tree of one document may take: its elements, attributes and
  // texts, counted as they are read, stay within kTreeMemoryPerByte times
  // the bytes of the document's text; a small document has kMinTreeMemory.
  // Beyond it the parse fails and leaves no tree: an empty element ("<a/>")
  // costs some forty times its bytes, and entity references make text
  // longer than the document.
  static constexpr size_t kTreeMemoryPerByte = 10;
  static constexpr size_t kMinTreeMemory = size_t{64} << 20;

  // registerForMacros: while this parser reads a document, that document's
  // "__defines" resolve its attribute macros. The registration lasts for
  // the parse only; a parser without it hides the macros of any parse it
  // runs inside, so no document ever takes another document's macros.
  explicit TCXMLNodeParser(bool registerForMacros = false);
  ~TCXMLNodeParser() override;

  void clear() override;
  TCXMLNode* nodes() const { return root_; }
  TCXMLNode* rootPtr() const { return root_; }
  // Sets the root without destroying the old one; setRoot(nullptr) hands the
  // tree over to the caller.
  void setRoot(TCXMLNode* node) { root_ = node; }
  TCXMLNode* currentNode() const { return current_; }
  TCXMLNode* getRoot(const char* name);
  virtual TCXMLNode* createNode(const char* name, const char** atts);
  TCXMLNode* createChild(TCXMLNode* parent, const char* name);

  int initParser(unsigned char) override;
  bool parseLine(const char* name, const char** atts) override;
  void onStartTag(const char* name, const char** atts) override;
  void onEndTag(const char* name) override;
  void onCharData(const char* s, int len) override;
  void doStartTag(const char* name, const char** atts) override;
  void doEndTag(const char* name) override;
  void doCharData(const char* s, int len) override;
  void onData(const char*, int) override {}
  // A parse that fails leaves no tree: a tree cut short at the error
  // (too deep, a refused copy, a bad include) would look like a whole one.
  int doParse(const char* text) override;
  int doParse(const std::vector<std::string>& lines) override;
  void toXML(std::vector<std::string>& out, bool append) override;
  int save(const char* file) override;

  int onProcessigInstuction(const char* target, const char* data);
  virtual bool doProcessigInstuction(const std::string& name, const std::string& value);

  std::string getMacro(const char* text) const;
  std::string substMacro(const char* text) const;
  // substMacro during this parser's parse: a substituted value is charged
  // to the document's byte budget; one beyond it fails the parse.
  std::string expandMacro(const std::string& text);
  void setupMacros();
  bool substNode(const char* path);
  int substIncludes(const char* name, const char** atts);

  bool canSubstIncludes() const { return macroMode_ & xmmIncludes; }
  bool canSubstRefs() const { return macroMode_ & xmmSubstRefs; }
  void setMacroMode(int mode) { macroMode_ = mode; }
  int macroMode() const { return macroMode_; }
  void assignNodeCreator(TXMLNodeCreator f) { nodeCreator_ = f; }
  const std::string& fileTime() const { return fileTime_; }
  const std::string& fileDescription() const { return fileDescription_; }

  bool verifyHesh(const char* path, const char* attr);
  uint64_t calcXMLNodeHesh(const char* path, const char* attr);
  bool addHesh(const char* path, const char* attr);

 private:
  void flushText();
  // Checks a copy of src's children below the current node against the
  // document's budget and depth; a refused copy stops the parse.
  bool admitCopy(const TCXMLNode& src, const char* path);
  // Levels above the current node plus height stay within kMaxDepth.
  bool fitsBelowCurrent(int height) const;
  // Logs the translated format with the arguments and stops the parse.
  void refuseCopy(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int dropTreeOnError(int rc);
  // Counts bytes of the tree being read; false, with the parse stopped,
  // once they pass the document's tree budget.
  bool chargeTree(size_t bytes);
  size_t copyByteBudget() const;
  size_t bytesLeft() const;
  // Takes bytes from the budget; false (nothing taken) when they do not fit.
  bool chargeBytes(size_t bytes);
  const TCXMLNode* macroEntry(const char* text) const;
  bool includeAllowed(const std::string& path, const std::string& href);

  TCXMLNode* root_ = nullptr;
  TCXMLNode* macroNode_ = nullptr;
  TCXMLNode* current_ = nullptr;
  std::string fileTime_;
  std::string fileDescription_;
  bool registered_ = false;
  int macroMode_ = xmmIncludes | xmmSubstRefs;
  TXMLNodeCreator nodeCreator_ = nullptr;
  std::vector<bool> ignoredEnds_;   // per open element: its end tag is ignored
  std::string pendingText_;         // text of the current element, read whole
  std::vector<std::string> includeChain_;  // files being read above this one
  int substitutedNodes_ = 0;
  size_t substitutedBytes_ = 0;
  size_t documentBytes_ = 0;  // bytes of the text being parsed
  // Set for the parse of an included file: what is left of the including
  // document's budget, which is then this document's whole budget.
  std::optional<size_t> includerBudget_;
  size_t treeBytes_ = 0;  // memory of the tree read so far
  bool refused_ = false;  // a copy or the tree did not fit; the parse is ending
};

// Search for an included file: beside the including file, then along the
// ";"-separated folders of the configuration macro "xcfgInclude" (a folder
// beginning with "." is below the including file's folder). "" when none.
std::string findXCFGFile(const std::string& name, const std::string& baseDir);

void setOnFileIncluded(TXMLParserEvent callback, void* user);
void setOnXMLRefSubsted(TXMLParserEvent callback, void* user);
void* getOnXMLRefSubsted(TXMLParserEvent& out);
