#include "compiler/staged_output.h"

namespace orbel {

bool StagedOutput::open(std::ios::openmode mode) {
  if (!file_.open()) return false;
  stream_.open(file_.path(), mode | std::ios::trunc);
  if (stream_.is_open()) return true;
  discard();
  return false;
}

bool StagedOutput::commit() {
  if (stream_.is_open()) stream_.close();
  if (stream_) return file_.commit();
  discard();
  return false;
}

void StagedOutput::discard() {
  if (stream_.is_open()) stream_.close();
  file_.discard();
}

}  // namespace orbel
