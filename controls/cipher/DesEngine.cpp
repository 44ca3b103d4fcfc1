#include "controls/cipher/DesEngine.h"

#include <cstring>

// OpenSSL's const_DES_cblock is not const, hence the const_casts below.
// The single-DES routines are deprecated in OpenSSL 3 but are exactly what the file
// format needs: key set-up without parity check and one ECB block at a time.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>

namespace vedes {

DesEngine::DesEngine() : schedule_(std::make_unique<DES_ks>()) {
    std::memset(schedule_.get(), 0, sizeof(DES_ks));
}

DesEngine::~DesEngine() { clear(); }

void DesEngine::setKey(const std::uint8_t key[8]) {
    clear();
    std::memcpy(key_, key, 8);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key_), schedule_.get());
    hasKey_ = true;
}

void DesEngine::clear() {
    OPENSSL_cleanse(schedule_.get(), sizeof(DES_ks));
    OPENSSL_cleanse(key_, sizeof key_);
    hasKey_ = false;
}

void DesEngine::encryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) const {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in)),
                    reinterpret_cast<DES_cblock*>(out), schedule_.get(), DES_ENCRYPT);
}

void DesEngine::decryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) const {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in)),
                    reinterpret_cast<DES_cblock*>(out), schedule_.get(), DES_DECRYPT);
}

void DesEngine::encryptBlocks(std::uint8_t* data, std::size_t size) const {
    for (std::size_t o = 0; o + 8 <= size; o += 8) encryptBlock(data + o, data + o);
}

void DesEngine::decryptBlocks(std::uint8_t* data, std::size_t size) const {
    for (std::size_t o = 0; o + 8 <= size; o += 8) decryptBlock(data + o, data + o);
}

}  // namespace vedes
