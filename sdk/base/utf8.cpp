/*
 * Decodes, checks, repairs and cuts UTF-8 text one character at a time. decode_front reads the
 * character at the front of a view. is_valid, to_valid and front each walk a text by calling it
 * again and again and advancing by the length it reports; that length is at least one byte, so
 * every walk ends. append encodes one code point and is how to_valid writes U+FFFD.
 */
#include "sdk/base/utf8.hpp"

namespace zelora_base::utf8 {

Decoded decode_front(std::string_view bytes) {
    // Reads bytes as unsigned so comparisons with 0x80 and above hold where char is signed; index
    // 0 needs a non-empty view.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return {lead, 1, true};
    // Continuation bytes needed, and the range of the first of them, which excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    size_t needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    char32_t code_point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        needed = 1;
        code_point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        needed = 2;
        code_point = lead & 0x0f;
        // A 0xe0 lead with a second byte below 0xa0 would spend three bytes on a value under
        // 0x800, and 0xed with one above 0x9f would reach the surrogates; the 0xf0 and 0xf4 bounds
        // below likewise shut out overlong four-byte forms and values above U+10FFFF.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return {kReplacement, 1, false};
    }
    for (size_t i = 1; i <= needed; ++i) {
        // Stops at the first missing or out-of-range byte and reports the i bytes already taken as
        // one ill-formed part, so the breaking byte is read again as the next character: for e2 82
        // 78, i reaches 2, 0x78 is below 0x80, and the part covers e2 82 only.
        if (i == bytes.size() || at(i) < low || at(i) > high) return {kReplacement, i, false};
        code_point = code_point << 6 | (at(i) & 0x3f);
        // Only the first continuation byte has a narrowed range; later ones take the full 0x80 to
        // 0xbf.
        low = 0x80;
        high = 0xbf;
    }
    return {code_point, needed + 1, true};
}

bool is_valid(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_front(bytes.substr(i));
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::string to_valid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_front(bytes.substr(i));
        if (d.valid) {
            out.append(bytes.substr(i, d.length));
        } else {
            append(out, kReplacement);
        }
        i += d.length;
    }
    return out;
}

std::string_view front(std::string_view bytes, size_t limit) {
    // From here the text is longer than limit, so end stays below its size and substr(end) is
    // never empty.
    if (bytes.size() <= limit) return bytes;
    size_t end = 0;
    for (;;) {
        const size_t length = decode_front(bytes.substr(end)).length;
        if (end + length > limit) return bytes.substr(0, end);
        end += length;
    }
}

void append(std::string& out, char32_t c) {
    // For example 0xffffffff is above U+10FFFF and comes out as the three bytes of U+FFFD.
    if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

}  // namespace zelora_base::utf8
