#pragma once

#include <cstdint>
#include <string_view>

namespace vedes {

// Form codes of a key or block text; negative values are the errors below.
enum KeyTextForm : int { kFormHex = 1, kFormDecimal = 2, kFormCharacter = 3 };

// Reads a key or block text (bytes, one per character) into 8 bytes. Returns the form
// code, or -1 to -5 when the text fits no form; `out` is only written on success.
int ParseKeyText(std::string_view text, std::uint8_t out[8]);

// The message for a negative result of ParseKeyText.
const char* KeyTextMessage(int code);

}  // namespace vedes
