#pragma once
// How long a download in a test may wait for the loopback HTTP server. Its
// threads share the machine with the test, and on a loaded machine they may
// not answer for seconds; a time-out as short as the client's own would then
// fail a test that is not about time-outs. Tests of a time-out set their own.

#include <cstdint>

namespace testsupport {

constexpr uint32_t kPatientDownloadSeconds = 60;

} // namespace testsupport
