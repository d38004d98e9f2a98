#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <span>

#include "bls/sdk/bls_error.hpp"

namespace zelora_bls_sdk::bls_pubkey {

//! A public-key type whose keys can be summed into one aggregate key, in list order.
template <class T>
concept BlsPubkeyExt = requires(std::span<const std::reference_wrapper<const T>> keys) {
    { T::aggregate(keys) } -> std::same_as<std::expected<T, bls_error::BlsError>>;
};

}  // namespace zelora_bls_sdk::bls_pubkey
