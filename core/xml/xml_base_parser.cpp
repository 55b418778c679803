/*
 * Reads an XML document through expat and passes its events to virtual methods that derived
 * classes override. load reads the file and hands it to doParse, which creates a new parser
 * through initParser; the static handlers then lead from onStartTag, onEndTag and onCharData to
 * the matching do-methods. With a start element set, tags outside it are skipped. A refused tag
 * only sets stopRequested_, whereas stopParser makes expat itself fail. save goes the other way,
 * writing the lines that toXML supplies.
 */
#include "core/xml/xml_base_parser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/common/guarded_call.h"
#include "core/common/result_codes.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "core/xml/xml_writer.h"

namespace {
}  // namespace

TCXMLBaseParser::TCXMLBaseParser(const char* startElement) {
  if (startElement) startElement_ = startElement;
  // The qualified name states what happens anyway: during construction, as in the destructor, a
  // derived class's clear is not reached, so a derived class must set up and release its own
  // state.
  TCXMLBaseParser::clear();
}

TCXMLBaseParser::~TCXMLBaseParser() { TCXMLBaseParser::clear(); }

void TCXMLBaseParser::freeParser() {
  if (parser_) XML_ParserFree(parser_);
  parser_ = nullptr;
}

// Leaves fileName_, startElement_ and documentEncoding_ alone. initParser calls this at the start
// of each parse, when load has already stored the file name, and a later save needs the name and
// the encoding.
void TCXMLBaseParser::clear() {
  freeParser();
  depth_ = errorLine_ = errorColumn_ = errorCode_ = 0;
  modified_ = stopRequested_ = skipping_ = false;
  refusedTag_.clear();
}

int TCXMLBaseParser::initParser(unsigned char) {
  clear();
  // Has to follow clear, which resets the flag. Without a start element nothing is skipped.
  skipping_ = !startElement_.empty();
  // The encoding given here overrides the document's declaration: every text
  // reaches expat as UTF-8.
  parser_ = XML_ParserCreate(encoding_);
  if (!parser_) return -1;
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, kMaxEntityAmplification);
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, VyxGuarded<startHandler, StopParserOnThrow>::call,
                        VyxGuarded<endHandler, StopParserOnThrow>::call);
  XML_SetCharacterDataHandler(parser_, VyxGuarded<charHandler, StopParserOnThrow>::call);
  XML_SetDefaultHandler(parser_, VyxGuarded<defaultHandler, StopParserOnThrow>::call);
  return 0;
}

void XMLCALL TCXMLBaseParser::startHandler(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto* self = static_cast<TCXMLBaseParser*>(ud);
  // Checked before doStartTag raises depth_, so the 256th nested level is accepted at depth 255
  // and the 257th stops the parse. An override of doStartTag or doEndTag must keep depth_ counted,
  // or the limit no longer works.
  if (self->depth_ >= kMaxDepth) {
    vydoc::logFmt(vyrc::kParseError, "%s", vydoc::tr("Слишком глубокая вложенность элементов XML").c_str());
    self->stopParser();
    return;
  }
  self->onStartTag(name, atts);
}

void XMLCALL TCXMLBaseParser::endHandler(void* ud, const XML_Char* name) {
  static_cast<TCXMLBaseParser*>(ud)->onEndTag(name);
}

void XMLCALL TCXMLBaseParser::charHandler(void* ud, const XML_Char* s, int len) {
  static_cast<TCXMLBaseParser*>(ud)->onCharData(s, len);
}

void XMLCALL TCXMLBaseParser::defaultHandler(void* ud, const XML_Char* s, int len) {
  // Drops only a lone blank; a longer run of blanks still reaches onData.
  if (len == 1 && isspace(static_cast<unsigned char>(*s))) return;
  static_cast<TCXMLBaseParser*>(ud)->onData(s, len);
}

