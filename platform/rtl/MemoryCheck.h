// Whether a load fits in the memory the system has left, and the refusal when it does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korb {

// The bytes of memory this process may still take: the kernel's MemAvailable, less where the
// address-space or data-size limit of the process, or the memory limit of its cgroup
// (CgroupMemoryLeft), is nearer. Without any figure, no bound. `procSelf` is where the process's
// own files are read (its statm, cgroup and mountinfo): another folder only in tests.
// Under a limit of the address space, kAddressSpaceReserveBytes of what is left are kept for
// what showing loaded data takes beside the data: the stacks of the threads that fill and paint
// it and the libraries' own allocations, which end the program when they fail.
uint64_t FreeMemoryBytes(const std::string& procSelf = "/proc/self");
// What the memory limits of the process's cgroup (version 2) leave: for its cgroup and each
// cgroup above it whose memory.max is set, that limit less its memory.current; the least of
// them. Nothing where no limit is set or the system does not show them.
std::optional<uint64_t> CgroupMemoryLeft(const std::string& procSelf = "/proc/self");
inline constexpr uint64_t kAddressSpaceReserveBytes = uint64_t(48) << 20;
// The refusal of a load that needs `neededBytes` when `freeBytes` are free, in words with the
// figures in MB; nothing when it fits. `what` names the source ("'<path>'" or "The text").
std::optional<std::string> TooLargeToLoad(const std::string& what, uint64_t sourceBytes,
                                          uint64_t neededBytes, uint64_t freeBytes);
// Raises Exception with TooLargeToLoad's text when the load does not fit in FreeMemoryBytes().
// Loads below kLoadCheckFloorBytes are never refused and do not look at the memory.
void CheckLoadFits(const std::string& what, uint64_t sourceBytes, uint64_t neededBytes);
inline constexpr uint64_t kLoadCheckFloorBytes = uint64_t(64) << 20;

}  // namespace korb
