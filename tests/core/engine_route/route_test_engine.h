/* Names shared by the route test and its engine. */
#pragma once

#define ROUTE_ENGINE_ID "vy_route_test"
#define ROUTE_DIGEST_OID "1.3.6.1.4.1.61212.99.1"
#define ROUTE_DIGEST_SN "vyRouteTestDigest"
#define ROUTE_DIGEST_LN "VyX route test digest"
/* The digest is SHA-256 over this byte followed by the message. */
#define ROUTE_DIGEST_TAG 0x5A
