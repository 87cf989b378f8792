#pragma once
// Included first in every C++ unit of the web build: the toolchain's C++ library has only the
// integer overloads of std::to_chars and std::from_chars. These give the floating-point ones
// the code uses, with the same results: the shortest text that reads back to the same value,
// and parsing that takes no leading blank, '+' or hexadecimal form.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 16000

namespace std {

namespace velmora_charconv {

template <class T>
inline to_chars_result shortest(char* first, char* last, T value, int digits) {
    char buf[64];
    int n = 0;
    for (int p = 1; p <= digits; ++p) {
        n = std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(value));
        const T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(buf, nullptr))
                                                  : static_cast<T>(std::strtod(buf, nullptr));
        if (back == value || value != value) {
            break;
        }
    }
    if (n <= 0 || n > last - first) {
        return {last, errc::value_too_large};
    }
    std::memcpy(first, buf, static_cast<std::size_t>(n));
    return {first + n, errc()};
}

template <class T>
inline from_chars_result parse(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') {
        ++p;
    }
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'i' ||
                       *p == 'I' || *p == 'n' || *p == 'N')) {
        return {first, errc::invalid_argument};
    }
    std::string text(first, last);
    // A hexadecimal form is read as its leading 0 alone.
    if (const auto x = text.find_first_of("xX"); x != std::string::npos) {
        text.resize(x);
    }
    char* end = nullptr;
    errno = 0;
    const T parsed = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text.c_str(), &end))
                                                : static_cast<T>(std::strtod(text.c_str(), &end));
    if (end == text.c_str()) {
        return {first, errc::invalid_argument};
    }
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) {
        return {stop, errc::result_out_of_range};
    }
    value = parsed;
    return {stop, errc()};
}

}  // namespace velmora_charconv

inline to_chars_result to_chars(char* first, char* last, float value) {
    return velmora_charconv::shortest(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return velmora_charconv::shortest(first, last, value, 17);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return velmora_charconv::parse(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return velmora_charconv::parse(first, last, value);
}

}  // namespace std

#endif
