#pragma once
// A typed signature: byte 0 names the kind of signature (0 = Ed25519), the rest is the payload; an
// Ed25519 typed signature is 65 bytes, 0x00 then the 64 signature bytes. The identifying Signature is
// the payload of an Ed25519 typed signature and the SHA-512 of all the bytes for any other.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/signature/signature.hpp"

namespace zelora_signature {

//! Type byte of an Ed25519 typed signature.
inline constexpr uint8_t kEd25519Type = 0;
//! Bytes of an Ed25519 typed signature, held without a heap allocation.
inline constexpr size_t kTypedSignatureInlineBytes = 1 + kSignatureBytes;

//! The Signature identifying a typed signature's bytes (see the file comment).
Signature identify_typed_signature(std::span<const uint8_t> bytes);

//! Bytes held inside the value up to N, in a heap buffer beyond.
template <size_t N>
class InlineBytes {
  public:
    InlineBytes() = default;
    explicit InlineBytes(std::span<const uint8_t> bytes) : size_(bytes.size()) {
        if (bytes.size() <= N) {
            std::copy(bytes.begin(), bytes.end(), inline_.begin());
        } else {
            heap_.assign(bytes.begin(), bytes.end());
        }
    }

    const uint8_t* data() const { return size_ <= N ? inline_.data() : heap_.data(); }
    size_t size() const { return size_; }
    std::span<const uint8_t> as_bytes() const { return {data(), size_}; }

    friend bool operator==(const InlineBytes& a, const InlineBytes& b) {
        return std::ranges::equal(a.as_bytes(), b.as_bytes());
    }

  private:
    std::array<uint8_t, N> inline_{};
    std::vector<uint8_t> heap_;
    size_t size_ = 0;
};

//! A typed signature over any byte storage constructible from a span and offering as_bytes().
template <class Storage>
class TypedSignatureInner {
  public:
    //! 65 zero bytes: type Ed25519 with an all-zero payload; a transaction's unsigned slot.
    TypedSignatureInner() : bytes_(std::array<uint8_t, kTypedSignatureInlineBytes>{}) {}
    //! Exactly these bytes, type byte included.
    explicit TypedSignatureInner(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    //! 0x00 followed by the 64 signature bytes.
    static TypedSignatureInner from_ed25519(const Signature& signature) {
        std::array<uint8_t, kTypedSignatureInlineBytes> bytes;
        bytes[0] = kEd25519Type;
        std::ranges::copy(signature.as_bytes(), bytes.begin() + 1);
        return TypedSignatureInner(bytes);
    }

    Signature get_signature() const { return identify_typed_signature(as_bytes()); }

    std::span<const uint8_t> as_bytes() const { return bytes_.as_bytes(); }
    size_t size() const { return bytes_.as_bytes().size(); }

    friend bool operator==(const TypedSignatureInner&, const TypedSignatureInner&) = default;

  private:
    Storage bytes_;
};

using TypedSignature = TypedSignatureInner<InlineBytes<kTypedSignatureInlineBytes>>;

}  // namespace zelora_signature
