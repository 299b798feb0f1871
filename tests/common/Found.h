#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// What a lookup found, handed on. A lookup that found nothing throws std::runtime_error naming
// what was looked for: GoogleTest fails the case that made it and goes on with the next, where a
// null dereference would end the whole binary and hide every later result.
[[noreturn]] inline void notFound(const std::string& what)
{
    throw std::runtime_error("not found: " + what);
}

template <typename Pointer> Pointer&& found(Pointer&& pointer, const std::string& what)
{
    if (!pointer)
        notFound(what);
    return std::forward<Pointer>(pointer);
}
