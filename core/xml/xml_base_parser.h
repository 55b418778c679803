// Event-driven XML reader over expat: start, end, text and default events
// become virtual operations; the element depth is counted; a failed parse
// leaves its line, column and expat error code. Derived classes build trees.
#pragma once

#include <expat.h>

#include <string>
#include <vector>

class TCXMLBaseParser {
 public:
  // Documents nested deeper than this are refused: every tree walk is
  // recursive and must stay within the stack.
  static constexpr int kMaxDepth = 256;
  // Entity references may make a document's text (attribute values) at most
  // this many times longer than the document, once expat's threshold of
  // 8 MiB is passed; its default of 100 would let a small document fill
  // the memory before anything reads it.
  static constexpr float kMaxEntityAmplification = 10.0f;

  explicit TCXMLBaseParser(const char* startElement = nullptr);
  virtual ~TCXMLBaseParser();
  TCXMLBaseParser(const TCXMLBaseParser&) = delete;
  TCXMLBaseParser& operator=(const TCXMLBaseParser&) = delete;

  virtual void clear();
  virtual void onStartTag(const char* name, const char** atts);
  virtual void onEndTag(const char* name);
  virtual void onCharData(const char* s, int len);
  virtual void doCharData(const char* s, int len);
  virtual void doStartTag(const char* name, const char** atts);
  virtual void doEndTag(const char* name);
  virtual void onData(const char* s, int len);
  // One document given line by line (joined without separators).
  virtual int doParse(const std::vector<std::string>& lines);
  // One document in one text (UTF-8, or bytes whose declaration names their
  // encoding). 0 or a result code.
  virtual int doParse(const char* text);
  virtual int initParser(unsigned char);
  virtual void toXML(std::vector<std::string>& out, bool append);
  virtual int load(const char* file);
  virtual int save(const char* file);
  virtual bool validate();
  virtual bool parseLine(const char* name, const char** atts);

  XML_Parser parser() const { return parser_; }
  std::string getErrorText() const;
  int errorCode() const { return errorCode_; }
  int errorLine() const { return errorLine_; }
  int errorColumn() const { return errorColumn_; }
  const std::string& fileName() const { return fileName_; }
  void setFileName(const std::string& f) { fileName_ = f; }
  const std::string& refusedTag() const { return refusedTag_; }
  bool isModified() const { return modified_; }
  void setModified(bool m) { modified_ = m; }
  bool stopRequested() const { return stopRequested_; }
  int depth() const { return depth_; }
  // Encoding of the last document read ("windows-1251" or "UTF-8"); a save
  // writes the same encoding and declares it.
  const std::string& documentEncoding() const { return documentEncoding_; }
  void setDocumentEncoding(const std::string& e) { documentEncoding_ = e; }

 protected:
  // Ends the running parse (expat then reports "parsing aborted").
  void stopParser() noexcept;

  // Failure of an event handler that threw: the exception stays out of
  // expat's frames and the running parse ends with an error instead.
  struct StopParserOnThrow {
    template <typename R, typename... Args>
    static R failed(void* self, Args...) noexcept {
      static_cast<TCXMLBaseParser*>(self)->stopParser();
    }
  };

  bool skipping_ = false;
  bool modified_ = false;
  int errorCode_ = 0;
  int errorColumn_ = 0;
  int errorLine_ = 0;
  const char* encoding_ = "UTF-8";
  std::string startElement_;
  std::string refusedTag_;
  std::string fileName_;
  bool stopRequested_ = false;
  int depth_ = 0;
  XML_Parser parser_ = nullptr;
  std::string documentEncoding_ = "windows-1251";

 private:
  void freeParser();
  void recordError();
  static void XMLCALL startHandler(void* ud, const XML_Char* name, const XML_Char** atts);
  static void XMLCALL endHandler(void* ud, const XML_Char* name);
  static void XMLCALL charHandler(void* ud, const XML_Char* s, int len);
  static void XMLCALL defaultHandler(void* ud, const XML_Char* s, int len);
};

// Readers of expat's attribute arrays (name, value, ..., null).
int attrsCount(const char** atts);
// A null name means "val"; names compare ignoring letter case.
const char* getStringValue(const char** atts, const char* name);
int getIntValue(const char** atts, const char* name);
