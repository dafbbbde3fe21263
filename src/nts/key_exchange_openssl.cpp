#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <optional>

#include "ntp/address.h"
#include "nts/key_exchange.h"
#include "nts/nts_crypto.h"
#include "nts/nts_failures.h"
#include "nts/trust_store.h"

namespace kestrave {
namespace {

constexpr unsigned char ALPN[] = {7, 'n', 't', 's', 'k', 'e', '/', '1'};
constexpr char EXPORTER_LABEL[] = "EXPORTER-network-time-security";

struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct SslContextFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

std::string library_error() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

// One context for every exchange; OpenSSL allows sharing it between threads.
Result<SSL_CTX*> shared_context() {
  static const std::unique_ptr<SSL_CTX, SslContextFree> context = [] {
    std::unique_ptr<SSL_CTX, SslContextFree> c(SSL_CTX_new(TLS_client_method()));
    if (!c) return c;
    if (SSL_CTX_set_min_proto_version(c.get(), TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_alpn_protos(c.get(), ALPN, sizeof(ALPN)) != 0 ||
        !load_system_trust_store(c.get())) {
      c.reset();
      return c;
    }
    SSL_CTX_set_verify(c.get(), SSL_VERIFY_PEER, nullptr);
    return c;
  }();
  if (!context) return Error(NTS_KEY_EXCHANGE_FAILED, Error("TLS set-up failed"));
  return context.get();
}

bool is_address_literal(const std::string& name) {
  SocketAddress ignored;
  return SocketAddress::parse_ipv4(name, 0, ignored) || SocketAddress::parse_ipv6(name, 0, ignored);
}

// Drives one TLS operation over memory buffers: what OpenSSL wants to send goes
// out on the connection, what it wants to read comes from it.
class TlsSession {
 public:
  TlsSession(SSL* ssl, TcpConnection& connection, Deadline deadline)
      : ssl_(ssl), connection_(connection), deadline_(deadline) {}

  // Runs `op` until it succeeds; its positive result, or the failure.
  template <class Op>
  Result<int> run(Op op) {
    for (;;) {
      ERR_clear_error();
      const int result = op();
      if (Status s = flush(); !s) return s.error();
      if (result > 0) return result;
      const int reason = SSL_get_error(ssl_, result);
      if (reason == SSL_ERROR_ZERO_RETURN) return 0;
      if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
        return Error(library_error());
      if (reason == SSL_ERROR_WANT_READ) {
        if (Status s = fill(); !s) return s.error();
      }
    }
  }

  Status flush() {
    BIO* out = SSL_get_wbio(ssl_);
    std::uint8_t buffer[4096];
    for (;;) {
      const int n = BIO_read(out, buffer, sizeof(buffer));
      if (n <= 0) return {};
      if (Status s = connection_.send_all({buffer, static_cast<std::size_t>(n)}, deadline_); !s)
        return s;
    }
  }

 private:
  Status fill() {
    std::uint8_t buffer[4096];
    Result<std::size_t> n = connection_.receive(buffer, deadline_);
    if (!n) return n.error();
    if (n.value() == 0) return Error("connection closed by the server");
    BIO_write(SSL_get_rbio(ssl_), buffer, static_cast<int>(n.value()));
    return {};
  }

  SSL* ssl_;
  TcpConnection& connection_;
  Deadline deadline_;
};

Error handshake_failure(SSL* ssl, const Error& cause) {
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK) {
    Error detail(X509_verify_cert_error_string(verdict));
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
      return Error(NTS_CERTIFICATE_WRONG_NAME, detail);
    return Error(NTS_CERTIFICATE_UNTRUSTED, detail);
  }
  return Error(NTS_KEY_EXCHANGE_FAILED, cause);
}

Result<NtsKeys> export_keys(SSL* ssl) {
  NtsKeys keys{std::vector<std::uint8_t>(SIV_KEY_SIZE), std::vector<std::uint8_t>(SIV_KEY_SIZE)};
  // Protocol NTPv4, algorithm AES-SIV-CMAC-256, then 0 for client-to-server, 1 for back.
  unsigned char context[5] = {0, NTS_PROTOCOL_NTPV4, 0, AEAD_AES_SIV_CMAC_256, 0};
  const auto exported = [&](std::vector<std::uint8_t>& key, unsigned char direction) {
    context[4] = direction;
    return SSL_export_keying_material(ssl, key.data(), key.size(), EXPORTER_LABEL,
                                      std::strlen(EXPORTER_LABEL), context, sizeof(context),
                                      1) == 1;
  };
  if (!exported(keys.c2s, 0) || !exported(keys.s2c, 1))
    return Error(NTS_KEY_EXCHANGE_FAILED, Error("key export failed"));
  return keys;
}

Result<KeyExchange> exchange_over(TcpConnection& connection, const NtsServerName& server,
                                  Deadline deadline) {
  Result<SSL_CTX*> context = shared_context();
  if (!context) return context.error();
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.value()));
  if (!ssl) return Error(NTS_KEY_EXCHANGE_FAILED, Error(library_error()));
  SSL_set_bio(ssl.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  SSL_set_connect_state(ssl.get());
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  if (is_address_literal(server.name)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, server.name.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl.get(), server.name.c_str());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, server.name.c_str(), server.name.size());
  }

  TlsSession tls(ssl.get(), connection, deadline);
  Result<int> handshake = tls.run([&] { return SSL_connect(ssl.get()); });
  if (!handshake || handshake.value() <= 0)
    return handshake_failure(ssl.get(), handshake ? Error("closed during the handshake")
                                                  : handshake.error());
  const unsigned char* protocol = nullptr;
  unsigned protocol_length = 0;
  SSL_get0_alpn_selected(ssl.get(), &protocol, &protocol_length);
  if (protocol_length != sizeof(ALPN) - 1 || std::memcmp(protocol, ALPN + 1, protocol_length) != 0)
    return Error(NTS_KEY_EXCHANGE_REFUSED, Error("the server did not agree to ntske/1"));

  const std::vector<std::uint8_t> request = encode_ke_request();
  Result<int> sent = tls.run([&] {
    return SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
  });
  if (!sent || sent.value() <= 0)
    return Error(NTS_KEY_EXCHANGE_FAILED, sent ? Error("closed before the request") : sent.error());

  // Read until End of Message, the server's close, or the size limit.
  std::vector<std::uint8_t> answer;
  while (!ke_response_complete(answer) && answer.size() < MAX_KE_RESPONSE_SIZE) {
    std::uint8_t buffer[4096];
    const int room = static_cast<int>(std::min(sizeof(buffer), MAX_KE_RESPONSE_SIZE - answer.size()));
    Result<int> got = tls.run([&] { return SSL_read(ssl.get(), buffer, room); });
    if (!got) return Error(NTS_KEY_EXCHANGE_FAILED, got.error());
    if (got.value() == 0) break;
    answer.insert(answer.end(), buffer, buffer + got.value());
  }
  Result<KeResponse> response = decode_ke_response(answer);
  if (!response) return response.error();
  Result<NtsKeys> keys = export_keys(ssl.get());
  if (!keys) return keys.error();

  // A polite close; the answer is already complete, so its failure changes nothing.
  SSL_shutdown(ssl.get());
  (void)tls.flush();
  return KeyExchange{std::move(keys).value(), std::move(response).value()};
}

}  // namespace

Result<KeyExchange> run_key_exchange(const NtsServerName& server, Deadline deadline) {
  Result<std::vector<SocketAddress>> addresses =
      resolve_ntp_host(host_with_port(server.name, server.port));
  if (!addresses) return Error(NTS_KEY_EXCHANGE_FAILED, addresses.error());
  std::optional<Error> last;
  for (const SocketAddress& address : addresses.value()) {
    TcpConnection connection;
    if (Status s = connection.connect(address, deadline); !s) {
      last = Error(NTS_KEY_EXCHANGE_FAILED, s.error());
      continue;
    }
    return exchange_over(connection, server, deadline);
  }
  if (last) return *last;
  return Error(NTS_KEY_EXCHANGE_FAILED, Error("no address"));
}

}  // namespace kestrave
