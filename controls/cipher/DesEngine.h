#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct DES_ks;

namespace vedes {

// One DES key (ECB, single blocks) and its schedule. Single DES is kept so existing
// encrypted files stay readable; it is not strong protection. Parity bits are not
// checked and weak keys are accepted, as the key texts of existing files require. The key bytes and
// the schedule are wiped when replaced or destroyed.
class DesEngine {
public:
    DesEngine();
    ~DesEngine();
    DesEngine(const DesEngine&) = delete;
    DesEngine& operator=(const DesEngine&) = delete;

    void setKey(const std::uint8_t key[8]);
    void clear();
    bool hasKey() const { return hasKey_; }
    // The 8 key bytes as given (only valid while hasKey()).
    const std::uint8_t* keyBytes() const { return key_; }

    void encryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) const;
    void decryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) const;
    // In place over `size` bytes; `size` must be a multiple of 8.
    void encryptBlocks(std::uint8_t* data, std::size_t size) const;
    void decryptBlocks(std::uint8_t* data, std::size_t size) const;

private:
    std::unique_ptr<DES_ks> schedule_;
    std::uint8_t key_[8] = {};
    bool hasKey_ = false;
};

}  // namespace vedes
