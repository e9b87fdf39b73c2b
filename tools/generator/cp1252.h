// Windows-1252 for the game's text files: the hand-written sources are
// UTF-8, the game reads single bytes.
#pragma once

#include <stdexcept>
#include <string>

namespace gen {

struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes one line of UTF-8 into Windows-1252, refusing malformed input and
// characters the code page lacks; `at` prefixes the refusal ("file:line: ").
std::string utf8_to_cp1252(const std::string& line, const std::string& at);

}  // namespace gen
