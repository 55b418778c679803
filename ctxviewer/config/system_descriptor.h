// The system descriptor: the XML file that names the certificate profiles,
// flag sets, extension format, print layouts and a few named values of the
// system. It is loaded once at start-up into one process-wide parser; other
// parts read named values from it afterwards.
#pragma once

#include "core/cfg/xml_node_parser.h"
#include "rtl/TCString.h"

// The process-wide parser holding the loaded descriptor.
TCXMLNodeParser& systemDescriptor();

// The descriptor file in the "XCFG" folder: "<APPL>.xcfg" when that exists,
// else the program file's name with ".xcfg". ldapPath receives the folder's
// "ldap.xcfg".
TCString getSystemDescriptorPath(TCString* ldapPath = nullptr);
// Loads the descriptor, checks the MAC of its "vpkix" element when
// verifyMac, then registers the object list beside it, profiles, extension
// format, new-key list, certificate lifetime, flag sets and print layouts.
// False on a load error, a bad MAC (nothing registered, not even the object
// list) or a missing profile section.
bool loadSystemDescriptor(const char* path, bool verifyMac);
// Whether start-up checks the descriptor's MAC: the program settings'
// "verifyDescriptorMac" (section with the empty name), off by default.
bool descriptorMacCheckEnabled();

// Values of the loaded descriptor; the default when nothing is loaded or the
// value is absent. Texts are translated.
TCString getDescriptorValue(const char* path, const char* def);
bool getDescriptorBool(const char* path, bool def);

// A file's tree (the caller's), read by a parser of its own; null on error.
TCXMLNode* parseXMLFile(const char* path);

// The CA service's path below a bare server address: the descriptor's
// "\core\jcmpURL.val" (default "JCMP").
TCString caServicePath();

class TVyXCABaseConfig;
// The registry of the service files the CA of a settings object offers: its
// CA address, '/' when missing, then the descriptor's "\core\updateURL.val"
// (default "update/updates.sxml"); empty without a CA address.
TCString serviceUpdateRegistryAddressOf(TVyXCABaseConfig& config);
