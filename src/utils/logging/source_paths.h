#pragma once

#include <string_view>

/// Reads the prefixes that log lines leave out of source paths: "/src" under each of the variables ST
/// and BT1 to BT4, and else GCOV_PREFIX_STRIP leading components. This happens once before `main`; call
/// it again only while no other thread logs.
void loadFilePrefixes();

/// The end of `path` that a log record shows.
std::string_view stripFilePrefix(std::string_view path);
