// The request-parameter checker: reads a key profile's JSON parameter
// descriptor (its caption, the lifetime of starting keys and the fields with
// their captions, defaults and whether they are optional) and checks a
// request parameter string against it.
#pragma once

#include <cstdint>
#include <memory>

#include "api/flatapi/VyX509API.h"
#include "rtl/TCStringList.h"

class TVyXP12Template;

// One field; its text is the parameter name.
class TCJSParameter : public TCString {
 public:
  TCJSParameter() = default;
  explicit TCJSParameter(const char* name) : TCString(name) {}
  void clear() override;

  TCString defValue;
  TCString caption;
  bool optional = false;
};

class TCJSAPIParsChecker : public TCTypedStringList<TCJSParameter> {
 public:
  TCJSAPIParsChecker() = default;

  int profileID() const { return profileID_; }
  const TCString& name() const { return name_; }
  const TCString& caption() const { return caption_; }
  int skLifeDays() const { return skLifeDays_; }
  bool empty() const { return count() == 0; }

  // Appends the descriptor's fields; 0 or kParseError (logged).
  uint32_t setupParameterList(const TCString& descriptor);
  // The profile's descriptor from the template, else the built-in one
  // (answered as 0x80800005); the failure of reading it otherwise.
  uint32_t initFromTemplate(TVyXP12Template* tmpl, int profileId);
  void clear();

  // Names compared ignoring letter case.
  TCJSParameter* byName(const TCString& name) const;
  // True for a name that is not in the list.
  bool isParamOptional(const TCString& name) const;
  static bool haseParam(const TCStringList& names, const char* name);

  // Output texts of the C interface (see the header).
  static uint32_t copyString(const TCString& text, char* buf, unsigned* len);
  uint32_t getParameterList(char* buf, unsigned* len, unsigned kinds, char separator) const;
  uint32_t getParameterCaption(char* buf, unsigned len, const char* name) const;
  uint32_t getParameterDefValue(char* buf, unsigned len, const char* name) const;
  uint32_t getParameterInfo(TVyXParameterInfo* info, const char* name) const;
  uint32_t checkParamString(const char* params, char* errBuf, unsigned errLen) const;

 private:
  // The item of name, or the code why there is none.
  uint32_t findForQuery(const char* name, TCJSParameter** out) const;

  int profileID_ = -1;
  TCString name_;
  TCString caption_;
  int skLifeDays_ = 14;
};

// The built-in descriptor used for profiles without one.
const char* defaultParamsDescriptor();

// The crypto template a live checker handle holds, kept alive while the
// answer is held; null for a zero, stale or forged handle.
std::shared_ptr<TVyXP12Template> pchkTemplate(HVyXPChk handle);
