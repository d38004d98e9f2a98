#include "alt-bn128-bls/point_conversion_error.hpp"

namespace zelora_alt_bn128_bls {

std::string debug(PointConversionError e) {
    switch (e) {
        case PointConversionError::G1Compression:
            return "G1Compression";
        case PointConversionError::G1Decompression:
            return "G1Decompression";
        case PointConversionError::G2Compression:
            return "G2Compression";
        case PointConversionError::G2Decompression:
            return "G2Decompression";
    }
    return "PointConversionError";
}

}  // namespace zelora_alt_bn128_bls
