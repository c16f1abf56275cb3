#pragma once
// A C library's object owned by unique_ptr and released with its own free
// function: CHandle<CURL, curl_easy_cleanup>.
#include <memory>

namespace vornix {

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const
    {
        Free(p);
    }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace vornix
