// The token of --token-file: every endpoint but /health then needs
// "Authorization: Bearer TOKEN". The comparison takes the same time whatever
// the text sent, so that the token cannot be found out a byte at a time by
// timing the answers; the token appears in no message and no log.
#pragma once

#include <optional>
#include <string>

namespace xps2pdf {

// The token in the file: its first line, without the line end and the
// blanks around it. Nothing, with the reason, when the file cannot be read
// or holds no token.
std::optional<std::string> readTokenFile(const std::string &path, std::string &problem);

// True when header (the Authorization header's value) is "Bearer " and the
// token.
bool bearerTokenMatches(const std::string &header, const std::string &token);

// a == b, in a time that depends only on the length of b.
bool sameSecret(const std::string &a, const std::string &b);

}  // namespace xps2pdf
