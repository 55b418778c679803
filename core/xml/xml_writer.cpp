/*
 * Converts XML documents between UTF-8 text in memory and the bytes of a file. Writing joins the
 * lines, encodes them, and parses the result before the file is written, so a document that is not
 * well-formed never reaches writeFileAtomically. That check decodes the bytes by their own
 * declaration, as decodeXmlDocument does for its other callers.
 */
#include "core/xml/xml_writer.h"

#include <expat.h>

#include "core/xml/doc_file.h"
#include "core/xml/doc_text.h"

namespace vydoc {

bool isWellFormedXml(const std::string& bytes) {
  auto utf8 = decodeXmlDocument(bytes);
  if (!utf8) return false;
  // The encoding given here overrides the one in the declaration, which still names the original
  // encoding although the text is now UTF-8.
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) return false;
  bool ok = XML_Parse(p, utf8->data(), static_cast<int>(utf8->size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

std::optional<std::string> encodeXmlDocument(const std::vector<std::string>& lines, const std::string& encoding,
                                             std::string* usedEncoding) {
  std::string body;
  for (const auto& l : lines) {
    body += l;
    body += '\n';
  }
  if (!isValidUtf8(body)) return std::nullopt;
  if (equalsIC(encoding, "windows-1251") || equalsIC(encoding, "cp1251")) {
    auto cp = utf8ToCp1251(body, true);
    if (cp) {
      std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + *cp;
      // A character reference is no help inside a name; such documents go
      // out as UTF-8 below.
      if (isWellFormedXml(doc)) {
        if (usedEncoding) *usedEncoding = "windows-1251";
        return doc;
      }
    }
  }
  // Reached for any other requested encoding too, so usedEncoding may differ from what was asked;
  // it is set only on success.
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
  if (!isWellFormedXml(doc)) return std::nullopt;
  if (usedEncoding) *usedEncoding = "UTF-8";
  return doc;
}

bool writeXmlDocument(const std::string& path, const std::vector<std::string>& lines, const std::string& encoding) {
  auto doc = encodeXmlDocument(lines, encoding);
  return doc && writeFileAtomically(path, *doc);
}

namespace {

// The encoding named by a leading XML declaration, or "".
std::string declaredEncoding(const std::string& bytes) {
  if (bytes.compare(0, 5, "<?xml") != 0) return {};
  size_t end = bytes.find("?>");
  if (end == std::string::npos) return {};
  std::string decl = bytes.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string::npos) return {};
  // Searching from "encoding" onwards passes over the quotes of the version; the closing quote
  // must be of the same kind as the opening one.
  size_t q = decl.find_first_of("\"'", at);
  if (q == std::string::npos) return {};
  size_t q2 = decl.find(decl[q], q + 1);
  if (q2 == std::string::npos) return {};
  return decl.substr(q + 1, q2 - q - 1);
}

std::string latin1ToUtf8(const std::string& s) {
  std::string out;
  // A Latin-1 byte is its own code point, E9 becoming C3 A9; a signed char would make it negative.
  for (unsigned char c : s) appendUtf8(out, c);
  return out;
}

}  // namespace

std::optional<std::string> decodeXmlDocument(const std::string& bytes, std::string* encoding) {
  // A byte order mark outranks any declaration and is removed.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    if (encoding) *encoding = "UTF-8";
    return bytes.substr(3);
  }
  std::string declared = declaredEncoding(bytes);
  if (declared.empty()) {
    // Without a declaration, valid UTF-8, which includes plain ASCII, is kept; other bytes are
    // read as windows-1251.
    if (isValidUtf8(bytes)) {
      if (encoding) *encoding = "UTF-8";
      return bytes;
    }
    if (encoding) *encoding = "windows-1251";
    return cp1251ToUtf8(bytes);
  }
  if (equalsIC(declared, "UTF-8") || equalsIC(declared, "utf8") || equalsIC(declared, "US-ASCII")) {
    if (encoding) *encoding = "UTF-8";
    return bytes;
  }
  if (equalsIC(declared, "windows-1251") || equalsIC(declared, "cp1251")) {
    if (encoding) *encoding = "windows-1251";
    return cp1251ToUtf8(bytes);
  }
  if (equalsIC(declared, "ISO-8859-1") || equalsIC(declared, "latin1")) {
    if (encoding) *encoding = "UTF-8";
    return latin1ToUtf8(bytes);
  }
  return std::nullopt;
}

}  // namespace vydoc
