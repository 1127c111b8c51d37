// The monotonic clock the waits of the platform layer measure by.
#pragma once

namespace platform {

// Milliseconds of the monotonic clock.
long long nowMs();

}  // namespace platform
