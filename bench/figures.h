// How the benchmark programs report: each figure is one row of a Markdown
// table on standard output ("| server | figure | measured | against |"), so
// bench/run-benchmarks can gather the rows of every program into one table.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

inline Spread spread(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back(), n};
}

inline std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// "3.1 ms (2.4-4.0, n=25)": median, then the range.
inline std::string milliseconds(const Spread& s) {
    return format("%.1f ms", s.median) + " (" + format("%.1f", s.min) + "-" + format("%.1f", s.max) +
           ", n=" + std::to_string(s.count) + ")";
}

inline void row(const std::string& server, const std::string& figure, const std::string& measured,
                const std::string& against = "") {
    std::printf("| %s | %s | %s | %s |\n", server.c_str(), figure.c_str(), measured.c_str(), against.c_str());
    std::fflush(stdout);
}

}  // namespace bench
