#pragma once

/// Whether `password` is the one that the system's user database holds for `userName`. A hash kept in the
/// shadow database needs the right to read that. Safe to call from several threads at once.
bool checkSystemPassword(const char* userName, const char* password);
