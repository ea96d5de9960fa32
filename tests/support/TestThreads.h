// The number of threads the end-to-end harnesses run graphs with: QUINDARA_TEST_THREADS when
// set (CTest runs the end-to-end programs once with 1 and once with 4), else 1. It becomes the
// host's thread count (qrun --threads), which bounds the graph runner's threads.
#pragma once

#include <QtGlobal>

namespace testsupport {

inline int testThreadCount() {
    bool ok = false;
    const int threads = qEnvironmentVariableIntValue("QUINDARA_TEST_THREADS", &ok);
    return ok && threads > 0 ? threads : 1;
}

}  // namespace testsupport
