#pragma once

/// Which way a test usually goes, so that the usual path is the straight one.
#define ORBEL_LIKELY(condition) __builtin_expect(static_cast<bool>(condition), 1)
#define ORBEL_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)

#define ORBEL_ALWAYS_INLINE [[gnu::always_inline]] inline
#define ORBEL_NOINLINE [[gnu::noinline]]

/// A rarely called function whose code and stack frame stay out of its callers.
#define ORBEL_COLD [[gnu::cold, gnu::noinline]]

/// Keeps a definition that nothing refers to.
#define ZEM_USED __attribute__((used))

/// Builds a static object before all ordinary ones. Stages run in the order of `orbel::InitStage`.
#define ORBEL_INIT_EARLY(stage) [[gnu::init_priority(orbel::stage)]]

namespace orbel {

/// The compiler keeps the priorities up to 100 for itself.
enum InitStage { kInitLocalDay = 101, kInitLogging, kInitRunControl };

}  // namespace orbel
