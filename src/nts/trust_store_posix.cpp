#include <openssl/ssl.h>

#include "nts/trust_store.h"

namespace kestrave {

// OpenSSL's own default locations, which Debian points at the system bundle
// (/etc/ssl/certs/ca-certificates.crt) and its hashed folder.
bool load_system_trust_store(SSL_CTX* context) {
  return SSL_CTX_set_default_verify_paths(context) == 1;
}

}  // namespace kestrave
