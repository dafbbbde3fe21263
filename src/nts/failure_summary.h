#pragma once

#include <string>

#include "error/error.h"

namespace kestrave {

// Why a query of a plain or NTS server failed, in the two or three words that fit
// under a card's "LOST": "no reply", "Kiss-o'-Death RATE", "certificate not
// trusted". The first link of the chain that says what went wrong decides: an NTS
// failure's message or a marked kind of failure; else the short reason that
// `failure_reason` gives. The whole chain (`Error::chain`) is the long form.
std::string short_failure_reason(const Error& error);

}  // namespace kestrave
