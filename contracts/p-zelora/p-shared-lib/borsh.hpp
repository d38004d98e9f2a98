#pragma once
// Borsh, as every instruction-data record of the bridge programs is encoded:
//   u8, u16, u32, u64      fixed width, little-endian
//   f64                    IEEE 754 binary64 bit pattern, little-endian; NaN is refused
//   fixed byte arrays      the raw bytes, no length (32-byte keys and hashes, 64-byte BLS keys)
//   byte vectors, texts    u32 little-endian byte count, then the bytes (a text is its UTF-8 bytes)
//   vectors of [u8; 32]    u32 little-endian element count, then 32 bytes per element
//   256-bit unsigned       32 bytes little-endian: the low 128-bit half first, each half little-endian
// Fields follow one another in declaration order, with no padding and no alignment.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/stop.hpp"

namespace p_shared_lib::borsh {

//! Why a record could not be encoded.
struct EncodeError {
    enum class Kind {
        NanFloat,        //!< an f64 field held a NaN
        LengthOverflow,  //!< a vector or text had 2^32 elements or more
    };
    Kind kind;

    //! The error's own message; a length overflow carries none.
    [[nodiscard]] std::optional<std::string_view> message() const {
        if (kind == Kind::NanFloat) return "For portability reasons we do not allow to serialize NaNs.";
        return std::nullopt;
    }
    //! The message; for the message-less length overflow, the kind of failure.
    [[nodiscard]] std::string display() const {
        if (auto text = message()) return std::string(*text);
        return "invalid input parameter";
    }
    //! NanFloat("For portability ..."), LengthOverflow
    [[nodiscard]] std::string debug() const {
        if (kind == Kind::NanFloat) return "NanFloat(\"" + display() + "\")";
        return "LengthOverflow";
    }
    bool operator==(const EncodeError&) const = default;
};

using Result = std::expected<void, EncodeError>;

// Appends the encoding of fields to a byte sink. The first failure sticks: later writes are skipped,
// and finish() cuts the sink back to its size before the writer began, so that no partly written
// record is left behind.
class Writer {
  public:
    explicit Writer(std::vector<uint8_t>& sink) : sink_(sink), start_(sink.size()) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& u8(uint8_t value) { return little_endian(value); }
    Writer& u16(uint16_t value) { return little_endian(value); }
    Writer& u32(uint32_t value) { return little_endian(value); }
    Writer& u64(uint64_t value) { return little_endian(value); }

    Writer& f64(double value) {
        if (error_) return *this;
        if (std::isnan(value)) {
            error_ = EncodeError{EncodeError::Kind::NanFloat};
            return *this;
        }
        return little_endian(std::bit_cast<uint64_t>(value));
    }

    //! A fixed-size array: the raw bytes, no length.
    Writer& fixed(std::span<const uint8_t> bytes) {
        if (!error_) sink_.insert(sink_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    //! A byte vector: u32 count, then the bytes.
    Writer& bytes(std::span<const uint8_t> bytes) { return length(bytes.size()).fixed(bytes); }

    //! A text: u32 count of its UTF-8 bytes, then the bytes.
    Writer& text(std::string_view text) {
        return bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }

    //! A vector of 32-byte arrays: u32 element count, then 32 bytes per element.
    Writer& array32_vec(std::span<const std::array<uint8_t, 32>> items) {
        length(items.size());
        for (const auto& item : items) fixed(item);
        return *this;
    }

    //! A 256-bit unsigned integer from its 32 little-endian bytes.
    Writer& u256(std::span<const uint8_t, 32> little_endian_bytes) { return fixed(little_endian_bytes); }

    //! The u32 count that heads a vector or text of `count` elements.
    Writer& length(size_t count) {
        if (error_) return *this;
        if (count > std::numeric_limits<uint32_t>::max()) {
            error_ = EncodeError{EncodeError::Kind::LengthOverflow};
            return *this;
        }
        return u32(static_cast<uint32_t>(count));
    }

    //! Success, or the first failure with the sink cut back to where this writer began.
    [[nodiscard]] Result finish() {
        if (!error_) return {};
        sink_.resize(start_);
        return std::unexpected(*error_);
    }

  private:
    template <class T>
    Writer& little_endian(T value) {
        if (error_) return *this;
        for (size_t i = 0; i < sizeof(T); ++i) sink_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }

    std::vector<uint8_t>& sink_;
    size_t start_;
    std::optional<EncodeError> error_;
};

//! Instruction data: `prefix` then the encoding of a record with
//! `Result serialize(std::vector<uint8_t>&) const`; or the encoding's error.
template <class Record>
[[nodiscard]] std::expected<std::vector<uint8_t>, EncodeError> try_prefixed(std::span<const uint8_t> prefix,
                                                                            const Record& record) {
    std::vector<uint8_t> out(prefix.begin(), prefix.end());
    if (auto done = record.serialize(out); !done) return std::unexpected(done.error());
    return out;
}

//! The same for callers that pass only values that encode (no NaN, no sequence of 2^32 elements),
//! so a failure here is a broken precondition and stops.
template <class Record>
std::vector<uint8_t> prefixed(std::span<const uint8_t> prefix, const Record& record) {
    auto out = try_prefixed(prefix, record);
    if (!out) zelora_base::stop("instruction data could not be encoded");
    return std::move(*out);
}

}  // namespace p_shared_lib::borsh
