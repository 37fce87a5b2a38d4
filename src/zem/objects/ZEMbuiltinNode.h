#pragma once

// The built-in functions of the language. Each is a global function
//
//   int name(ZEMthread* thread, ZEMtype& result, const ZEMtype& argument...)
//
// under its language name, because generated modules link to it by symbol. The interpreter finds it in a
// process-wide list, which each unit extends from its static initialisers with ZEM_REGISTER_BUILTIN.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "types/values/ZEMtype.h"

class ZEMthread;

/// What a built-in returns.
enum ZEMbuiltinStatus : int {
  ZEM_BUILTIN_FAILED = -1,    ///< it has reported an error, which ends an interpreted thread
  ZEM_BUILTIN_DONE = 0,       ///< the result is stored
  ZEM_BUILTIN_SUSPENDED = 1,  ///< it has suspended the calling thread
  ZEM_BUILTIN_YIELDED = 2,    ///< it has given up the thread's slice
};

/// One registered built-in. Nodes never change and are never freed.
class ZEMbuiltinNode {
 public:
  static constexpr uint32_t kMaxArguments = 8;

  /// `arguments` points to `argumentCount` values, none of them a pointer value.
  int call(ZEMthread* thread, ZEMtype& result, const ZEMtype* const* arguments) const {
    return caller_(function_, thread, result, arguments);
  }

  const ZEMstring name;
  const uint32_t argumentCount;

 private:
  using AnyFunction = void (*)();
  using Caller = int (*)(AnyFunction, ZEMthread*, ZEMtype&, const ZEMtype* const*);

  template <typename... Arguments>
  friend const ZEMbuiltinNode& registerBuiltin(const char*, int (*)(ZEMthread*, ZEMtype&, Arguments...));
  friend const ZEMbuiltinNode* findBuiltinFunction(const ZEMstring&);

  /// Pushes the node on the head of the list.
  ZEMbuiltinNode(const char* builtinName, uint32_t count, AnyFunction function, Caller caller);

  /// Calls a function through its own type.
  template <typename Function, size_t... Index>
  static constexpr Caller callerOf(std::index_sequence<Index...>) {
    return [](AnyFunction function, ZEMthread* thread, ZEMtype& result,
              [[maybe_unused]] const ZEMtype* const* arguments) {
      return reinterpret_cast<Function>(function)(thread, result, *arguments[Index]...);
    };
  }

  const AnyFunction function_;
  const Caller caller_;
  const ZEMbuiltinNode* next_ = nullptr;
};

/// Enters a built-in under a copy of `name`, hiding any earlier one of that name. The argument count is
/// that of the function.
template <typename... Arguments>
const ZEMbuiltinNode& registerBuiltin(const char* name, int (*function)(ZEMthread*, ZEMtype&, Arguments...)) {
  static_assert(sizeof...(Arguments) <= ZEMbuiltinNode::kMaxArguments);
  static_assert((std::is_same_v<Arguments, const ZEMtype&> && ...));
  return *new ZEMbuiltinNode(
      name, sizeof...(Arguments), reinterpret_cast<ZEMbuiltinNode::AnyFunction>(function),
      ZEMbuiltinNode::callerOf<decltype(function)>(std::index_sequence_for<Arguments...>()));
}

/// The latest registration of that name, or null. Takes no lock.
const ZEMbuiltinNode* findBuiltinFunction(const ZEMstring& name);

/// At name-space scope: registers a function under its own name before `main`.
#define ZEM_REGISTER_BUILTIN(function) \
  [[maybe_unused]] static const ZEMbuiltinNode* const function##Node = &registerBuiltin(#function, function)
