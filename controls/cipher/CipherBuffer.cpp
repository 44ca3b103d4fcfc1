#include "controls/cipher/CipherBuffer.h"

#include <cstring>
#include <new>

#include <openssl/crypto.h>

#include "controls/cipher/CipherError.h"
#include "controls/cipher/DesEngine.h"

namespace vedes {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 255;
}

std::vector<std::uint8_t> Allocate(std::int64_t n) {
    if (n < 0 || n > 0x7FFFFFF8) throw CipherError(kErrBufStorage, kMsgBufStorage);
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>((n + 7) & ~std::int64_t{7}), 0);
    } catch (const std::bad_alloc&) {
        throw CipherError(kErrBufStorage, kMsgBufStorage);
    } catch (const std::length_error&) {
        throw CipherError(kErrBufStorage, kMsgBufStorage);
    }
}

}  // namespace

CipherBuffer::~CipherBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

void CipherBuffer::replace(std::vector<std::uint8_t>&& fresh) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.swap(fresh);
}

void CipherBuffer::resize(std::int32_t n) { replace(Allocate(n)); }

int CipherBuffer::at(std::int32_t index) const {
    if (index < 0 || index >= length()) throw CipherError(kErrBufIndex, kMsgBufIndex);
    return bytes_[static_cast<std::size_t>(index)];
}

void CipherBuffer::setAt(std::int32_t index, int value) {
    if (index < 0 || index >= length()) throw CipherError(kErrBufIndex, kMsgBufIndex);
    bytes_[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value & 0xFF);
}

std::string CipherBuffer::toHex() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes_.size() * 2);
    for (const std::uint8_t b : bytes_) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

bool CipherBuffer::setFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return false;
    auto fresh = Allocate(static_cast<std::int64_t>(hex.size() / 2));
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
        fresh[i] =
            static_cast<std::uint8_t>((16 * HexDigitValue(hex[2 * i]) + HexDigitValue(hex[2 * i + 1])) % 256);
    replace(std::move(fresh));
    return true;
}

void CipherBuffer::assign(const std::uint8_t* data, std::size_t size) {
    auto fresh = Allocate(static_cast<std::int64_t>(size));
    std::memcpy(fresh.data(), data, size);
    replace(std::move(fresh));
}

void CipherBuffer::encryptString(const DesEngine& engine, std::string_view text, const Status& status) {
    const std::size_t n = text.size();
    if (n < 1 || n > 31999) return;
    // Always 1 to 8 zero bytes, so a text of whole blocks gains a block of zeros.
    const std::size_t padded = n + (8 - n % 8);
    auto fresh = Allocate(static_cast<std::int64_t>(padded));
    std::memcpy(fresh.data(), text.data(), n);
    replace(std::move(fresh));
    for (std::size_t o = 0; o < padded; o += 8) {
        engine.encryptBlock(bytes_.data() + o, bytes_.data() + o);
        if (status) status(static_cast<int>(o * 100 / n));
    }
    if (status) status(100);
}

bool CipherBuffer::encrypt(const DesEngine& engine, const Status& status) {
    return transform(engine, true, status);
}

bool CipherBuffer::decrypt(const DesEngine& engine, const Status& status) {
    return transform(engine, false, status);
}

bool CipherBuffer::transform(const DesEngine& engine, bool encrypt, const Status& status) {
    if (bytes_.size() % 8 != 0) return false;
    const std::size_t blocks = bytes_.size() / 8;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t* block = bytes_.data() + 8 * i;
        if (encrypt)
            engine.encryptBlock(block, block);
        else
            engine.decryptBlock(block, block);
        if (status) status(static_cast<int>(i * 100 / blocks));
    }
    if (status) status(100);
    return true;
}

}  // namespace vedes
