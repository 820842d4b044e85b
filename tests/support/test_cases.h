#pragma once
// A table of cases for a value-parameterized test: each case a struct derived from NamedCase,
// whose name says the behaviour it shows, written first in its row:
//
//     struct LimitCase : testsupport::NamedCase {
//         std::string settings;
//         int findings;
//     };
//     INSTANTIATE_TEST_SUITE_P(Check, ValueLimits,
//                              ::testing::Values(LimitCase{"NanThreshold", "...", 1}, ...),
//                              testsupport::CaseName());
//
// CaseName makes the name the test's (Check/ValueLimits.GiveTheirFindings/NanThreshold), and a
// failure says "GetParam() = NanThreshold" instead of the case's bytes. A name is what GoogleTest
// takes in a test name: letters, digits and underscores.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

struct NamedCase {
    const char* name;
};

// GoogleTest prints a parameter through operator<<, found here for every case derived from
// NamedCase.
inline std::ostream& operator<<(std::ostream& out, const NamedCase& c)
{
    return out << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of named cases.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

}  // namespace testsupport
