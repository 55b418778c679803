// The status and failure codes of OCSP and time-stamp responses in the
// user's language; an unknown value gives an empty text.
#pragma once

const char* getOCSPRespStatusText(int status);
const char* getTSPRespStatusText(int status);
// bit: a bit of the RFC 3161 PKIFailureInfo.
const char* getTSPRespFailureText(int bit);
