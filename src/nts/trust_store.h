#pragma once

// Where the certificates that NTS servers are checked against come from: the
// system's trust store, one twin per platform.

typedef struct ssl_ctx_st SSL_CTX;

namespace kestrave {

bool load_system_trust_store(SSL_CTX* context);

}  // namespace kestrave
