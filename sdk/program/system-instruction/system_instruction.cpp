/*
 * Encodes and decodes system program instructions. Writer appends little-endian integers, raw keys
 * and length-prefixed texts, and one write_fields overload per alternative lays out its fields in
 * declaration order after serialize has written the variant index as the tag. Reader mirrors this
 * while charging every read to a byte budget; read_variant walks the alternatives at compile time
 * to find the one whose index equals the tag and fills it with the matching read_fields. transfer
 * wraps an encoded Transfer into a complete instruction.
 */
#include "sdk/program/system-instruction/system_instruction.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "sdk/base/utf8.hpp"
#include "sdk/program/system-instruction/system_program.hpp"

namespace zelora_program::system_instruction {

namespace {

// Collects all output in one buffer; take can only be called on an rvalue and moves the buffer
// out, leaving the Writer empty.
class Writer {
  public:
    void u32(uint32_t value) { little_endian(value, 4); }
    void u64(uint64_t value) { little_endian(value, 8); }
    void key(const Pubkey& key) { out_.insert(out_.end(), key.as_bytes().begin(), key.as_bytes().end()); }
    void text(const std::string& text) {
        // The prefix counts bytes, not characters: a seed "ab" becomes le64(2) followed by 'a' and
        // 'b', and an empty seed is just eight zero bytes.
        u64(text.size());
        out_.insert(out_.end(), text.begin(), text.end());
    }
    std::vector<uint8_t> take() && { return std::move(out_); }

  private:
    // Least significant byte first: 0x0102 written with 4 bytes gives 02 01 00 00.
    void little_endian(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> out_;
};

void write_fields(Writer& w, const CreateAccount& v) {
    w.u64(v.lamports);
    w.u64(v.space);
    w.key(v.owner);
}
void write_fields(Writer& w, const Assign& v) { w.key(v.owner); }
void write_fields(Writer& w, const Transfer& v) { w.u64(v.lamports); }
void write_fields(Writer& w, const CreateAccountWithSeed& v) {
    w.key(v.base);
    w.text(v.seed);
    w.u64(v.lamports);
    w.u64(v.space);
    w.key(v.owner);
}
// Alternatives without fields add nothing after the tag, so their encoding is the 4 tag bytes
// alone.
void write_fields(Writer&, const NonceAdvance&) {}
void write_fields(Writer& w, const NonceWithdraw& v) { w.u64(v.lamports); }
void write_fields(Writer& w, const NonceInitialize& v) { w.key(v.authority); }
void write_fields(Writer& w, const NonceAuthorize& v) { w.key(v.authority); }
void write_fields(Writer& w, const Allocate& v) { w.u64(v.space); }
void write_fields(Writer& w, const AllocateWithSeed& v) {
    w.key(v.base);
    w.text(v.seed);
    w.u64(v.space);
    w.key(v.owner);
}
void write_fields(Writer& w, const AssignWithSeed& v) {
    w.key(v.base);
    w.text(v.seed);
    w.key(v.owner);
}
void write_fields(Writer& w, const TransferWithSeed& v) {
    w.u64(v.lamports);
    w.text(v.from_seed);
    w.key(v.from_owner);
}
void write_fields(Writer&, const NonceUpgrade&) {}

// Sequential reader whose every read is charged to the budget before the data is looked at.
class Reader {
  public:
    Reader(std::span<const uint8_t> data, uint64_t budget) : data_(data), budget_(budget) {}

    std::optional<std::span<const uint8_t>> take(uint64_t n) {
        // The budget is tested and charged before the data, so a declared length above the budget
        // is refused without comparing it to the data; a read that passes the budget but overruns
        // the data has still spent its share.
        if (n > budget_) return std::nullopt;
        budget_ -= n;
        if (n > data_.size()) return std::nullopt;
        auto bytes = data_.first(static_cast<size_t>(n));
        data_ = data_.subspan(static_cast<size_t>(n));
        return bytes;
    }
    bool u32(uint32_t& out) { return little_endian(out, 4); }
    bool u64(uint64_t& out) { return little_endian(out, 8); }
    bool key(Pubkey& out) {
        auto bytes = take(32);
        if (!bytes) return false;
        // Pubkey is built from a fixed 32-byte array, so the span is copied into one.
        std::array<uint8_t, 32> raw;
        std::memcpy(raw.data(), bytes->data(), 32);
        out = Pubkey(raw);
        return true;
    }
    // The declared length is held against the budget and the data before anything is allocated.
    bool text(std::string& out) {
        uint64_t len = 0;
        if (!u64(len)) return false;
        auto bytes = take(len);
        if (!bytes) return false;
        out.assign(bytes->begin(), bytes->end());
        // The bytes are already stored in out when the UTF-8 check fails; the caller only sees the
        // false result.
        return zelora_base::utf8::is_valid(out);
    }

