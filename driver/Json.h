/*
 * Builds JSON text by appending to one string, with the appending calls returning the writer so
 * that they chain. Nothing tracks nesting or checks structure: brackets and commas go in through
 * raw, so a well-formed result depends on the caller's order of calls. Strings are escaped and
 * numbers made finite on the way in, and str hands out the buffer itself, not a copy.
 */
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// A small JSON writer: values are appended in order; the caller places commas with `comma`.
class JsonWriter {
  public:
    std::string& str() { return out_; }

    JsonWriter& raw(std::string_view s) {
        out_ += s;
        return *this;
    }
    JsonWriter& string(std::string_view s) {
        out_ += '"';
        // Unsigned, so that bytes from 0x80 up, as in UTF-8, pass through unchanged instead of
        // comparing as negative and being escaped.
        for (unsigned char c : s) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        static const char* hex = "0123456789abcdef";
                        out_ += "\\u00";
                        out_ += hex[c >> 4];
                        out_ += hex[c & 15];
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
        }
        out_ += '"';
        return *this;
    }
    JsonWriter& number(double v) {
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(v)) {
            out_ += "null";
            return *this;
        }
        if (v == 0) {
            v = 0;  // no "-0"
        }
        // Held within a float's range: converting a larger double is undefined.
        constexpr double kFloatMax = 3.4028234663852886e38;
        v = v < -kFloatMax ? -kFloatMax : (v > kFloatMax ? kFloatMax : v);
        char buf[32];
        // Shortest text that reads back as the same float: stable across runs.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
        // Appends nothing if the conversion failed.
        out_.append(buf, ec == std::errc() ? end : buf);
        return *this;
    }
    JsonWriter& integer(std::int64_t v) {
        out_ += std::to_string(v);
        return *this;
    }
    JsonWriter& boolean(bool v) {
        out_ += v ? "true" : "false";
        return *this;
    }
    JsonWriter& key(std::string_view k) {
        string(k);
        out_ += ':';
        return *this;
    }
    JsonWriter& pair(double x, double y) {
        out_ += '[';
        number(x);
        out_ += ',';
        number(y);
        out_ += ']';
        return *this;
    }

  private:
    std::string out_;
};
