#pragma once
// A reservation asked for while `holder` never lets go, for the budgets' longest waits: the answer
// once the wait ends. Should it not end, the holder is let go after half a minute (so the test can
// end) and the test fails.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace lumivant::test {

template <class Reservation, class Reserve>
auto answerBehindAHolderThatNeverLetsGo(Reservation& holder, Reserve reserve) {
    auto waiting = std::async(std::launch::async, reserve);
    if (waiting.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        holder = Reservation();
        ADD_FAILURE() << "the wait did not end while the holder held on";
    }
    return waiting.get();
}

} // namespace lumivant::test
