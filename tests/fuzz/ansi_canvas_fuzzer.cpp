// An ANSI screen file with arbitrary contents painted into the cell grid,
// then into the standings page's art: the grid stays within its bounds, and
// the art is text in spans of the page's colours, with no other markup and
// nothing but well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "standings/standings_page.h"
#include "terminal/ansi_canvas.h"

using namespace rattlebone;

namespace {

bool wellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The art with its span tags taken out; "" (and false) when a tag is not
// one of the page's.
bool withoutSpans(std::string_view art, std::string& text) {
    for (std::size_t i = 0; i < art.size();) {
        if (art[i] != '<') {
            text += art[i++];
            continue;
        }
        const std::size_t close = art.find('>', i);
        if (close == std::string_view::npos) return false;
        const std::string_view tag = art.substr(i, close + 1 - i);
        constexpr std::string_view kOpen = "<span class=\"", kEnd = "\">";
        if (tag != "</span>") {
            if (tag.size() < kOpen.size() + kEnd.size() + 1 || !tag.starts_with(kOpen) ||
                !tag.ends_with(kEnd))
                return false;
            const std::string_view names =
                tag.substr(kOpen.size(), tag.size() - kOpen.size() - kEnd.size());
            if (names.find_first_not_of("fb0123456789 ") != std::string_view::npos) return false;
        }
        i = close + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AnsiCanvas canvas;
    canvas.write(bytes);
    fuzzing::require(canvas.height() <= AnsiCanvas::kMaxRows, "the grid grew past its rows");
    for (int row = 0; row < canvas.height(); ++row) {
        for (int column = 0; column < canvas.width(); ++column) {
            const AnsiCanvas::Cell cell = canvas.at(row, column);
            fuzzing::require(cell.foreground < 16 && cell.background < 16, "a colour past 15");
        }
    }

    const std::string page = StandingsPage::html({"BBS", "06-15-1992", {}}, bytes);
    fuzzing::require(wellFormedUtf8(page), "the page is not UTF-8");
    const std::string open = "aria-label=\"The score bulletin\">";
    const std::size_t start = page.find(open);
    const std::size_t end = page.rfind("</pre>");
    fuzzing::require(start != std::string::npos && end != std::string::npos && end > start,
                     "the page has no art");
    std::string text;
    fuzzing::require(
        withoutSpans(std::string_view(page).substr(start + open.size(), end - start - open.size()),
                     text),
        "markup in the art other than the page's spans");
    fuzzing::require(text.find_first_of("<>\"'") == std::string::npos,
                     "an unescaped character in the art");
    fuzzing::require(text.find('\0') == std::string::npos, "a NUL in the art");
    return 0;
}
