#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Whether a name is meant for every session ("Global\") or the user's own
// ("Local\"). Both are seen by every process of the user here.
enum class NameScope { kLocal, kGlobal };

// Room for any unique name, and the size of the name fields that hold one.
inline constexpr std::size_t kUniqueNameSize = 64;

// Writes "Global\%d" or "Local\%d" with a random number from 100 to
// 2147483647 into output, cut to fit and always terminated. Safe to call
// from several threads. Returns 1, or 0 when output has no room at all.
std::uint32_t MakeUniqueName(std::span<char> output, NameScope scope);

// The number a random value r in [0, 1) stands for: trunc(r * (2147483647 -
// 100 + 1) + 100).
std::int64_t UniqueNameNumber(double r);
