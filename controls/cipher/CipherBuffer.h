#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vedes {

class DesEngine;

// The control's byte buffer: always a multiple of 8 bytes long, wiped when replaced
// or destroyed since it may hold plain text.
class CipherBuffer {
public:
    using Status = std::function<void(int)>;

    CipherBuffer() = default;
    ~CipherBuffer();
    CipherBuffer(const CipherBuffer&) = delete;
    CipherBuffer& operator=(const CipherBuffer&) = delete;

    std::int32_t length() const { return static_cast<std::int32_t>(bytes_.size()); }
    const std::uint8_t* data() const { return bytes_.data(); }

    // Sizes the buffer to n rounded up to a multiple of 8 (new bytes are zero). The new
    // storage is allocated before the old is released, so a failure keeps the old buffer.
    void resize(std::int32_t n);
    int at(std::int32_t index) const;
    void setAt(std::int32_t index, int value);

    std::string toHex() const;
    bool setFromHex(std::string_view hex);
    void assign(const std::uint8_t* data, std::size_t size);

    // The text, zero-padded by 1 to 8 bytes, encrypted into the buffer; texts shorter
    // than 1 or longer than 31999 bytes are ignored.
    void encryptString(const DesEngine& engine, std::string_view text, const Status& status);
    bool encrypt(const DesEngine& engine, const Status& status);
    bool decrypt(const DesEngine& engine, const Status& status);

private:
    bool transform(const DesEngine& engine, bool encrypt, const Status& status);
    void replace(std::vector<std::uint8_t>&& fresh);

    std::vector<std::uint8_t> bytes_;
};

}  // namespace vedes
