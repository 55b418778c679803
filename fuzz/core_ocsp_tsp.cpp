// OCSP and time-stamp requests and responses from DER (first byte, bits
// 0-1: OCSP request, OCSP response, TSP request, TSP response). A message
// taken is written and read back to the same bytes; statuses and their texts
// are read out.
#include <openssl/err.h>

#include <cstdint>

#include "core/messages/ocsp_messages.h"
#include "core/messages/protocol_status_texts.h"
#include "core/messages/tsp_messages.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"

namespace {

// Both tests are needed for a message to count as taken: d2i must succeed and the object must then
// hold a structure, which the callers go on to read.
template <class Message>
bool take(Message& message, const uint8_t* data, size_t size) {
  return message.d2i(data, static_cast<int>(size)) != nullptr && message.peek() != nullptr;
}

void ocspResponse(TVyXOCSPResponse& response) {
  (void)getOCSPRespStatusText(response.status());
  // The list has no count here; the first null entry ends the loop.
  for (int i = 0; response.singleResp(i) != nullptr; ++i) {
    const int status = response.certStatus(i);
    // OCSP defines three certificate statuses: good 0, revoked 1 and unknown 2.
    VY_FUZZ_CHECK(status >= 0 && status <= 2);
    // The id still belongs to the response, so it is not freed; the cast only drops const for
    // findStatus.
    auto* id = const_cast<OCSP_CERTID*>(OCSP_SINGLERESP_get0_id(response.singleResp(i)));
    // Only a non-negative result is required, not one equal to status, so two entries with the
    // same id but different statuses still pass.
    VY_FUZZ_CHECK(response.findStatus(id) >= 0);
  }
}

void tspResponse(TVyXTSPResponse& response) {
  (void)getTSPRespStatusText(response.status());
  // Tries bits 0 to 31 and asks for a text only for those set.
  for (int bit = 0; bit < 32; ++bit)
    if (response.haseFailure(bit)) (void)getTSPRespFailureText(bit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* der = data + 1;
  const size_t length = size - 1;
  // Only the two low bits count: 6 & 3 = 2 selects a time-stamp request.
  switch (data[0] & 3) {
    case 0: {
      TVyXOCSPRequest request, fresh;
      if (take(request, der, length)) {
        vyfuzz::checkDerRoundTrip(request, fresh);
        for (int i = 0; request.oneReq(i) != nullptr; ++i) VY_FUZZ_CHECK(request.certID(i) != nullptr);
      }
      break;
    }
    case 1: {
      TVyXOCSPResponse response, fresh;
      if (take(response, der, length)) {
        vyfuzz::checkDerRoundTrip(response, fresh);
        ocspResponse(response);
      }
      break;
    }
    case 2: {
      TVyXTSPRequest request, fresh;
      if (take(request, der, length)) vyfuzz::checkDerRoundTrip(request, fresh);
      break;
    }
    default: {
      TVyXTSPResponse response, fresh;
      if (take(response, der, length)) {
        vyfuzz::checkDerRoundTrip(response, fresh);
        tspResponse(response);
      }
      break;
    }
  }
  // OpenSSL's error queue outlives the call, so errors from rejected input are dropped before the
  // next run in the same thread.
  ERR_clear_error();
  return 0;
}
