// Keys and requests of a new container made through the request-parameter
// checker: the parameter string is checked against the profile's
// descriptor, then `createNewCSP_ex` builds the container on the checker's crypto
// template. The trace shows the parameter string with every password value
// replaced by "***".
#include <strings.h>

#include <memory>
#include <string>

#include "api/flatapi/flat_export.h"
#include "api/flatimpl/flat_handles.h"
#include "api/reqparams/params_checker.h"
#include "api/reqparams/req_param_maker.h"
#include "core/common/result_codes.h"
#include "core/p12template/p12_template.h"
#include "rtl/log.h"

namespace {

constexpr uint64_t kGenerateTraceMask = 512;

bool generateNameIsPassword(const std::string& name) {
  for (size_t i = 0; i + 8 <= name.size(); ++i)
    if (strncasecmp(name.c_str() + i, "PASSWORD", 8) == 0) return true;
  return false;
}

// The parameter string as a trace may show it: split into lines at ';' and
// line feeds, as the request template reads it; a line whose name holds
// "PASSWORD" (any letter case) keeps its name and shows "***" for its value.
std::string tracedParamString(const char* params) {
  std::string out;
  if (params == nullptr) return out;
  const std::string text(params);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && generateNameIsPassword(line.substr(0, eq)))
      out += line.substr(0, eq + 1) + "***";
    else
      out += line;
    if (end < text.size()) out += text[end];
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" uint32_t VyX_GenerateKeysEx(HVyXCnt ctx, HVyXPChk checker, int32_t profileId, const char* params,
                                       const char* name, const char* password, uint32_t flags) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (pchkTemplate(checker) == nullptr) return vyrc::kInvalidHandle;
    uint32_t rc = VyX_PCHK_SetProfileID(checker, profileId);
    if (rc < vyrc::kErrorBase) rc = VyX_PCHK_CheckParamString(checker, params, nullptr, 0);
    if (rc >= vyrc::kErrorBase) return rc;
    // Held to the end: a checker destroyed meanwhile keeps its template alive.
    const std::shared_ptr<TVyXP12Template> tmpl = pchkTemplate(checker);
    if (tmpl == nullptr) return vyrc::kInvalidHandle;
    csOutDbgText(kGenerateTraceMask, "VyX_GenerateKeysEx, hCtx:%p, params:'%s', cszDstFileName:%s\n", vyxTraced(ctx),
                 tracedParamString(params).c_str(), name == nullptr ? "" : name);
    TCBaseRequestParamMaker maker;
    return maker.createNewCSP_ex(tmpl.get(), profileId, params, name, password, &csp, flags);
  });
}
VYX_UNDERSCORE_ALIAS(VyX_GenerateKeysEx)
