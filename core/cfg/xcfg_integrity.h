// Integrity code of configuration files: a GOST 28147 MAC (default S-box)
// over the byte walk of a node (name, text, attributes but the excluded one,
// then every descendant), stored as hexadecimal text in an attribute "hash".
#pragma once

#include <cstdint>
#include <string>

class TCXMLNode;

// The key is a setting: the value [XCFG] IntegrityKey (64 hexadecimal digits)
// of the core library's settings file VyX509Core.ini, else the built-in
// default, the 32 ASCII bytes "VyX509 XCFG integrity code key!!".
extern const unsigned char kDefaultXCFGIntegrityKey[32];
// Replaces the key for the process (null: back to the setting or default).
void setXCFGIntegrityKey(const void* key32);
void getXCFGIntegrityKey(unsigned char key32[32]);

// 0 when the walk fails (and for the one MAC value 0, which cannot be stored).
uint64_t calcXMLNodeHesh(TCXMLNode* node, const char* attr);
std::string calcXMLNodeHeshStr(TCXMLNode* node, const char* attr);
bool addXMLNodeHesh(TCXMLNode* node, const char* path, const char* attr);
bool verifyXMLNodeHesh(TCXMLNode* node, const char* path, const char* attr);