void TCXMLBaseParser::stopParser() noexcept {
  // XML_FALSE makes the stop final: the parse cannot be resumed, and XML_Parse returns an error.
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

// Must run while the failed parser still exists, since the position and code are read from it; the
// copies outlast freeParser until the next clear.
void TCXMLBaseParser::recordError() {
  errorLine_ = static_cast<int>(XML_GetCurrentLineNumber(parser_));
  errorColumn_ = static_cast<int>(XML_GetCurrentColumnNumber(parser_));
  errorCode_ = static_cast<int>(XML_GetErrorCode(parser_));
}

std::string TCXMLBaseParser::getErrorText() const {
  // The value initParser returns when expat cannot create a parser.
  if (errorCode_ == -1) return "Couldn't allocate memory for parser";
  const char* text = parser_ ? XML_ErrorString(XML_GetErrorCode(parser_))
                             : XML_ErrorString(static_cast<XML_Error>(errorCode_));
  // XML_ErrorString returns null for a code that has no message, and null must not reach %s.
  return vydoc::format("Error at %d:%d. %s!", errorLine_, errorColumn_, text ? text : "");
}

// Returns 0 when the text is well formed, even if parseLine refused a tag on the way; the caller
// learns of that from stopRequested and refusedTag.
int TCXMLBaseParser::doParse(const char* text) {
  std::string encoding;
  auto utf8 = vydoc::decodeXmlDocument(text ? text : "", &encoding);
  errorCode_ = initParser(0);
  if (errorCode_ != 0) return static_cast<int>(vyrc::kOperationFailed);
  if (!utf8) {
    errorCode_ = XML_ERROR_UNKNOWN_ENCODING;
    vydoc::logTrFmt(vyrc::kParseError, "Файл: \"%s\".Ошибка XML:%s!", fileName_.c_str(),
                  XML_ErrorString(XML_ERROR_UNKNOWN_ENCODING));
    return static_cast<int>(vyrc::kParseError);
  }
  // Set only after decoding succeeded, so an undecodable text leaves the earlier encoding in place
  // for a save.
  documentEncoding_ = encoding;
  // The text is the whole document: it is parsed as final, so a document
  // cut short (an element left open, no element at all) is an error and not
  // a partial tree reported as success.
  if (XML_Parse(parser_, utf8->data(), static_cast<int>(utf8->size()), 1) != XML_STATUS_OK) {
    recordError();
    vydoc::logTrFmt(vyrc::kParseError, "Файл: \"%s\".Ошибка XML:%s!", fileName_.c_str(),
                  getErrorText().c_str());
    return static_cast<int>(vyrc::kParseError);
  }
  return 0;
}

// Feeds expat one line at a time; it keeps its state between calls, so an element or a tag may
// span several lines.
int TCXMLBaseParser::doParse(const std::vector<std::string>& lines) {
  int r = initParser(0);
  if (r != 0) {
    errorCode_ = r;
    return r;
  }
  for (const std::string& raw : lines) {
    // Each line is judged by itself: the bytes CF F0 are not valid UTF-8 and are read as
    // Windows-1251 "Пр". A UTF-8 character must therefore not be split between two lines.
    std::string line = vydoc::isValidUtf8(raw) ? raw : vydoc::cp1251ToUtf8(raw);
    if (XML_Parse(parser_, line.data(), static_cast<int>(line.size()), 0) != XML_STATUS_OK) {
      recordError();
      vydoc::logTrFmt(vyrc::kParseError, "Строка: \"%s\".Ошибка XML:%s!", vydoc::trim(line).c_str(),
                    getErrorText().c_str());
      break;
    }
    // A stop takes effect between lines: the rest of the current line has already been parsed, and
    // later lines are not checked at all. errorCode_ is still 0 here, because an error leaves the
    // loop above.
    if (stopRequested_) return errorCode_;
  }
  // The end of the lines is the end of the document.
  if (errorCode_ == 0 && XML_Parse(parser_, "", 0, 1) != XML_STATUS_OK) {
    recordError();
    vydoc::logTrFmt(vyrc::kParseError, "Строка: \"%s\".Ошибка XML:%s!", "", getErrorText().c_str());
  }
  return errorCode_;
}

int TCXMLBaseParser::load(const char* file) {
  std::string path = file ? file : "";
  if (!vydoc::fileExists(path)) {
    vydoc::logTrFmt(vyrc::kReadError, "Ошибка открытия файла \"%s\"", path.c_str());
    return static_cast<int>(vyrc::kReadError);
  }
  auto bytes = vydoc::readWholeFile(path);
  if (!bytes) {
    vydoc::logTrFmt(vyrc::kReadError, "Ошибка чтения файла \"%s\"", path.c_str());
    return static_cast<int>(vyrc::kReadError);
  }
  // Stored before parsing because the error messages of doParse quote it; it stays set when the
  // parse fails.
  fileName_ = path;
  return doParse(bytes->c_str());
}

// A null file means the name last loaded, saved or set. The name and the modified flag change only
// after a successful write, so after a failed save the document still counts as modified.
int TCXMLBaseParser::save(const char* file) {
  std::vector<std::string> lines;
  toXML(lines, false);
  std::string target = file ? file : fileName_;
  if (target.empty()) return -1;
  if (!vydoc::writeXmlDocument(target, lines, documentEncoding_)) {
    vydoc::logFmt(vyrc::kWriteError, "File \"%s\" save error", target.c_str());
    return -1;
  }
  fileName_ = target;
  modified_ = false;
  return 0;
}

void TCXMLBaseParser::toXML(std::vector<std::string>&, bool) {}
bool TCXMLBaseParser::validate() { return true; }
bool TCXMLBaseParser::parseLine(const char*, const char**) { return true; }
void TCXMLBaseParser::onData(const char*, int) {}
void TCXMLBaseParser::doCharData(const char*, int) {}

void TCXMLBaseParser::doStartTag(const char* name, const char** atts) {
  // Raised before parseLine can refuse the tag, so the matching doEndTag still balances the count.
  ++depth_;
  if (!parseLine(name, atts)) {
    refusedTag_ = name ? name : "";
    // atts alternates names and values, so a refused <item id="5"> is kept as "item id 5".
    for (int i = 0; atts && atts[i]; ++i) {
      refusedTag_ += " ";
      refusedTag_ += atts[i];
    }
    stopRequested_ = true;
  }
}

void TCXMLBaseParser::doEndTag(const char*) { --depth_; }

// Tags are dropped until the start element opens, its name compared ignoring letter case; that
// element itself is passed on to doStartTag.
void TCXMLBaseParser::onStartTag(const char* name, const char** atts) {
  if (skipping_) {
    if (!vydoc::equalsIC(name, startElement_)) return;
    skipping_ = false;
  }
  doStartTag(name, atts);
}

void TCXMLBaseParser::onEndTag(const char* name) {
  if (skipping_) return;
  if (!startElement_.empty() && vydoc::equalsIC(name, startElement_)) {
    // Tags that follow are skipped again until another start element opens. doEndTag still runs
    // for this one, to match its doStartTag.
    skipping_ = true;
    stopRequested_ = true;
  }
  doEndTag(name);
}

// The text is not null-terminated, so len is the only bound. Leading blanks are cut and trailing
// ones kept: "\n  ab " of length 6 arrives as "ab " of length 3, and a piece of pure indentation
// is not passed on.
void TCXMLBaseParser::onCharData(const char* s, int len) {
  int i = 0;
  while (i < len && (s[i] == 9 || s[i] == 10 || s[i] == 13 || s[i] == 32)) ++i;
  if (i < len) doCharData(s + i, len - i);
}

// Counts strings, not pairs: one attribute gives 2.
int attrsCount(const char** atts) {
  int n = 0;
  while (atts && atts[n]) ++n;
  return n;
}

const char* getStringValue(const char** atts, const char* name) {
  if (!atts) return nullptr;
  if (!name) name = "val";
  for (int i = 0; atts[i] && atts[i + 1]; i += 2)
    if (vydoc::equalsIC(atts[i], name)) return atts[i + 1];
  return nullptr;
}

// A missing attribute gives 0, just like "0" or text without a leading number, and "12px" gives
// 12; use getStringValue where the difference matters.
int getIntValue(const char** atts, const char* name) {
  const char* v = getStringValue(atts, name);
  return v ? atoi(v) : 0;
}
