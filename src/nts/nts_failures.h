#pragma once

// The outer messages of NTS failures: what a card's or the clock's hover shows.
// Details (the TLS library's text, the record at fault) travel as the cause.

namespace kestrave {

inline constexpr const char* NTS_CERTIFICATE_UNTRUSTED = "NTS: certificate not trusted";
inline constexpr const char* NTS_CERTIFICATE_WRONG_NAME = "NTS: certificate for another name";
inline constexpr const char* NTS_KEY_EXCHANGE_FAILED = "NTS: key exchange failed";
inline constexpr const char* NTS_KEY_EXCHANGE_REFUSED = "NTS: key exchange refused";
inline constexpr const char* NTS_NO_COMMON_ALGORITHM = "NTS: no common algorithm";
inline constexpr const char* NTS_NOT_AUTHENTICATED = "NTS: reply not authenticated";
inline constexpr const char* NTS_NAK = "NTS: server refused the cookie (NAK)";

}  // namespace kestrave
