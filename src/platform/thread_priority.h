// Lowers the calling thread's claim on the processors below the process's other threads, for
// work that should take only the time they leave: the proof's hashing beside the copy, which
// paces the disk and must run as soon as a read or a write of it completes. Only a hint: where
// the system refuses, nothing changes and nothing fails.
#pragma once

namespace zorit::platform {

// How far the calling thread's priority is lowered: ten steps of nice on Linux (at most to 19),
// one step (below normal) on Windows; nothing on other systems.
void lower_this_thread_priority() noexcept;

}  // namespace zorit::platform
