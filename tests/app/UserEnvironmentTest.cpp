// The program's own variables and the person's environment handed to the programs it starts for
// them: a variable the program sets again keeps the person's value from before the first change.
#include "app/UserEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lumivant {
namespace {

TEST(UserEnvironment, AVariableSetTwiceStillGivesThePersonTheirsFromBeforeTheFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> persons; // none: the person had not set it
    };
    for (const Case& c : {Case{"LUMIVANT_TEST_OWN_VARIABLE_SET", "the person's"},
                          Case{"LUMIVANT_TEST_OWN_VARIABLE_EMPTY", ""},
                          Case{"LUMIVANT_TEST_OWN_VARIABLE_UNSET", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        if (c.persons) {
            ::setenv(c.name, c.persons->c_str(), 1);
        } else {
            ::unsetenv(c.name);
        }
        setOwnVariable(c.name, "first");
        setOwnVariable(c.name, "second");
        ASSERT_NE(std::getenv(c.name), nullptr);
        EXPECT_STREQ(std::getenv(c.name), "second") << "the process and its helpers see the last value";
        const QProcessEnvironment persons = userEnvironment();
        EXPECT_EQ(persons.contains(c.name), c.persons.has_value());
        if (c.persons) {
            EXPECT_EQ(persons.value(c.name).toStdString(), *c.persons);
        }
    }
}

} // namespace
} // namespace lumivant
