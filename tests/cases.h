// How the tests' tables name their rows: by each row's `name`, in the
// listings of failed cases (PrintTo, which GoogleTest finds through a
// `using cases::PrintTo;` in the test file's namespace) and in the tests'
// names (case_name, for INSTANTIATE_TEST_SUITE_P).
#pragma once

#include <concepts>
#include <ostream>
#include <string>

namespace cases {

template <typename Row>
concept Named = requires(const Row& row) {
    { row.name } -> std::convertible_to<const char*>;
};

template <Named Row>
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

}  // namespace cases
