#include "core/objects/attr_descriptors.h"

#include <openssl/objects.h>

#include "core/common/core_translate.h"
#include "core/common/shared_texts.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/x509v3_ext.h"
#include "core/objects/attr_getters.h"
#include "rtl/textutil.h"

// Bit of the record's lock-password field.
constexpr uint64_t kLockPasswordFlag = 0x20000000;

TCString& getHiddenAttrsHTMLView(const TVyX509ObjInfo* record, TCString& out) {
  out.printf("<table cellspacing=0 cellpadding=5 width = 95%%>");
  const uint64_t mask = VyX_RecordUsedFields(record);
  for (unsigned i = 0; i < kAttrDescriptorCount; ++i) {
    const TVyXAttrDescriptor& row = *getAttrDescriptorByIndex(i);
    // The lock password is a secret: it never reaches a view.
    if ((row.flag & mask) == 0 || row.flag == kLockPasswordFlag) continue;
    const int nid = OBJ_sn2nid(row.name);
    const char* ln = nid == NID_undef ? nullptr : VyX_OBJ_nid2ln(nid);
    const char* caption = row.caption != nullptr ? vyxTr(row.caption) : ln;
    // Record values come from certificates and requests: escaped.
    out.cat_printf("<tr><td width = 25%%><b>%s:</b></td><td><font color=\"#083B7A\">%s</font></td></tr>",
                   htmlEscape(caption != nullptr ? caption : row.name).c_str(),
                   htmlEscape(VyX_RecordStrValue(record, row.flag)).c_str());
  }
  out += "</table>";
  return out;
}
