/*
 * Forwards calls to services installed at run time through four process-wide atomic pointers. Each
 * function loads its pointer once into a local, so the test and the call use the same value even
 * if a setter runs in between. Until something is installed, callers get a neutral result: null,
 * 0, an empty string or the unchanged input. Tables are kept by address and must outlive their
 * use.
 */
#include "core/csp_contract/csp_contract.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<const TVyXApiServices*> g_services{nullptr};
std::atomic<TVyXCertDateAdjuster> g_dateAdjuster{nullptr};
std::atomic<const TVyXRecordServices*> g_recordServices{nullptr};
std::atomic<TVyXCspMaker> g_cspMaker{nullptr};

}  // namespace

void setVyXApiServices(const TVyXApiServices* services) { g_services = services; }

TCMediaDescriptor* VyX_GetTMediaDescriptor(int type, bool byCompatType) {
  const TVyXApiServices* s = g_services;
  // Members are tested as well as the table, so a partly filled table is allowed here.
  return s == nullptr || s->getTMediaDescriptor == nullptr ? nullptr : s->getTMediaDescriptor(type, byCompatType);
}

const char* VyX_GetTokenPfx(int type, bool byCompatType) {
  const TVyXApiServices* s = g_services;
  const char* p = s == nullptr || s->getTokenPfx == nullptr ? nullptr : s->getTokenPfx(type, byCompatType);
  return p == nullptr ? "" : p;
}

int VyX_GetTokenType(const char* name) {
  // Names under three characters give 0 without asking the service.
  if (name == nullptr || strlen(name) < 3) return 0;
  const TVyXApiServices* s = g_services;
  return s == nullptr || s->getTokenType == nullptr ? 0 : s->getTokenType(name);
}

const char* VyX_GetAPIVersionStr() {
  const TVyXApiServices* s = g_services;
  const char* v = s == nullptr || s->getAPIVersionStr == nullptr ? nullptr : s->getAPIVersionStr();
  return v == nullptr ? "" : v;
}

void setVyXCertDateAdjuster(TVyXCertDateAdjuster adjuster) { g_dateAdjuster = adjuster; }

long ajustCertNBDate(long t) {
  TVyXCertDateAdjuster adjuster = g_dateAdjuster;
  return adjuster == nullptr ? t : adjuster(t);
}

void setVyXRecordServices(const TVyXRecordServices* services) { g_recordServices = services; }

int VyX_AssignObjectByFlags(TVyX509ObjInfo* record, TVyX509Base* object, uint64_t flags) {
  const TVyXRecordServices* s = g_recordServices;
  // Unlike the API services, the members of this table are called untested, so an installed table
  // must fill them all.
  return record == nullptr || s == nullptr ? 0 : s->assignObjectByFlags(record, object, flags);
}

uint64_t VyX_RecordUsedFields(const TVyX509ObjInfo* record) {
  const TVyXRecordServices* s = g_recordServices;
  return record == nullptr || s == nullptr ? 0 : s->usedFields(record);
}

const char* VyX_RecordStrValue(const TVyX509ObjInfo* record, uint64_t flag) {
  const TVyXRecordServices* s = g_recordServices;
  const char* v = record == nullptr || s == nullptr ? nullptr : s->strValue(record, flag);
  // Null from the service becomes an empty string, so the result can be used as text without a
  // test.
  return v == nullptr ? "" : v;
}

void setVyXCspMaker(TVyXCspMaker maker) { g_cspMaker = maker; }

TVyXCspInterface* VyX_NewCsp() {
  TVyXCspMaker maker = g_cspMaker;
  return maker == nullptr ? nullptr : maker();
}
