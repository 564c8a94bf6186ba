#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace corvane::modeltest {

// Every value differs from every other, and equal values hash alike.
template <typename T> void expectAllDistinct(const std::vector<T> &values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], values[i]) << i;
        EXPECT_EQ(std::hash<T>{}(values[i]), std::hash<T>{}(T(values[i]))) << i;
        for (std::size_t j = i + 1; j < values.size(); ++j) {
            EXPECT_NE(values[i], values[j]) << i << " vs " << j;
        }
    }
}

} // namespace corvane::modeltest
