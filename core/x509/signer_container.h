// How a self-issued certificate joins the container of the key that signed
// it. The key containers sit above the certificates: the core library
// installs the container's call here when it attaches. Until one is
// installed the certificate is signed and joins no container.
#pragma once

class TCBaseUserKeysContext;
class TVyX509;

// Adds the certificate to the container: 0, or the container's result code.
using TVyXContainerCertAdder = unsigned (*)(TCBaseUserKeysContext* container, TVyX509* certificate);
void setVyXContainerCertAdder(TVyXContainerCertAdder adder);
