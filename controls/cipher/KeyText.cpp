#include "controls/cipher/KeyText.h"

#include <cctype>
#include <cstdio>
#include <string>

#include <openssl/crypto.h>

namespace vedes {

namespace {

// "%d,%d,%d,%d,%d,%d,%d,%d" without sscanf's undefined behaviour on overflow: blanks
// before each number are skipped, commas must follow directly, values wrap to 32 bits.
int ReadDecimals(std::string_view text, long long values[8]) {
    std::size_t pos = 0;
    int count = 0;
    for (; count < 8; ++count) {
        if (count > 0) {
            if (pos >= text.size() || text[pos] != ',') break;
            ++pos;
        }
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negative = text[pos] == '-';
            ++pos;
        }
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) break;
        unsigned long long v = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            // Unsigned arithmetic wraps modulo 2^64, a multiple of 2^32: the low 32 bits
            // stay exact however many digits follow.
            v = v * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? 0 - v : v));
        values[count] = wrapped;
    }
    return count;
}

}  // namespace

int ParseKeyText(std::string_view text, std::uint8_t out[8]) {
    if (!text.empty() && text.front() == '$') {
        if (text.size() < 9) return -1;
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(text[1 + i]);
        return kFormCharacter;
    }
    if (text.find(',') == std::string_view::npos) {
        if (text.size() < 16) return -4;
        // sscanf needs a terminated string; the copy may hold key material.
        std::string copy(text);
        unsigned v[8] = {};
        const int n = std::sscanf(copy.c_str(), "%2x%2x%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6], &v[7]);
        OPENSSL_cleanse(copy.data(), copy.size());
        if (n < 8) {
            OPENSSL_cleanse(v, sizeof v);
            return -5;
        }
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v[i]);
        OPENSSL_cleanse(v, sizeof v);
        return kFormHex;
    }
    long long v[8] = {};
    const int n = ReadDecimals(text, v);
    int result = kFormDecimal;
    if (n < 8)
        result = -3;
    else if (v[0] >= 256 || v[0] <= 0)
        result = -2;
    else
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v[i] & 0xFF);
    OPENSSL_cleanse(v, sizeof v);
    return result;
}

const char* KeyTextMessage(int code) {
    switch (code) {
        case -1:
            return "A Keystring Key must at least consist of 8 characters";
        case -2:
            return "Decimal value 1 is to high or to low.";
        case -3:
            return "Could't read  8 decimal bytes.";
        case -4:
            return "A HEX Key must at least consist of 16 HEX characters";
        case -5:
            return "Could't read  8 HEX bytes.";
        default:
            return "";
    }
}

}  // namespace vedes
