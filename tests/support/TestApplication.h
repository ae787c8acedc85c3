#pragma once
// The Qt application object of a test, named like its test.
#include <list>
#include <memory>
#include <string>

namespace lumivant::test {

// Qt keeps references to the argc and argv it was made with for the application's whole life:
// they are kept here until the process ends.
struct ApplicationArguments {
    explicit ApplicationArguments(const char* name) : program(name), argv{program.data(), nullptr} {}
    int argc = 1;
    std::string program;
    char* argv[2];
};

// An application of type App (QCoreApplication, QApplication or one derived from them) whose
// program name is `name`.
template <class App>
std::unique_ptr<App> makeTestApplication(const char* name) {
    static std::list<ApplicationArguments> kept; // a list: its elements never move
    ApplicationArguments& arguments = kept.emplace_back(name);
    return std::make_unique<App>(arguments.argc, arguments.argv);
}

} // namespace lumivant::test
