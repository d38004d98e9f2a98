#pragma once

#include <string>

namespace zelora_sdk::signer::presigner {

//! A pre-generated signature that does not verify; nothing in this system produces it.
enum class PresignerError { VerificationFailure };

//! "pre-generated signature cannot verify data"
inline std::string display(PresignerError) { return "pre-generated signature cannot verify data"; }
inline std::string debug(PresignerError) { return "VerificationFailure"; }

}  // namespace zelora_sdk::signer::presigner
