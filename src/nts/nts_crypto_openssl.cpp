#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "nts/nts_crypto.h"

namespace kestrave {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const EVP_CIPHER* aes_siv() {
  // Fetched once; the library keeps it for the process's life.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-SIV", nullptr);
  return cipher;
}

bool fits_int(std::size_t n) { return n <= 0x7fffffff; }

}  // namespace

Result<std::vector<std::uint8_t>> siv_seal(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> associated_data,
                                           std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> plaintext) {
  if (aes_siv() == nullptr) return Error("AES-SIV not available");
  if (key.size() != SIV_KEY_SIZE || plaintext.empty() || !fits_int(associated_data.size()) ||
      !fits_int(plaintext.size()) || !fits_int(nonce.size())) {
    return Error("AES-SIV: bad key or message size");
  }
  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::vector<std::uint8_t> out(SIV_TAG_SIZE + plaintext.size());
  int length = 0;
  // RFC 5297: the associated data, then the nonce as the last header component.
  const bool ok =
      ctx && EVP_EncryptInit_ex2(ctx.get(), aes_siv(), key.data(), nullptr, nullptr) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, associated_data.data(),
                        static_cast<int>(associated_data.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, nonce.data(),
                        static_cast<int>(nonce.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out.data() + SIV_TAG_SIZE, &length, plaintext.data(),
                        static_cast<int>(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out.data() + SIV_TAG_SIZE, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, SIV_TAG_SIZE, out.data()) == 1;
  if (!ok) return Error("AES-SIV sealing failed");
  return out;
}

std::optional<std::vector<std::uint8_t>> siv_open(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> associated_data,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> ciphertext) {
  if (aes_siv() == nullptr || key.size() != SIV_KEY_SIZE || ciphertext.size() <= SIV_TAG_SIZE ||
      !fits_int(associated_data.size()) || !fits_int(ciphertext.size()) ||
      !fits_int(nonce.size())) {
    return std::nullopt;
  }
  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::vector<std::uint8_t> tag(ciphertext.begin(), ciphertext.begin() + SIV_TAG_SIZE);
  std::vector<std::uint8_t> out(ciphertext.size() - SIV_TAG_SIZE);
  int length = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex2(ctx.get(), aes_siv(), key.data(), nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, SIV_TAG_SIZE, tag.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, associated_data.data(),
                        static_cast<int>(associated_data.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, nonce.data(),
                        static_cast<int>(nonce.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out.data(), &length, ciphertext.data() + SIV_TAG_SIZE,
                        static_cast<int>(out.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out.data(), &length) == 1;
  if (!ok) return std::nullopt;
  return out;
}

Status random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > 0x7fffffff || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
    return Error("no random bytes");
  return {};
}

}  // namespace kestrave
