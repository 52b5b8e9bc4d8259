#pragma once
/// The compiler's coroutine support under one name, `engine::coro`, wherever the standard library
/// keeps it: `<coroutine>` (libstdc++, newer libc++) or `<experimental/coroutine>` (the libc++ of
/// clang 14, which the WebAssembly toolchain ships). Everything that writes a coroutine type
/// includes this rather than either header.

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
