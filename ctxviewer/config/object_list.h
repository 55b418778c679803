// The list of object identifiers the standard tables lack ("objects" file):
// each child of the root is one object, named by its short name, with its
// long name "ln", dotted "oid", value type "valtype" (else "ekuValue" in
// hexadecimal) and "critical" ("Yes"/"No"). The root's "oid" is the base of
// new objects. Registering binds an object through the shared OID table: an
// OID the crypto library already knows keeps its number and gains the
// list's short name there.
#pragma once

#include <optional>
#include <string>

#include "core/cfg/xml_node_parser.h"
#include "core/xml/xml_node.h"

inline constexpr const char* kObjectListFile = "VyX509_objects.xcfg";

class TVyXOIDNode : public TCXMLNode {
 public:
  explicit TVyXOIDNode(const char* name, const char** atts = nullptr) : TCXMLNode(name, atts) {}
  TVyXOIDNode(const TVyXOIDNode& src) = default;

  TCXMLNode* newObject(const char* name) override { return new TVyXOIDNode(name); }
  TCXMLNode* duplicate() const override { return new TVyXOIDNode(*this); }

  // Refreshes the cached values; true when short name, long name and OID are all present.
  bool readAttributes();
  // Registers the object (and with withFormat its extension format); true
  // when it has an object number.
  bool registerObject(bool withFormat);
  // "!" when critical, the short name, '?', the value-type name, '|', the long name, ':'.
  std::string getExtensionFormat() const;

  void setOID(const std::string& oid);
  void setShortName(const std::string& name);
  void setLongName(const std::string& name);
  void setCritical(bool critical);
  void setValueType(int type);

  const std::optional<std::string>& shortName() const { return shortName_; }
  const std::optional<std::string>& longName() const { return longName_; }
  const std::optional<std::string>& oid() const { return oid_; }
  int nid() const { return nid_; }
  int valueType() const { return valueType_; }
  bool critical() const { return critical_; }

 private:
  std::optional<std::string> shortName_, longName_, oid_;
  int nid_ = 0;
  int valueType_ = 0;
  bool critical_ = false;
};

class TVyXOIDsList : public TCXMLNodeParser {
 public:
  TVyXOIDsList();

  TCXMLNode* createNode(const char* name, const char** atts) override { return new TVyXOIDNode(name, atts); }
  // Loads the file (the path is kept for saving); with doRegister every
  // complete object is registered with its format. 0 or the parser's code.
  virtual int loadList(const char* path, bool doRegister);
  // How many objects registered.
  int registerAll(bool withFormats);

  TVyXOIDNode* findByShortName(const std::string& name) const;
  TVyXOIDNode* findByOID(const std::string& oid) const;
  TVyXOIDNode* findByLongName(const std::string& name) const;  // ignoring letter case

  std::optional<std::string> getBaseOID() const;
  bool setBaseOID(const std::string& oid);
  // The base followed by the first of .1 to .10000 that no object has.
  std::string nextFreeOID() const;
  // Appends the node (taken over) and saves the file; with doRegister an
  // object that does not register (with its format) is not added and is deleted.
  bool addObject(TVyXOIDNode* node, bool doRegister);
  // Saves to path(); the parser's save to a named file stays callable.
  using TCXMLNodeParser::save;
  bool save();
  const std::string& path() const { return path_; }
  // The file an empty list is saved to.
  void setPath(const char* path) { path_ = path != nullptr ? path : ""; }
  int count() const { return nodes() == nullptr ? 0 : nodes()->nodesCount(); }
  TVyXOIDNode* at(int i) const;

 private:
  std::string path_;
};

// Registers the objects of the list file in the folder, without formats;
// true when the file was loaded.
bool loadObjectList(const char* folder);
