// Turns the lines of a document into file bytes in a declared encoding and
// writes them atomically. What is written is checked to be well-formed XML
// first, so a saved file always reads back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vydoc {

// "windows-1251" (characters outside the code page become character
// references) or "UTF-8"; the declaration names the encoding used. When a
// name cannot be written in Windows-1251 the document is written in UTF-8.
// nullopt when the lines do not make well-formed XML.
std::optional<std::string> encodeXmlDocument(const std::vector<std::string>& lines, const std::string& encoding,
                                             std::string* usedEncoding = nullptr);

bool writeXmlDocument(const std::string& path, const std::vector<std::string>& lines, const std::string& encoding);

// The document's bytes as UTF-8: a byte-order mark is dropped, a declared
// Windows-1251 (or Latin-1) text is converted, a text without declaration
// that is not UTF-8 is taken as Windows-1251. encoding receives the source
// encoding. nullopt for a declared encoding this reader does not know.
std::optional<std::string> decodeXmlDocument(const std::string& bytes, std::string* encoding = nullptr);

bool isWellFormedXml(const std::string& bytes);

}  // namespace vydoc
