// windows.h, then wincrypt.h, and both before OpenSSL's headers, which undo the
// names wincrypt.h defines (X509_NAME and others) only when they come after it.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "nts/trust_store.h"

namespace kestrave {

// The trusted roots of Windows' certificate store: the roots the user and the
// administrators trust (enterprise roots given by group policy among them), kept
// current by Windows, so there is no bundle of our own to go stale. The ROOT
// store of the current user also holds the machine's roots.
bool load_system_trust_store(SSL_CTX* context) {
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return false;
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  const CERT_CONTEXT* certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    if ((certificate->dwCertEncodingType & X509_ASN_ENCODING) == 0) continue;
    const unsigned char* der = certificate->pbCertEncoded;
    // A certificate OpenSSL cannot read is left out; the others still count.
    if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) {
      X509_STORE_add_cert(trusted, x509);
      X509_free(x509);
    }
  }
  CertCloseStore(store, 0);
  ERR_clear_error();
  return true;
}

}  // namespace kestrave
