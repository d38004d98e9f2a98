#pragma once

#include <string>

namespace zelora_alt_bn128_bls {

//! A conversion between compressed and uncompressed forms that the curve refused; the finer cause
//! is not kept.
enum class PointConversionError { G1Compression, G1Decompression, G2Compression, G2Decompression };

//! The variant name.
std::string debug(PointConversionError e);

}  // namespace zelora_alt_bn128_bls
