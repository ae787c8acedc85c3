#include "support/TestEnvironment.h"

#include "app/BackgroundWork.h"
#include "app/ParallelLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

// ThreadSanitizer's clone interceptor takes every clone for a fork: the child marks the process as
// forked and turns the checks of the calling thread off. Qt starts processes with
// clone(CLONE_VM | CLONE_VFORK), whose child runs in the parent's memory, so the test process
// itself ends up marked: its main thread goes unchecked and the next thread it starts stops the run
// ("starting new threads after multi-threaded fork"). In the test programs this definition comes
// before the interceptor and calls the C library's clone directly; the child only execs.
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept {
    va_list more;
    va_start(more, argument);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone libcClone = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<Clone>(libc != nullptr ? ::dlsym(libc, "clone") : nullptr);
    }();
    return libcClone(function, stack, flags, argument, parentTid, tls, childTid);
}
#endif

int main(int argc, char** argv) {
    lumivant::test::prepareProcessEnvironment();
    // As the program does: its workers made by the main thread, before any test runs.
    lumivant::BackgroundWork::program();
    lumivant::start_parallel_loop_threads();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // A process whose tests were all skipped says so to ctest (SKIP_RETURN_CODE), so a skip is
    // listed among the tests that did not run instead of passing unseen.
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    if (result == 0 && tests.skipped_test_count() > 0 && tests.successful_test_count() == 0)
        result = LUMIVANT_TEST_SKIP_RETURN_CODE;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return result; // the sanitizers report and set the exit code from the normal exit
#else
    // Renders a test did not wait for may still run on their threads; a normal exit would destroy
    // the tables and singletons they use under them (a crash after every test passed). The
    // application's own quit closes its documents first and is tested by the closing tests.
    // Exit handlers do not run either, so the temporary root goes here.
    lumivant::test::finishProcessEnvironment();
    std::fflush(nullptr);
    std::_Exit(result);
#endif
}
