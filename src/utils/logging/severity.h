#pragma once

#include <cstdint>

/// A record carries one severity bit, and a mask any combination.
inline constexpr uint32_t kLogTrace = 0x10;
inline constexpr uint32_t kLogDebug = 0x20;
inline constexpr uint32_t kLogInfo = 0x40;
inline constexpr uint32_t kLogWarning = 0x80;
inline constexpr uint32_t kLogError = 0x100;
inline constexpr uint32_t kLogFatal = 0x200;
inline constexpr uint32_t kLogUser = 0x400;  ///< The six bits above it are user1 to user6.

/// Flags beside a record's severity that ask for a copy of the line.
inline constexpr uint32_t kLogAlsoToSystemLog = 0x1;
inline constexpr uint32_t kLogAlsoToStderr = 0x2;

/// The bits of a severity word that are not flags.
inline constexpr uint32_t kLogSeverityBits = ~uint32_t{0xF};

/// The mask that most components start with.
inline constexpr uint32_t kLogInfoAndAbove = kLogInfo | kLogWarning | kLogError | kLogFatal;

/// "UNKNOWN" for a level without a label; one too large for the table is also reported.
const char* getSeverityLabel(uint32_t level, uint32_t* length = nullptr);

/// Labels USER or one of user1 to user5, with at most 11 characters. For use during start-up only.
void setSeverityLabel(uint32_t level, const char* label);
