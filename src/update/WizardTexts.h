#pragma once
// Texts of the update wizard that depend on the outcome, kept apart from the
// widgets so they can be checked on their own.
#include <cstdint>
#include <string>

#include "update/ReleaseCheck.h"

namespace vornix {

// A byte count in B, KB, MB, GB or TB, rounded to two decimals, counted in
// single precision as the progress labels always did.
std::string FormatByteSize(std::int64_t n);

// The closing page's message for an outcome.
std::string ClosingText(UpdateStatus status, const UpdateContext& context,
                        const std::string& savedFilePath);

// Why a finished download will not be run, or empty when it may be.
std::string RunRefusalText(DownloadTrust trust);

// 运行 was asked for, but the checked file could not be started.
std::string RunFailedText(const std::string& savedFilePath);

// The new index after stepping d (+1 back, -1 forward) through count pictures,
// wrapping at both ends; 0 stays 0 when there are none.
int SteppedScreenshot(int current, int count, int d);

// Page-2 link target: the search address with its "*" replaced by the words,
// percent-encoded.
std::string SearchAddress(const std::string& words);

}  // namespace vornix
