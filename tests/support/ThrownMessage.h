#pragma once
// The message of what a call throws, for tests that check the exact text.
#include <exception>
#include <string>

namespace lumivant::test {

// What `call` threw (its what()), or "(no exception)" when it returned.
inline std::string messageOf(auto&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace lumivant::test
