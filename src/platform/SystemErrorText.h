#pragma once
// What a failed system call means, in the program's language. The C library
// would answer in the environment's language (often English), which mixes
// languages in one line of the window.
#include <string>
#include <system_error>

namespace vornix {

// The common errors in Chinese; any other the C library's text.
std::string SystemErrorText(int errnum);
// The same for an error code of the generic or system category; any other
// category's own message.
std::string SystemErrorText(const std::error_code& ec);

}  // namespace vornix
