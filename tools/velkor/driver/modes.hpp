#pragma once
// The one-shot modes the flags ask for, run once after the start-up top-up and before the cycles.

#include "runtime/task.hpp"
#include "tools/velkor/base/error.hpp"
#include "tools/velkor/flows/context.hpp"

namespace velkor {

//! Whether the run goes on to the cycle loop after the modes.
enum class AfterModes { Cycles, Done };

//! Runs the modes `context.config` asks for, in their fixed order: minting set-up, merkle-root
//! synchronisation, withdrawal test, end-to-end test. A failed synchronisation, withdrawal test or
//! end-to-end test is the error; a successful end-to-end test ends the run (Done).
[[nodiscard]] velkor_runtime::Task<Result<AfterModes>> run_modes(const SimContext& context);

}  // namespace velkor
