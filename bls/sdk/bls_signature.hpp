#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <span>

#include "bls/sdk/bls_error.hpp"

namespace zelora_bls_sdk::bls_signature {

//! A signature type whose signatures can be summed into one aggregate signature.
template <class T>
concept BlsSignatureExt = requires(std::span<const std::reference_wrapper<const T>> signatures) {
    { T::aggregate(signatures) } -> std::same_as<std::expected<T, bls_error::BlsError>>;
};

}  // namespace zelora_bls_sdk::bls_signature
