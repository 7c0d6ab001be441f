#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a parameterised table after its name field, so that a run and CTest's list
// say which row it is.
struct case_name {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
