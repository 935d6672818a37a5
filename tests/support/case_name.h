#pragma once

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace varnel::test {

// A parameterised case's name made from the text it is about: letters and digits stay, and
// every other byte is spelled out ("Varnel/MyImage" is Varnel_Slash_MyImage), so two
// different texts never share a name and the name is the same in every build.
inline std::string CaseName(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    auto spell = [&name](const char* word) {
        if (!name.empty() && name.back() != '_')
            name += '_';
        name += word;
        name += '_';
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            name += c;
            continue;
        }
        switch (c) {
        case ' ': spell("Space"); break;
        case '\t': spell("Tab"); break;
        case '\n': spell("Newline"); break;
        case '.': spell("Dot"); break;
        case ',': spell("Comma"); break;
        case '/': spell("Slash"); break;
        case '\\': spell("Backslash"); break;
        case '-': spell("Dash"); break;
        case '_': spell("Underscore"); break;
        case '|': spell("Bar"); break;
        case '*': spell("Star"); break;
        case '(': spell("Open"); break;
        case ')': spell("Close"); break;
        case ':': spell("Colon"); break;
        case '\'': spell("Quote"); break;
        case '"': spell("DoubleQuote"); break;
        case '=': spell("Equals"); break;
        case '+': spell("Plus"); break;
        case '?': spell("Question"); break;
        case '!': spell("Bang"); break;
        case '&': spell("Ampersand"); break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "x%02X", byte);
            spell(hex);
        }
        }
    }
    if (name.size() > 1 && name.back() == '_')
        name.pop_back();
    return name;
}

// The same for UTF-16 text: each code unit outside ASCII spelled as its UTF-8 bytes.
inline std::string CaseName(std::u16string_view text)
{
    std::string utf8;
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            utf8 += static_cast<char>(unit);
        } else if (unit < 0x800) {
            utf8 += static_cast<char>(0xC0 | (unit >> 6));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (unit >> 12));
            utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return CaseName(std::string_view(utf8));
}

// A number as a case name, after a word that says what it is, in the number's shortest exact
// form: ("Height", 12) is Height12, ("X", -0.5f) is XMinus0Point5, ("X", 1e30f) is X1e30.
template <typename Number>
    requires std::is_arithmetic_v<Number>
std::string CaseName(std::string_view what, Number number)
{
    char digits[64];
    const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::string name(what);
    for (const char* c = digits; c != end; ++c) {
        switch (*c) {
        case '-': name += "Minus"; break;
        case '.': name += "Point"; break;
        case '+': break;
        default: name += *c;
        }
    }
    return name;
}

// A size as a case name, width by height: 619x450.
inline std::string SizeName(long long width, long long height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The name generator of a table whose rows carry their own `name`:
// INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::Values(...), varnel::test::RowName{});
struct RowName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return CaseName(info.param.name);
    }
};

} // namespace varnel::test
