#pragma once

// Files, directories and network interfaces. A path that is no string, or that holds a zero byte, gives
// the failure result.

class ZEMthread;
class ZEMtype;

/// An assoc of "fileName", "type", "bytes" and the three times; for a symbolic link also "linkBytes". On
/// failure nil, with the error number in `threadErrorCode` unless `thread` is null.
int getFileInfo(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);

// These give 0 or -1.
int unlinkFile(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);
int removeDirectory(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);
int renameFile(ZEMthread* thread, ZEMtype& result, const ZEMtype& oldPath, const ZEMtype& newPath);
int makeDirectory(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);

/// An array of names, "." and ".." among them, or nil.
int listDirectory(ZEMthread* thread, ZEMtype& result, const ZEMtype& path);

/// See ZEMlistInterfaces.
int listInterfaces(ZEMthread* thread, ZEMtype& result);
