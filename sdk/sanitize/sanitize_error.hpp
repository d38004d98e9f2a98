/*
 * Lists the ways a value can fail its structural checks and gives each one a lowercase human text
 * and a debug text equal to the enumerator's name.
 */
#pragma once
// Why a value failed its structural checks.

#include <string>

namespace zelora_sanitize {

enum class SanitizeError {
    IndexOutOfBounds,
    ValueOutOfBounds,
    InvalidValue,
    TooManyValues,
    InvalidActionAccountsOrdering,
};

//! "index out of bounds", ...
inline std::string display(SanitizeError error) {
    switch (error) {
        case SanitizeError::IndexOutOfBounds:
            return "index out of bounds";
        case SanitizeError::ValueOutOfBounds:
            return "value out of bounds";
        case SanitizeError::InvalidValue:
            return "invalid value";
        case SanitizeError::TooManyValues:
            return "too many values";
        case SanitizeError::InvalidActionAccountsOrdering:
            return "invalid action accounts ordering";
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer, and
    // yields an empty string.
    return {};
}

//! The variant's name.
inline std::string debug(SanitizeError error) {
    switch (error) {
        case SanitizeError::IndexOutOfBounds:
            return "IndexOutOfBounds";
        case SanitizeError::ValueOutOfBounds:
            return "ValueOutOfBounds";
        case SanitizeError::InvalidValue:
            return "InvalidValue";
        case SanitizeError::TooManyValues:
            return "TooManyValues";
        case SanitizeError::InvalidActionAccountsOrdering:
            return "InvalidActionAccountsOrdering";
    }
    // As in display(), a value outside the enumerators gives an empty string.
    return {};
}

}  // namespace zelora_sanitize