  private:
    // Rebuilds the value least significant byte first; T must hold n bytes, u32 for 4 and u64 for
    // 8.
    template <class T>
    bool little_endian(T& out, int n) {
        auto bytes = take(n);
        if (!bytes) return false;
        out = 0;
        // Each byte is cast to T before shifting, so bytes 4 to 7 of a u64 are not shifted past
        // the width of a promoted int.
        for (int i = 0; i < n; ++i) out |= static_cast<T>((*bytes)[i]) << (8 * i);
        return true;
    }

    std::span<const uint8_t> data_;
    uint64_t budget_;
};

// The && chain stops at the first failed field, and the read order must match the matching
// write_fields exactly or fields land in the wrong members.
bool read_fields(Reader& r, CreateAccount& v) {
    return r.u64(v.lamports) && r.u64(v.space) && r.key(v.owner);
}
bool read_fields(Reader& r, Assign& v) { return r.key(v.owner); }
bool read_fields(Reader& r, Transfer& v) { return r.u64(v.lamports); }
bool read_fields(Reader& r, CreateAccountWithSeed& v) {
    return r.key(v.base) && r.text(v.seed) && r.u64(v.lamports) && r.u64(v.space) && r.key(v.owner);
}
bool read_fields(Reader&, NonceAdvance&) { return true; }
bool read_fields(Reader& r, NonceWithdraw& v) { return r.u64(v.lamports); }
bool read_fields(Reader& r, NonceInitialize& v) { return r.key(v.authority); }
bool read_fields(Reader& r, NonceAuthorize& v) { return r.key(v.authority); }
bool read_fields(Reader& r, Allocate& v) { return r.u64(v.space); }
bool read_fields(Reader& r, AllocateWithSeed& v) {
    return r.key(v.base) && r.text(v.seed) && r.u64(v.space) && r.key(v.owner);
}
bool read_fields(Reader& r, AssignWithSeed& v) { return r.key(v.base) && r.text(v.seed) && r.key(v.owner); }
bool read_fields(Reader& r, TransferWithSeed& v) {
    return r.u64(v.lamports) && r.text(v.from_seed) && r.key(v.from_owner);
}
bool read_fields(Reader&, NonceUpgrade&) { return true; }

// Compile-time recursion over alternative indexes: tag 2 skips I = 0 and I = 1 and reads a
// Transfer at I = 2; a tag of 13 or more reaches the else branch and yields nothing.
template <size_t I = 0>
std::optional<SystemInstruction> read_variant(Reader& r, uint32_t tag) {
    if constexpr (I < std::variant_size_v<SystemInstruction>) {
        if (tag != I) return read_variant<I + 1>(r, tag);
        // The alternative is default-constructed and then filled, so every alternative must be
        // default constructible.
        std::variant_alternative_t<I, SystemInstruction> value;
        if (!read_fields(r, value)) return std::nullopt;
        return SystemInstruction{std::in_place_index<I>, std::move(value)};
    } else {
        return std::nullopt;
    }
}

}  // namespace

// System instruction wire form: the variant's tag as u32 little-endian, then its fields in declaration
// order: u64 as 8 bytes little-endian, a key as its 32 bytes, a text as its byte length in u64 followed
// by its UTF-8 bytes.
std::vector<uint8_t> serialize(const SystemInstruction& instruction) {
    Writer w;
    // The variant index is the tag: Transfer is alternative 2, so Transfer{1000000} encodes as 02
    // 00 00 00 then 40 42 0f 00 00 00 00 00.
    w.u32(static_cast<uint32_t>(instruction.index()));
    std::visit([&](const auto& v) { write_fields(w, v); }, instruction);
    return std::move(w).take();
}

std::optional<SystemInstruction> deserialize_limited(std::span<const uint8_t> data, uint64_t limit) {
    // The limit covers the whole decode, tag included, so any limit below 4 fails before a tag is
    // read.
    Reader r(data, limit);
    uint32_t tag = 0;
    if (!r.u32(tag)) return std::nullopt;
    // Bytes left after the last field are not checked, so trailing data still decodes.
    return read_variant(r, tag);
}

// The payer signs and both accounts are writable; the data is the 12-byte Transfer encoding.
zelora_instruction::Instruction transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports) {
    return zelora_instruction::Instruction{
        .program_id = system_program::ID,
        .accounts = {{.pubkey = from, .is_signer = true, .is_writable = true},
                     {.pubkey = to, .is_signer = false, .is_writable = true}},
        .data = serialize(Transfer{lamports}),
    };
}

}  // namespace zelora_program::system_instruction
