#pragma once

// The HTML pages of the documented classes. Every page lies at classDoc/<name space>/qal2<class>-
// <version>.html below one root shared by all compilations, so pages link to each other relatively.
// Documentation texts are written as they stand, markup included, with their references class=Name
// and method=name turned into links. The table of contents and the style sheet that the pages refer
// to are no output of the compiler, and neither are the directories: they must exist.

#include <ostream>
#include <string>
#include <string_view>

class ClassSymbol;
struct Scope;

namespace orbel {

/// Writes a page for every class of the compilation that has documentation, below the root ("." if
/// empty). A page that cannot be opened or written is reported, and the other pages are still
/// written; gives false if that happened.
[[nodiscard]] bool emitDocumentation(std::string_view root);

/// The page of a class, relative to the root.
std::string classPagePath(const ClassSymbol& symbol);

/// Writes one page; false if it could not be opened or written.
[[nodiscard]] bool writeClassPage(const std::string& path, const Scope& classScope);

/// Writes a documentation text as a paragraph, nothing for an empty text.
void writeDocText(std::ostream& out, std::string_view text, const ClassSymbol& page);

}  // namespace orbel
