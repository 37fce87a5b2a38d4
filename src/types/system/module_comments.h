#pragma once

// Comments that modules leave for the boot to list. For the start-up thread only.

/// Keeps the pointer, so the text must live as long as the process. Comments after the 64th are
/// dropped with a warning.
void ZEMnoteModuleComment(const char* comment);

/// Writes one comment to a line on standard error, in the order in which they were noted.
void ZEMprintModuleComments();
