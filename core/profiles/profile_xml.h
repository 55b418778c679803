// Certificate profiles in XML: one element per profile (its name is the
// profile's name), read into a descriptor, applied to one as changes, its
// print header and footer, and written back.
#pragma once

#include "core/profiles/profile_descriptor.h"

class TCXMLNode;

bool missAttr(const char* profileName, const char* item);
bool assignProfileCaptions(TCXMLNode* node, TCXProfileDescriptor* p);
bool initProfile(TCXMLNode* node, TCXProfileDescriptor* p);
bool changeProfile(TCXMLNode* node, TCXProfileDescriptor* p);
void initProfilePrintHeaderFooter(TCXMLNode* node, TCXProfileDescriptor* p);
void initXMLProfilePrints(TCXMLNode* node);
bool saveProfileToXML(TCXProfileDescriptor* p, TCXMLNode* node);
// A derived profile (an element with "basedOn") from a copy of its
// registered base; null when the base is not registered or the element is
// refused. The caller registers it.
TCXProfileDescriptor* deriveProfile(TCXMLNode* node, const TCXProfileDescriptor& base);
